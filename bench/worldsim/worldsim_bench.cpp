// Per-frame cost of the particle and fog simulations at their caps.
#include <benchmark/benchmark.h>

#include "zub/collider/state.hpp"
#include "zub/fog/fog.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/particles/particles.hpp"
#include "zub/scene/hierarchy.hpp"

namespace {

using namespace zub;
// Steps the particle and fog simulations by a fixed 60 Hz frame, with the world already filled to
// its particle cap. Each benchmark spawns 16 emitters, runs a few untimed frames to fill them and
// counts the live particles. A count other than the cap reports an error, and the timed loop then
// does not run. That count also scales the items per second, so the rate reads as particles
// stepped per second.
constexpr float kFrame = 1.0f / 60.0f;

// 16 emitters of 1024 particles each: the whole world's cap.
void BM_ParticlesAtCap(benchmark::State& state) {
  ecs::World w;
  for (int i = 0; i < 16; ++i) {
    ecs::Entity e = scene::spawn_with_transform(w, "emitter", scene::Transform{{float(i), 0, 0}, {}, {1, 1, 1}});
    gamesys::particles::ParticleEmitter em;
    // About 171 particles a frame, so 1024 take 6 frames and the 10 warm-up frames leave a margin.
    // The 60 s lifetime is far longer than that warm-up, which spans a sixth of a second.
    em.rate = 10240.0f;
    em.lifetime = 60.0f;
    w.insert(e, em);
  }
  for (int i = 0; i < 10; ++i) particles::simulate_particles(w, kFrame);
  std::size_t live = 0;
  for (const auto& s : w.storage_ref<particles::ParticleState>()->values()) live += s.live.size();
  if (live != particles::max_particles_total) state.SkipWithError("not at the cap");
  for (auto _ : state) particles::simulate_particles(w, kFrame);
  state.SetItemsProcessed(state.iterations() * std::int64_t(live));
}
BENCHMARK(BM_ParticlesAtCap)->Unit(benchmark::kMicrosecond);

// 16 clouds of 256 particles over a colliding terrain. physics:1 adds the
// collision module's state with a few boxes and the terrain's heightfield;
// physics:2 the same without the heightfield, so casts meet only the boxes.
void BM_FogAtCap(benchmark::State& state) {
  ecs::World w;
  ecs::Entity g = scene::spawn_with_transform(w, "ground", scene::Transform{{0, -2, 0}, {}, {1, 1, 1}});
  // Cases 0 and 1 get the terrain here, ahead of sync_physics; case 2 must wait until after it.
  if (state.range(0) != 2) w.insert(g, gamesys::terrain::Terrain{});
  for (int i = 0; i < 16; ++i) {
    ecs::Entity e =
        scene::spawn_with_transform(w, "fog", scene::Transform{{float(i % 4) * 4, 0, float(i / 4) * 4}, {}, {1, 1, 1}});
    gamesys::fog::FogEmitter em;
    em.rate = 1024.0f;
    // The burst alone equals one cloud's share of the cap, 256 x 16 = 4096, so a few frames are
    // enough to fill it.
    em.burst = 256;
    em.lifetime = 120.0f;
    w.insert(e, em);
  }
  if (state.range(0)) {
    auto physics = collider::new_physics_state();
    // Taken before the move: the resource then owns the state, and this pointer still reaches it
    // for the sync below.
    collider::PhysicsState* ps = physics.get();
    w.insert_resource(collider::Physics{std::move(physics)});
    for (int i = 0; i < 8; ++i) {
      ecs::Entity box =
          scene::spawn_with_transform(w, "box", scene::Transform{{float(i) * 2, 0.5f, 6}, {}, {1, 1, 1}});
      w.insert(box, gamesys::physics::Collider{});
    }
    collider::sync_physics(*ps, w);
  }
  // Added after the only sync, so the collision state holds the boxes but no heightfield, while
  // the world the fog reads still has its terrain. Moving this above sync_physics would make case
  // 2 the same as case 1.
  if (state.range(0) == 2) w.insert(g, gamesys::terrain::Terrain{});
  for (int i = 0; i < 3; ++i) fog::update_fog(w, kFrame);
  std::size_t live = 0;
  for (const auto& s : w.storage_ref<fog::FogState>()->values()) live += s.particles.size();
  if (live != fog::max_particles_total) state.SkipWithError("not at the cap");
  for (auto _ : state) fog::update_fog(w, kFrame);
  state.SetItemsProcessed(state.iterations() * std::int64_t(live));
}
BENCHMARK(BM_FogAtCap)->Arg(0)->Arg(1)->Arg(2)->ArgName("physics")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
