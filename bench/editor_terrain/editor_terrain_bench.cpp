// The terrain tools per frame: one sculpt stroke frame on a 1025 x 1025 terrain (the
// heights are edited in place), and the stitched-tile slot search plus its plan over
// 16 tiles of resolution 129.

#include <benchmark/benchmark.h>

#include "zub/editor/terrain_tools/sculpt.hpp"
#include "zub/editor/terrain_tools/stitch_tiles.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace {

using namespace zub;
using namespace zub::editor;
using gamesys::terrain::Terrain;

// Straight down over the origin: clip x = x / 600, y = z / 600, depth (500 - y) / 1000.
terrain_tools::ViewCamera downward() {
  terrain_tools::ViewCamera c{{{0, 0}, {1200, 1200}}, Mat4::identity(), Mat4::identity()};
  c.projection.m[0] = 1.0f / 600;
  c.projection.m[5] = 0;
  c.projection.m[9] = 1.0f / 600;
  c.projection.m[6] = -0.001f;
  c.projection.m[10] = 0;
  c.projection.m[14] = 0.5f;
  return c;
}

ecs::Entity add_tile(ecs::World& w, Vec3 at, std::uint32_t res, float size) {
  scene::Transform t;
  t.translation = at;
  ecs::Entity e = scene::spawn_with_transform(w, "Tile", t);
  Terrain terrain;
  terrain.size = size;
  terrain.resolution = res;
  terrain.heights.assign(std::size_t(res) * res, 0.0f);
  w.insert(e, std::move(terrain));
  return e;
}

void sculpt_stroke_frame_1025(benchmark::State& state) {
  EditorState s = new_editor_world();
  ecs::Entity e = add_tile(s.world(), {}, 1025, 1024);
  scene::propagate_transforms(s.world());
  s.selected = e;
  s.sculpt_tool = 0;
  s.brush_size = 8;
  terrain_tools::SculptLatch latch;
  const terrain_tools::ViewCamera camera = downward();
  terrain_tools::SculptPointer p{.button_held = true, .pressed_on_view = true, .position = Vec2{600, 600}};
  for (auto _ : state) benchmark::DoNotOptimize(terrain_tools::apply_sculpt_stroke(s, latch, p, camera));
  // The centre sample rose: the stroke hit the terrain every frame.
  state.counters["centre_height"] = s.world().get<Terrain>(e)->heights[512 * 1025 + 512];
}
BENCHMARK(sculpt_stroke_frame_1025)->Unit(benchmark::kMillisecond);

void stitch_slot_and_plan_16_tiles(benchmark::State& state) {
  ecs::World w;
  for (int x = 0; x < 4; ++x)
    for (int z = 0; z < 4; ++z) add_tile(w, {x * 64.0f, 0, z * 64.0f}, 129, 64);
  scene::propagate_transforms(w);
  // Over the free cell beside the last column.
  const render::Ray ray{{4 * 64.0f - 10, 200, 64.0f}, {0, -1, 0}};
  bool planned = false;
  for (auto _ : state) planned = terrain_tools::find_stitch_slot(w, ray).has_value();
  state.counters["planned"] = planned;
}
BENCHMARK(stitch_slot_and_plan_16_tiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
