// The font previewer on arbitrary bytes: it fails with "reading font preview", or
// gives the whole 960 × 288 sample card.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "structured_mutator.hpp"
#include "zub/preview/previewers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zub;
  auto image = preview::preview_font({data, size});
  if (!image) {
    fuzz::check(image.error().chain() == "reading font preview", "an unexpected font error", image.error().chain());
    return 0;
  }
  fuzz::check(image->width == preview::font_sample_width && image->height == preview::font_sample_height,
              "a sample card of another size");
  fuzz::check(image->pixels.size() == std::size_t{image->width} * image->height * 4, "rows that are not whole");
  return 0;
}

// The decoders live in system libraries the engine sees nothing of: mutations keep the
// file's structure (and the dictionary its words) so that its inputs go deep.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                              unsigned int seed) {
  return zub::fuzz::structured_mutate(data, size, max_size, seed);
}
