// Worlds of many fixed box colliders laid out spaced apart, touching (a floor) and
// overlapping, each started (the first frame builds every body), stepped, despawned
// and torn down, the three layouts in turns within one iteration so that the ratios
// compare like with like under the same load. Then the scene benchmarks' scene (a
// collider on every third entity) loaded and started the way the player starts it.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "../scene_documents.hpp"
#include "physics_world.hpp"
#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/hierarchy.hpp"

namespace {

using namespace zub;
using gamesys::physics::BodyKind;
using gamesys::physics::BoxShape;
using gamesys::physics::Collider;
using gamesys::physics::RigidBody;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

using bench::physics_world;
using bench::PhysicsWorld;

enum Layout : int { Spaced, Touching, Overlapping };
constexpr const char* layout_names[] = {"spaced", "touching", "overlapping"};

// Unit boxes on a square grid: 2 units apart (no pair), 1 apart (edges meet: a floor,
// each touching its eight neighbours) or 0.5 apart (each overlaps its eight nearest
// neighbours and touches the sixteen around them: twelve pairs per box).
std::unique_ptr<PhysicsWorld> grid_world(int count, Layout layout) {
  const float pitch = layout == Spaced ? 2.0f : layout == Touching ? 1.0f : 0.5f;
  auto w = physics_world();
  int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  w->entities.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Vec3 at{static_cast<float>(i % side) * pitch, 0.5f, static_cast<float>(i / side) * pitch};
    ecs::Entity e = scene::spawn_with_transform(w->world, "tile", scene::Transform{at, Quat::identity(), {1, 1, 1}});
    w->world.insert(e, Collider{.shape = BoxShape{{1, 1, 1}}});
    w->world.insert(e, RigidBody{.kind = BodyKind::Static});
    w->entities.push_back(e);
  }
  return w;
}

struct Phases {
  double start = 0, start_sync = 0, step = 0, despawn = 0, exit = 0;
  std::uint32_t events_hash = 0;
};

// Every field of every event of the last frame folded into `hash` (FNV-1a), in order:
// a change of the engine's work that keeps its results keeps this.
void hash_events(const ecs::World& world, std::uint32_t& hash) {
  auto mix = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) hash = (hash ^ ((v >> (8 * k)) & 0xFFu)) * 16777619u;
  };
  for (const collider::CollisionEvent& e : world.resource<collider::CollisionEvents>()->events) {
    mix(e.entity_a.index), mix(e.entity_a.generation), mix(e.entity_b.index), mix(e.entity_b.generation);
    for (float f : {e.point.x, e.point.y, e.point.z, e.normal.x, e.normal.y, e.normal.z, e.impulse})
      mix(std::bit_cast<std::uint32_t>(f));
    mix((e.started ? 1u : 0u) | (e.trigger ? 2u : 0u));
  }
}

constexpr int steady_frames = 10;

// Start, steady frames, despawn of every other collider, and the teardown of what is left.
Phases run_layout(int count, Layout layout) {
  Phases p;
  p.events_hash = 2166136261u;
  std::unique_ptr<PhysicsWorld> w = grid_world(count, layout);
  // The first frame taken apart: its synchronisation makes every body.
  auto t0 = Clock::now();
  scene::propagate_transforms(w->world);
  collider::sync_physics(*w->state, w->world);
  p.start_sync = since(t0);
  collider::collision_step_run(w->world);
  p.start = since(t0);
  hash_events(w->world, p.events_hash);

  for (int f = 0; f < steady_frames; ++f) {
    t0 = Clock::now();
    collider::collision_step_run(w->world);
    p.step += since(t0) / steady_frames;
    hash_events(w->world, p.events_hash);
  }

  // The despawns and the synchronisation that takes their bodies out of the engine.
  t0 = Clock::now();
  for (std::size_t i = 0; i < w->entities.size(); i += 2) w->world.despawn(w->entities[i]);
  collider::sync_physics(*w->state, w->world);
  p.despawn = since(t0);

  t0 = Clock::now();
  w.reset();
  p.exit = since(t0);
  return p;
}

void BM_ManyColliders(benchmark::State& st) {
  const int count = static_cast<int>(st.range(0));
  Phases total[3];
  for (auto _ : st) {
    for (int l = Spaced; l <= Overlapping; ++l) {
      Phases p = run_layout(count, static_cast<Layout>(l));
      total[l].start += p.start;
      total[l].start_sync += p.start_sync;
      total[l].step += p.step;
      total[l].despawn += p.despawn;
      total[l].exit += p.exit;
      total[l].events_hash = p.events_hash;
    }
  }
  const double n = static_cast<double>(st.iterations());
  for (int l = Spaced; l <= Overlapping; ++l) {
    std::string name = layout_names[l];
    st.counters[name + " start ms"] = total[l].start / n * 1e3;
    st.counters[name + " start sync ms"] = total[l].start_sync / n * 1e3;
    st.counters[name + " step ms"] = total[l].step / n * 1e3;
    st.counters[name + " despawn ms"] = total[l].despawn / n * 1e3;
    st.counters[name + " exit ms"] = total[l].exit / n * 1e3;
    // Compared across builds: the same events bit for bit.
    st.counters[name + " events hash"] = total[l].events_hash;
  }
  for (int l : {Touching, Overlapping}) {
    std::string name = l == Touching ? "touching/spaced" : "overlapping/spaced";
    st.counters[name + " start"] = total[l].start / total[Spaced].start;
    st.counters[name + " step"] = total[l].step / total[Spaced].step;
    st.counters[name + " despawn"] = total[l].despawn / total[Spaced].despawn;
    st.counters[name + " exit"] = total[l].exit / total[Spaced].exit;
  }
  // Per despawned collider: flat across sizes when despawning is linear.
  st.counters["overlapping despawn us/collider"] = total[Overlapping].despawn / n / (count / 2) * 1e6;
}
BENCHMARK(BM_ManyColliders)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The scene benchmarks' scene as the player starts it: staged and placed into a world
// (the editor's open does this too and more, so this is its floor), then the first
// frame of physics, which only the player runs. "start/load" is the player's start
// over that floor.
void BM_BenchSceneStart(benchmark::State& st) {
  const auto count = static_cast<std::uint32_t>(st.range(0));
  const std::string text = *gamesys::write_scene_file(bench::make_bench_scene(count));
  double load = 0, first_frame = 0, next_frames = 0, second_frame = 0, later_frames = 0, exit = 0;
  std::uint32_t events_hash = 0;
  for (auto _ : st) {
    events_hash = 2166136261u;
    std::unique_ptr<PhysicsWorld> w = physics_world();
    auto t0 = Clock::now();
    auto placed = gamesys::place_scene(w->world, std::move(*gamesys::stage_scene(text)));
    benchmark::DoNotOptimize(placed->size());
    load += since(t0);
    t0 = Clock::now();
    collider::collision_step_run(w->world);
    first_frame += since(t0);
    hash_events(w->world, events_hash);
    // The frames after: the new bodies come to rest, which Bullet's broadphase sorts out
    // in the second frame, once; the later ones are the steady cost of a frame.
    t0 = Clock::now();
    collider::collision_step_run(w->world);
    second_frame += since(t0);
    double next = since(t0);
    hash_events(w->world, events_hash);
    for (int f = 0; f < 2; ++f) {
      auto t1 = Clock::now();
      collider::collision_step_run(w->world);
      later_frames += since(t1) / 2;
      next += since(t1);
      hash_events(w->world, events_hash);
    }
    next_frames += next / 3;
    t0 = Clock::now();
    collider::reset_physics(w->world);
    w.reset();
    exit += since(t0);
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["load ms"] = load / n * 1e3;
  st.counters["physics first frame ms"] = first_frame / n * 1e3;
  st.counters["physics next frames ms"] = next_frames / n * 1e3;
  st.counters["physics second frame ms"] = second_frame / n * 1e3;
  st.counters["physics later frames ms"] = later_frames / n * 1e3;
  st.counters["physics exit ms"] = exit / n * 1e3;
  st.counters["start/load"] = (load + first_frame) / load;
  st.counters["events hash"] = events_hash;
}
BENCHMARK(BM_BenchSceneStart)
    ->Arg(50000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
