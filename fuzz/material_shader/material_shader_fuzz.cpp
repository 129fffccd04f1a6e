// A project's material or grass shader file (GLSL text or SPIR-V words) through the
// reader the upload uses: it is refused with an error, or its words pass the SPIR-V
// check again unchanged and, where there is a Vulkan device, the driver makes every
// pipeline the renderer would make of them (a shader that makes the driver hang or
// run out of memory is then the fuzzer's timeout or memory limit).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/render/caches.hpp"
#include "zub/render/vulkan.hpp"

// The software driver keeps a few small blocks of its own past the end; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }

namespace {

// One headless device and renderer for the whole run; none without a Vulkan driver.
// Kept to the end of the process and never torn down: unloading the driver at exit
// would leave its own blocks behind under no module the leak check could name.
struct Device {
  std::unique_ptr<zub::graphics::Gfx> gfx;
  std::optional<zub::render::VulkanRenderer> renderer;
};

Device& device() {
  static Device& d = *new Device;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto gfx = zub::graphics::create_gfx(std::nullopt, "zub fuzz");
    if (!gfx) return d;
    d.gfx = std::move(*gfx);
    auto renderer = zub::render::create_renderer(*d.gfx);
    if (renderer) d.renderer.emplace(std::move(*renderer));
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto words = zub::render::material_shader_words(std::span<const uint8_t>(data, size), "shaders/fuzz.glsl");
  if (!words) return 0;
  zub::fuzz::check(!words->empty() && (*words)[0] == 0x07230203u, "the words are SPIR-V");
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(words->data()), words->size() * 4);
  auto again = zub::graphics::check_material_shader(bytes);
  zub::fuzz::check(again && *again == *words, "checked words pass the check again unchanged");

  Device& d = device();
  if (!d.renderer) return 0;
  auto module = zub::graphics::create_shader_module_from_words(*d.gfx, *words);
  zub::fuzz::check(module.has_value(), "the device takes the checked words");
  const zub::render::MaterialPipelineInputs inputs{d.gfx->device, d.renderer->builtin_module,
                                                   d.renderer->pipeline_layout, d.renderer->sample_count};
  constexpr uint32_t format = VK_FORMAT_R8G8B8A8_SRGB;
  zub::render::MaterialBuild build;
  zub::render::build_material_format(inputs, "shaders/fuzz.glsl", *module, format, true, build);
  vkDestroyShaderModule(d.gfx->device, *module, nullptr);
  zub::fuzz::check(build.failures.empty() && build.mesh_pipelines[format] && build.instanced_pipelines[format] &&
                       build.grass_pipelines[format],
                   "the driver makes every pipeline of a checked shader");
  zub::render::discard_material_build(build, d.gfx->device);
  return 0;
}
