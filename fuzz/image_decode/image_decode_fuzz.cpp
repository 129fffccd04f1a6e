// Texture files of any supported format through the decoder: a refusal is fine,
// a crash, an overrun or a pixel buffer of the wrong size is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "structured_mutator.hpp"
#include "zub/resource/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto image = zub::resource::decode_image(bytes, "fuzz");
  if (image && image->pixels.size() != uint64_t{image->width} * image->height * 4) std::abort();
  // Nothing past the decode limit is ever made, and what is made has the size the header declared.
  if (image && image->pixels.size() > zub::resource::decoded_image_byte_limit) std::abort();
  auto declared = zub::resource::declared_image_size(bytes);
  if (image && (!declared || declared->width != image->width || declared->height != image->height)) std::abort();
  return 0;
}

// The decoders live in system libraries the engine sees nothing of: mutations keep the
// file's structure (and the dictionary its words) so that its inputs go deep.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                              unsigned int seed) {
  return zub::fuzz::structured_mutate(data, size, max_size, seed);
}
