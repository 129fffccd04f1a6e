// A project's material or grass shader file (GLSL text or SPIR-V words) through the
// reader the upload uses: it is refused with an error, or its words pass the SPIR-V
// check again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/render/caches.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto words = zub::render::material_shader_words(std::span<const uint8_t>(data, size), "shaders/fuzz.glsl");
  if (!words) return 0;
  zub::fuzz::check(!words->empty() && (*words)[0] == 0x07230203u, "the words are SPIR-V");
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(words->data()), words->size() * 4);
  auto again = zub::graphics::check_material_shader(bytes);
  zub::fuzz::check(again && *again == *words, "checked words pass the check again unchanged");
  return 0;
}
