// Costs of the renderer core that run outside the frame: GPU memory
// sub-allocation, shader translation and material shader checks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "builtin_shader.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/pipeline.hpp"

using namespace zub::graphics;

namespace {

Gfx* device() {
  static std::unique_ptr<Gfx> gfx = [] {
    auto made = create_gfx(std::nullopt, "zub bench");
    return made ? std::move(*made) : nullptr;
  }();
  return gfx.get();
}

// Allocate and free N ranges of mixed sizes from the shared blocks.
void BM_AllocatorSubAllocation(benchmark::State& state) {
  Gfx* gfx = device();
  if (!gfx) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<GpuAllocation> live;
  live.reserve(count);
  VkMemoryRequirements req{};
  req.alignment = 256;
  req.memoryTypeBits = ~0u;
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      req.size = 1024 * (1 + i % 64);
      live.push_back(*gfx->allocator->allocate("bench", req, MemoryUse::DeviceLocal, true, false));
    }
    for (size_t i = 0; i < count; i += 2) gfx->allocator->free(live[i]);  // leave holes, then fill them
    for (size_t i = 1; i < count; i += 2) gfx->allocator->free(live[i]);
    live.clear();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_AllocatorSubAllocation)->Arg(64)->Arg(1024);

void BM_CompileBuiltinShader(benchmark::State& state) {
  std::string text = zub::render::specialise_builtin_shader(4, false);
  for (auto _ : state) benchmark::DoNotOptimize(compile_glsl(text, "zub builtin"));
}
BENCHMARK(BM_CompileBuiltinShader)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CheckMaterialShader(benchmark::State& state) {
  const char* source = R"(#version 460
//! entry fragment fs_main
#ifdef ZUB_ENTRY_fs_main
layout(location = 2) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = vec4(uv, 0.5 + 0.5 * sin(uv.x * 40.0), 1.0); }
#endif
)";
  auto words = compile_glsl(source, "material");
  std::vector<uint8_t> bytes(words->size() * 4);
  std::memcpy(bytes.data(), words->data(), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(check_material_shader(bytes));
}
BENCHMARK(BM_CheckMaterialShader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
