// A file of the shader cache, as the start of the engine reads one for the text it
// was made from: refused, or its words are SPIR-V and written again they give the
// same file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "zub/graphics/pipeline.hpp"

namespace {

// The text the seeds were made from.
constexpr const char* kSource =
    "#version 460\n//! entry fragment fs_main\n#ifdef ZUB_ENTRY_fs_main\n"
    "layout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.25, 0.5, 1.0, 1.0); }\n#endif\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = std::as_bytes(std::span(data, size));
  auto words = zub::graphics::shader_cache_words(file, kSource);
  if (!words) return 0;
  zub::fuzz::check(!words->empty() && (*words)[0] == 0x07230203u, "the words are SPIR-V");
  const auto again = zub::graphics::shader_cache_bytes(kSource, *words);
  zub::fuzz::check(again.size() == size && std::equal(again.begin(), again.end(), file.begin()),
                   "the words written again give the same file");
  return 0;
}
