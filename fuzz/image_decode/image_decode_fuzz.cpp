// Texture files of any supported format through the decoder: a refusal is fine,
// a crash, an overrun or a pixel buffer of the wrong size is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zub/render/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = zub::render::decode_image(std::span<const uint8_t>(data, size), "fuzz");
  if (image && image->pixels.size() != uint64_t{image->width} * image->height * 4) std::abort();
  return 0;
}
