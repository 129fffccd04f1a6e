// The asset preview's picture decoder on arbitrary bytes, as SVG and as a raster file:
// it fails with a message, or gives whole RGBA rows of a picture no larger than the
// preview's limit on SVG.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "structured_mutator.hpp"
#include "zub/preview/previewers.hpp"

// Text in an SVG has its fonts found through fontconfig, which keeps what it found in
// caches of its own for the life of the process: they are the library's, not leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zub;
  for (std::string_view extension : {"svg", "png"}) {
    auto image = preview::preview_svg({data, size}, extension, "fuzz");
    if (!image) {
      fuzz::check(!image.error().message().empty(), "a failure without a message");
      continue;
    }
    fuzz::check(image->width > 0 && image->height > 0, "an empty picture");
    fuzz::check(image->pixels.size() == std::size_t{image->width} * image->height * 4, "rows that are not whole");
    if (extension == "svg")
      fuzz::check(image->width <= preview::svg_preview_side_limit && image->height <= preview::svg_preview_side_limit,
                  "an SVG drawn larger than the limit");
  }
  return 0;
}

// The decoders live in system libraries the engine sees nothing of: mutations keep the
// file's structure (and the dictionary its words) so that its inputs go deep.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                              unsigned int seed) {
  return zub::fuzz::structured_mutate(data, size, max_size, seed);
}
