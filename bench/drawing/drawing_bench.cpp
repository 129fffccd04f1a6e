// Per-frame CPU costs of scene drawing: gathering and batching the draw lists of
// 10k models (and 500k), with and without leaving out what the view cannot show, the
// shadow-caster walk, and meshing the largest terrain.
#include <benchmark/benchmark.h>

#include <cmath>

#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/draw/batches.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/draw/shadow_casters.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::render;

namespace {

// Models on a grid 100 wide: nine in ten opaque shapes of seven kinds, one in ten blended.
ecs::World make_models_world(int count) {
  ecs::World world;
  for (int i = 0; i < count; ++i) {
    scene::Transform t;
    t.translation = {float(i % 100) * 2.0f, 0, -float(i / 100) * 2.0f - 5.0f};
    ecs::Entity e = scene::spawn_with_transform(world, "model", t);
    gamesys::Model m;
    m.mesh = static_cast<gamesys::MeshShape>(i % 7);
    if (i % 10 == 0) m.color.w = 0.5f;
    world.insert(e, m);
  }
  return world;
}

ecs::World& models_world() {
  static ecs::World w = make_models_world(10000);
  return w;
}

void BM_GatherDrawItems10k(benchmark::State& state) {
  ecs::World& w = models_world();
  SceneView view;
  for (auto _ : state) {
    DrawLists lists = gather_draw_items(w, view, nullptr, nullptr);
    benchmark::DoNotOptimize(lists.opaque.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GatherDrawItems10k)->Unit(benchmark::kMillisecond);

void BM_BuildDrawBatches10k(benchmark::State& state) {
  DrawLists lists = gather_draw_items(models_world(), SceneView{}, nullptr, nullptr);
  for (auto _ : state) {
    DrawBatches opaque = build_draw_batches(lists.opaque, true);
    DrawBatches blended = build_draw_batches(lists.blended, false);
    benchmark::DoNotOptimize(opaque.instances.data());
    benchmark::DoNotOptimize(blended.instances.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BuildDrawBatches10k)->Unit(benchmark::kMillisecond);

// The view of a plain SceneView (the eye at the origin looking along -Z) sees a part
// of the grid; what it cannot show is left out as the lists are gathered.
void gather_in_view(benchmark::State& state, const ecs::World& w, std::int64_t count) {
  const Mat4 cull = default_scene_view(1.0f).projection;
  for (auto _ : state) {
    DrawLists lists = gather_draw_items(w, SceneView{}, nullptr, nullptr, &cull);
    benchmark::DoNotOptimize(lists.opaque.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_GatherDrawItemsInView10k(benchmark::State& state) { gather_in_view(state, models_world(), 10000); }
BENCHMARK(BM_GatherDrawItemsInView10k)->Unit(benchmark::kMillisecond);

// As the player's first frame of the scene benchmarks' 500k scene gathers it.
void BM_GatherDrawItemsInView500k(benchmark::State& state) {
  static const ecs::World w = make_models_world(500000);
  gather_in_view(state, w, 500000);
}
BENCHMARK(BM_GatherDrawItemsInView500k)->Unit(benchmark::kMillisecond);

// The same left out of batches gathered whole (as when a shadow pass shares them).
void BM_BatchesInView10k(benchmark::State& state) {
  DrawLists lists = gather_draw_items(models_world(), SceneView{}, nullptr, nullptr);
  const DrawBatches opaque = build_draw_batches(lists.opaque, true);
  const Mat4 cull = default_scene_view(1.0f).projection;
  for (auto _ : state) {
    DrawBatches kept;
    append_batches_in_view(opaque, cull, kept);
    benchmark::DoNotOptimize(kept.instances.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(opaque.instances.size()));
}
BENCHMARK(BM_BatchesInView10k)->Unit(benchmark::kMillisecond);

void BM_GatherShadowCasters10k(benchmark::State& state) {
  ecs::World& w = models_world();
  for (auto _ : state) {
    ShadowCasters c = gather_shadow_casters(w, nullptr, nullptr);
    benchmark::DoNotOptimize(c.models.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GatherShadowCasters10k)->Unit(benchmark::kMillisecond);

void BM_TerrainMesh1025(benchmark::State& state) {
  gamesys::terrain::Terrain t;
  t.resolution = 1025;
  t.size = 512;
  t.heights.resize(std::size_t(1025) * 1025);
  for (std::size_t i = 0; i < t.heights.size(); ++i)
    t.heights[i] = 8.0f * std::sin(float(i % 1025) * 0.02f) * std::cos(float(i / 1025) * 0.03f);
  for (auto _ : state) {
    TerrainMesh m = terrain_mesh(t);
    benchmark::DoNotOptimize(m.vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * 1025 * 1025);
}
BENCHMARK(BM_TerrainMesh1025)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
