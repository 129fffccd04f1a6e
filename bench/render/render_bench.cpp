// Costs of the renderer core that run outside the frame: GPU memory
// sub-allocation, shader translation, material shader checks, and picking over
// many models that name one large OBJ file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <filesystem>
#include <fstream>

#include "builtin_shader.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/scene/components.hpp"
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

// The check of a shader near the work limit: a call tree of 1,024 inlined copies.
void BM_CheckMaterialShaderCallTree(benchmark::State& state) {
  std::string source = "#version 460\n//! entry fragment fs_main\n#ifdef ZUB_ENTRY_fs_main\n"
                       "layout(location = 2) in vec2 uv;\nlayout(location = 0) out vec4 color;\n"
                       "float f0(float x) { return sin(x); }\n";
  for (int i = 1; i <= 10; ++i)
    source += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) + "(x) + f" +
              std::to_string(i - 1) + "(x * 0.5); }\n";
  source += "void main() { color = vec4(f10(uv.x)); }\n#endif\n";
  auto words = compile_glsl(source, "material");
  std::vector<uint8_t> bytes(words->size() * 4);
  std::memcpy(bytes.data(), words->data(), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(check_material_shader(bytes));
}
BENCHMARK(BM_CheckMaterialShaderCallTree)->Unit(benchmark::kMicrosecond);

// A project folder with one OBJ of about 1.5 MB (a 170 x 170 grid of quads).
struct PickScene {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "zub_pick_bench";
  zub::resource::Resources res;
  zub::render::ModelCache cache;

  PickScene() {
    std::filesystem::create_directories(root);
    std::ofstream obj(root / "big.obj");
    constexpr int n = 170;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) obj << "v " << x * 0.01 << " " << y * 0.01 << " " << (x * y % 7) * 0.001 << "\n";
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
        obj << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
      }
    obj.close();
    res.root = root;
    zub::render::refresh_model_cache(cache, res, {"big.obj"}, 1);
  }
  ~PickScene() { std::filesystem::remove_all(root); }

  // `count` models naming the file, in rows in front of a camera at the origin.
  zub::ecs::World world(int count) const {
    zub::ecs::World w;
    w.insert_resource(res);
    zub::gamesys::Model model;
    model.mesh_asset = "big.obj";
    for (int i = 0; i < count; ++i) {
      zub::ecs::Entity e = w.spawn();
      zub::Mat4 m;
      m.m[12] = float(i % 100) * 2 - 100, m.m[13] = float(i / 100) * 2 - 100, m.m[14] = -20;
      w.insert(e, zub::scene::GlobalTransform{m});
      w.insert(e, model);
    }
    return w;
  }
};

PickScene& pick_scene() {
  static PickScene s;
  return s;
}

// One file read and parse: what every model naming a file cost a pick before the
// cache served the boxes.
void BM_ModelBoundsFromFile(benchmark::State& state) {
  zub::ecs::World w = pick_scene().world(0);
  for (auto _ : state) benchmark::DoNotOptimize(zub::render::model_bounds(w, "big.obj"));
  state.counters["file_bytes"] = double(std::filesystem::file_size(pick_scene().root / "big.obj"));
}
BENCHMARK(BM_ModelBoundsFromFile)->Unit(benchmark::kMillisecond);

// One pick over N models with the renderer's model cache.
void BM_PickModels(benchmark::State& state) {
  PickScene& s = pick_scene();
  zub::ecs::World w = s.world(static_cast<int>(state.range(0)));
  zub::render::Ray ray{{1, 1, 0}, {0, 0, -1}};
  for (auto _ : state) benchmark::DoNotOptimize(zub::render::pick_entity(w, ray, &s.cache));
}
BENCHMARK(BM_PickModels)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
