// One collision_step frame over N dynamic boxes falling in stacks onto a static floor.
// Reports Bullet's own step time next to the whole frame, so the bridge's share
// (synchronising the store, events, writing poses back) can be read off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "physics_world.hpp"
#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/scene/hierarchy.hpp"

namespace {

using namespace zub;
using gamesys::physics::BodyKind;
using gamesys::physics::BoxShape;
using gamesys::physics::Collider;
using gamesys::physics::RigidBody;

using World = bench::PhysicsWorld;

std::unique_ptr<World> make_scene(int bodies) {
  auto w = bench::physics_world();

  auto spawn = [&](zub::Vec3 at, zub::Vec3 size, BodyKind kind) {
    ecs::Entity e = scene::spawn_with_transform(w->world, "box", scene::Transform{at, Quat::identity(), {1, 1, 1}});
    Collider c;
    c.shape = BoxShape{size};
    w->world.insert(e, c);
    RigidBody b;
    b.kind = kind;
    w->world.insert(e, b);
  };
  spawn({0, -0.5f, 0}, {200, 1, 200}, BodyKind::Static);
  // Stacks of ten boxes on a 2-unit grid, each box dropped from a little above the last.
  int stacks = (bodies + 9) / 10;
  int side = 1;
  while (side * side < stacks) ++side;
  for (int i = 0; i < bodies; ++i) {
    int stack = i / 10, level = i % 10;
    float x = static_cast<float>(stack % side) * 2.0f - static_cast<float>(side);
    float z = static_cast<float>(stack / side) * 2.0f - static_cast<float>(side);
    spawn({x, 0.6f + static_cast<float>(level) * 1.1f, z}, {1, 1, 1}, BodyKind::Dynamic);
  }
  return w;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A scene whose first frame has run: that frame creates every body, so it is timed
// on its own and the benchmarks below time only the steady frames after it.
std::unique_ptr<World> started_scene(int bodies, double& first_total, int& firsts) {
  std::unique_ptr<World> w = make_scene(bodies);
  auto t0 = Clock::now();
  collider::collision_step_run(w->world);
  first_total += since(t0);
  ++firsts;
  return w;
}

// The whole system as the app runs it.
void BM_PhysicsFrame(benchmark::State& st) {
  int bodies = static_cast<int>(st.range(0));
  double first_total = 0.0;
  int firsts = 0;
  std::unique_ptr<World> w = started_scene(bodies, first_total, firsts);
  double engine_start = w->state->engine_seconds();
  double engine_total = 0.0, frame_total = 0.0;
  int frame = 0;
  for (auto _ : st) {
    // A new scene every four seconds of simulation: falling, landing and resting all count.
    if (++frame % 240 == 0) {
      st.PauseTiming();
      engine_total += w->state->engine_seconds() - engine_start;
      w = started_scene(bodies, first_total, firsts);
      engine_start = w->state->engine_seconds();
      st.ResumeTiming();
    }
    auto t0 = Clock::now();
    collider::collision_step_run(w->world);
    frame_total += since(t0);
  }
  engine_total += w->state->engine_seconds() - engine_start;
  double n = static_cast<double>(st.iterations());
  st.counters["first_frame_ms"] = first_total / firsts * 1e3;
  st.counters["bullet_us"] = engine_total / n * 1e6;
  st.counters["bridge_us"] = (frame_total - engine_total) / n * 1e6;
  st.counters["bridge_share"] = frame_total > 0 ? (frame_total - engine_total) / frame_total : 0.0;
}

// The same steady frames taken apart: transform propagation, synchronisation,
// stepping (Bullet plus event conversion) and the write-back with its propagation.
void BM_PhysicsPhases(benchmark::State& st) {
  int bodies = static_cast<int>(st.range(0));
  double first_total = 0.0;
  int firsts = 0;
  std::unique_ptr<World> w = started_scene(bodies, first_total, firsts);
  double propagate = 0, sync = 0, step = 0, write = 0;
  int frame = 0;
  for (auto _ : st) {
    if (++frame % 240 == 0) {
      st.PauseTiming();
      w = started_scene(bodies, first_total, firsts);
      st.ResumeTiming();
    }
    auto t0 = Clock::now();
    scene::propagate_transforms(w->world);
    propagate += since(t0);
    t0 = Clock::now();
    collider::sync_physics(*w->state, w->world);
    sync += since(t0);
    t0 = Clock::now();
    auto events = collider::step_physics(*w->state, 1.0f / 60.0f);
    step += since(t0);
    t0 = Clock::now();
    collider::write_back_poses(*w->state, w->world);
    write += since(t0);
    benchmark::DoNotOptimize(events);
  }
  double n = static_cast<double>(st.iterations());
  st.counters["first_frame_ms"] = first_total / firsts * 1e3;
  st.counters["propagate_us"] = propagate / n * 1e6;
  st.counters["sync_us"] = sync / n * 1e6;
  st.counters["step_us"] = step / n * 1e6;
  st.counters["write_back_us"] = write / n * 1e6;
}

// Large colliders over a terrain: their cost against the heightfield must not grow
// with the number of triangles under them.
enum TerrainCase : int { TriggerOverDefault, KinematicHuge, DynamicHuge, Mixed };

std::unique_ptr<World> make_terrain_scene(TerrainCase which) {
  auto w = bench::physics_world();

  gamesys::terrain::Terrain ground;  // 64 units across
  if (which != TriggerOverDefault) {
    ground.resolution = 1025;
    ground.heights.assign(1025u * 1025u, 0.0f);
  }
  std::uint32_t n = ground.resolution;
  for (std::uint32_t r = 0; r < n; ++r)
    for (std::uint32_t c = 0; c < n; ++c)
      ground.heights[r * n + c] = 2.0f * std::sin(float(c) * 40.0f / float(n)) * std::cos(float(r) * 30.0f / float(n));
  ecs::Entity land = scene::spawn_with_transform(w->world, "land", scene::Transform{});
  w->world.insert(land, ground);

  auto spawn = [&](zub::Vec3 size, bool trigger, std::optional<BodyKind> kind) {
    ecs::Entity e = scene::spawn_with_transform(w->world, "box", scene::Transform{});
    Collider c;
    c.shape = BoxShape{size};
    c.trigger = trigger;
    w->world.insert(e, c);
    if (kind) w->world.insert(e, RigidBody{.kind = *kind});
  };
  if (which == TriggerOverDefault) spawn({64, 20, 64}, true, std::nullopt);
  if (which == KinematicHuge || which == Mixed) spawn({2000, 2000, 2000}, false, BodyKind::Kinematic);
  if (which == DynamicHuge || which == Mixed) spawn({2000, 2000, 2000}, false, BodyKind::Dynamic);
  if (which == Mixed) {
    spawn({64, 20, 64}, true, std::nullopt);
    spawn({30, 4, 30}, false, BodyKind::Dynamic);
  }
  return w;
}

// One frame of one physics step each; the first step of the scene, where every box
// overlaps the ground most, is reported on its own.
void BM_TerrainStep(benchmark::State& st) {
  auto which = static_cast<TerrainCase>(st.range(0));
  std::unique_ptr<World> w = make_terrain_scene(which);
  collider::sync_physics(*w->state, w->world);  // the bodies exist before the first step
  auto t0 = Clock::now();
  collider::collision_step_run(w->world);
  st.counters["first_step_ms"] = since(t0) * 1e3;
  for (auto _ : st) collider::collision_step_run(w->world);
}

BENCHMARK(BM_TerrainStep)
    ->ArgName("case")
    ->Arg(TriggerOverDefault)
    ->Arg(KinematicHuge)
    ->Arg(DynamicHuge)
    ->Arg(Mixed)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsPhases)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
