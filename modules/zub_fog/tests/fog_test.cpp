/*
 * Checks the fog simulation by stepping small worlds with a fixed dt and reading back the
 * FogState. Obstacle contact is queried directly against a physics state, and the last test runs
 * whole app frames to see play and preview take turns. Exact comparisons between clouds work
 * because a new cloud's random state depends only on the entity index. A first step only emits, so
 * contact and easing show from the second step on.
 */
#include "zub/fog/fog.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/fog/module.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

// Emitters are written with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zub::fog {
namespace {

using gamesys::fog::FogEmitter;
using gamesys::fog::FogKind;
using gamesys::terrain::Terrain;
using scene::Transform;

// spawn_with_transform also provides the GlobalTransform without which update_fog skips the
// emitter, so no transform pass is needed here.
ecs::Entity spawn_emitter(ecs::World& w, FogEmitter em, Vec3 at = {}) {
  ecs::Entity e = scene::spawn_with_transform(w, "fog", Transform{at, Quat::identity(), {1, 1, 1}});
  w.insert(e, std::move(em));
  return e;
}

std::size_t count(const ecs::World& w, ecs::Entity e) {
  auto s = w.get<FogState>(e);
  return s ? s->particles.size() : 0;
}

TEST(Fog, EmissionRatesBurstsAndCaps) {
  struct Row {
    const char* what;
    float rate;
    std::uint32_t burst;
    float lifetime;
    float dt;
    int steps;
    std::size_t expected;
  };
  // Lifetime 0 is raised to 0.05 and varies up to 0.0625, so that burst dies in the second step,
  // yet the empty cloud remains and blocks another. Rate 1024 owes 102.4 in 0.1, hence 102; at the
  // cloud cap the third step adds only 52. The last row emits 2, carries 0.5, then emits 3.
  const Row rows[] = {
      {"burst in the first frame", 0.0f, 20, 8.0f, 0.1f, 1, 20},
      {"burst not repeated while the cloud lasts", 0.0f, 20, 8.0f, 0.1f, 10, 20},
      {"burst not repeated after its particles died", 0.0f, 20, 0.0f, 0.1f, 4, 0},
      {"rate 3000 behaves as 1024", 3000.0f, 0, 8.0f, 0.1f, 1, 102},
      {"negative rate as 0", -4.0f, 0, 8.0f, 0.1f, 10, 0},
      {"a cloud holds at most 256", 0.0f, 500, 8.0f, 0.1f, 1, 256},
      {"rate stops at the cloud cap", 1024.0f, 0, 120.0f, 0.1f, 5, 256},
      {"rate with fractions", 10.0f, 0, 8.0f, 0.25f, 2, 5},
  };
  for (const Row& r : rows) {
    ecs::World w;
    ecs::Entity e = spawn_emitter(w, {.rate = r.rate, .burst = r.burst, .lifetime = r.lifetime});
    for (int i = 0; i < r.steps; ++i) update_fog(w, r.dt);
    EXPECT_EQ(count(w, e), r.expected) << r.what;
  }
}

TEST(Fog, FullCloudKeepsOnlyTheFraction) {
  ecs::World w;
  ecs::Entity e = spawn_emitter(w, {.rate = 10.0f, .burst = 256, .lifetime = 100.0f});
  update_fog(w, 0.25f);  // 2.5 owed, 2 refused by the cap
  EXPECT_EQ(count(w, e), 256u);
  EXPECT_FLOAT_EQ(w.get<FogState>(e)->spawn_carry, 0.5f);
  // The carried 0.5 and the new 2.5 make exactly 3; all three are refused and no fraction remains.
  update_fog(w, 0.25f);
  EXPECT_EQ(count(w, e), 256u);
  EXPECT_FLOAT_EQ(w.get<FogState>(e)->spawn_carry, 0.0f);
}

TEST(Fog, AllCloudsShareOneBudgetInEntityOrder) {
  ecs::World w;
  std::vector<ecs::Entity> es;
  // 4096 / 256 = 16 clouds use up the budget. The last four still get an empty FogState, so their
  // burst is spent and only their rate can fill them later.
  for (int i = 0; i < 20; ++i) es.push_back(spawn_emitter(w, {.rate = 50.0f, .burst = 256, .lifetime = 0.3f}));
  update_fog(w, 0.1f);
  std::size_t total = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(count(w, es[i]), i < 16 ? 256u : 0u) << i;
    total += count(w, es[i]);
  }
  EXPECT_EQ(total, max_particles_total);
  // Lifetimes run from 0.225 to 0.375, so particles expire within these steps and their places are
  // handed out again; the total must hold through that turnover.
  for (int f = 0; f < 20; ++f) {
    update_fog(w, 0.1f);
    total = 0;
    for (ecs::Entity e : es) total += count(w, e);
    EXPECT_LE(total, max_particles_total);
  }
}

TEST(Fog, EffectiveValuesAreClamped) {
  // Burst particles: position = E + J * size / 4, velocity = D + J * turbulence * 0.15.
  struct Row {
    const char* what;
    FogEmitter em;
    float lifetime_lo, lifetime_hi;  // of every particle
    float size_lo, size_hi;
    float turbulence;  // effective
  };
  // The lifetime varies by a factor of 0.75 to 1.25, so 0.05 gives 0.0375 to 0.0625; the size
  // varies by half the variation either way. Fields a row leaves out depend on the FogEmitter
  // defaults.
  const Row rows[] = {
      {"lifetime 0 as 0.05", {.lifetime = 0.0f}, 0.0375f, 0.0625f, 2.8f * 0.825f, 2.8f * 1.175f, 0.25f},
      {"lifetime 500 as 120", {.lifetime = 500.0f}, 90.0f, 150.0f, 2.8f * 0.825f, 2.8f * 1.175f, 0.25f},
      {"size 0 as 0.01", {.size = 0.0f, .size_variation = 0.0f}, 6.0f, 10.0f, 0.01f, 0.01f, 0.25f},
      {"size_variation 3 as 1", {.size = 1.0f, .size_variation = 3.0f}, 6.0f, 10.0f, 0.5f, 1.5f, 0.25f},
      {"turbulence -5 as 0", {.turbulence = -5.0f}, 6.0f, 10.0f, 2.8f * 0.825f, 2.8f * 1.175f, 0.0f},
      {"turbulence 50 as 20", {.turbulence = 50.0f}, 6.0f, 10.0f, 2.8f * 0.825f, 2.8f * 1.175f, 20.0f},
  };
  for (const Row& r : rows) {
    ecs::World w;
    FogEmitter em = r.em;
    // With rate 0 every particle comes from the burst at age 0, so its position has not been
    // carried along yet.
    em.rate = 0.0f;
    em.burst = 50;
    em.drift = {1.0f, 2.0f, 3.0f};
    const Vec3 at{4.0f, 5.0f, 6.0f};
    ecs::Entity e = spawn_emitter(w, em, at);
    update_fog(w, 0.1f);
    auto s = w.get<FogState>(e);
    ASSERT_EQ(s->particles.size(), 50u) << r.what;
    for (const FogParticle& p : s->particles) {
      EXPECT_GE(p.lifetime, r.lifetime_lo * 0.999f) << r.what;
      EXPECT_LE(p.lifetime, r.lifetime_hi * 1.001f) << r.what;
      EXPECT_GE(p.size, r.size_lo * 0.999f) << r.what;
      EXPECT_LE(p.size, r.size_hi * 1.001f) << r.what;
      EXPECT_EQ(p.age, 0.0f);
      EXPECT_EQ(p.shade, 1.0f);
      EXPECT_EQ(p.brightness, 1.0f);
      // Undoes the position formula; the same jitter must then explain the velocity. At size 0.01
      // the divisor is 0.0025, which magnifies rounding to about 1e-4, inside the tolerance of
      // 1e-3.
      const Vec3 jitter = (p.position - at) / (p.size * 0.25f);
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(std::abs(jitter[k]), 0.5f + 1e-3f) << r.what;  // within an eighth of the size
        EXPECT_NEAR(p.velocity[k], em.drift[k] + jitter[k] * r.turbulence * 0.15f, 1e-3f) << r.what;
      }
      EXPECT_GE(p.phase, 0.0f);
      EXPECT_LT(p.phase, 6.2832f);
    }
  }
}

TEST(Fog, RateParticlesAreSpreadOverTheFrame) {
  ecs::World w;
  ecs::Entity e = spawn_emitter(
      w, {.rate = 100.0f, .burst = 0, .size = 0.01f, .size_variation = 0.0f, .drift = {10, 0, 0}, .turbulence = 0.0f});
  // Rate 100 over 0.1 owes 10 particles. Number i gets an age between i / 100 and (i + 1) / 100,
  // and with size 0.01 the jitter moves it at most 0.00125, just inside the tolerance below.
  update_fog(w, 0.1f);
  auto s = w.get<FogState>(e);
  ASSERT_EQ(s->particles.size(), 10u);
  for (std::size_t i = 0; i < s->particles.size(); ++i) {
    const FogParticle& p = s->particles[i];
    EXPECT_GE(p.age, float(i) / 100.0f);
    EXPECT_LE(p.age, 0.1f);
    EXPECT_NEAR(p.position.x, 10.0f * p.age, 0.0013f);  // carried along its drift
  }
}

TEST(Fog, KindDoesNotChangeTheSimulation) {
  // Each run has its own world, so the emitter gets the same entity index and seed, and whole
  // states can be compared for exact equality.
  auto run = [](FogKind kind) {
    ecs::World w;
    ecs::Entity e = spawn_emitter(w, {.kind = kind, .rate = 30.0f, .turbulence = 2.0f});
    for (int i = 0; i < 30; ++i) update_fog(w, 1.0f / 30);
    return *w.get<FogState>(e);
  };
  const FogState mist = run(FogKind::Mist);
  for (FogKind k : {FogKind::Dust, FogKind::Smog, FogKind::Ghost, FogKind::Radiance}) EXPECT_EQ(run(k), mist);
}

TEST(Fog, CloudLifecycle) {
  ecs::World w;
  ecs::Entity e = spawn_emitter(w, {.rate = 0.0f, .burst = 5});
  update_fog(w, 0.1f);
  // Five burst particles at age 0. Later clouds on this entity start from the same seed, so they
  // must match this one exactly.
  const FogState first = *w.get<FogState>(e);

  // No GlobalTransform: frozen.
  auto gt = w.remove<scene::GlobalTransform>(e);
  update_fog(w, 0.1f);
  EXPECT_EQ(*w.get<FogState>(e), first);
  w.insert(e, *gt);

  // Switched off in any of three ways: gone at once, and the burst comes back.
  auto off_on = [&](auto off, auto on) {
    off();
    update_fog(w, 0.1f);
    EXPECT_FALSE(w.has<FogState>(e));
    on();
    update_fog(w, 0.1f);
    EXPECT_EQ(*w.get<FogState>(e), first);
  };
  off_on([&] { w.get_mut<FogEmitter>(e)->enabled = false; }, [&] { w.get_mut<FogEmitter>(e)->enabled = true; });
  off_on([&] { w.insert(e, scene::Inactive{}); }, [&] { w.remove<scene::Inactive>(e); });
  // The update asks for "Fog", so this also relies on feature names matching regardless of case.
  off_on([&] { gamesys::set_feature_disabled(w, e, "FOG", true); },
         [&] { gamesys::set_feature_disabled(w, e, "FOG", false); });

  auto em = w.remove<FogEmitter>(e);
  update_fog(w, 0.1f);
  EXPECT_FALSE(w.has<FogState>(e));

  // A step of 0 or worse changes nothing.
  w.insert(e, *em);
  update_fog(w, 0.1f);
  const FogState again = *w.get<FogState>(e);
  for (float dt : {0.0f, -0.1f, NAN, INFINITY}) update_fog(w, dt);
  EXPECT_EQ(*w.get<FogState>(e), again);
}

ecs::Entity spawn_ground(ecs::World& w, Terrain t) {
  ecs::Entity g = scene::spawn_with_transform(w, "ground", Transform{});
  w.insert(g, std::move(t));
  return g;
}

// Resolution 2 is a single cell with one height at each corner, spanning -size / 2 to size / 2 in
// x and z.
Terrain flat(float size) {
  Terrain t;
  t.size = size;
  t.resolution = 2;
  t.heights = {0, 0, 0, 0};
  return t;
}

TEST(Fog, CollidingTerrainDarkensAndPushesUp) {
  struct Row {
    const char* what;
    bool collide;
    bool feature_off;
    bool darkens;
  };
  const Row rows[] = {
      {"colliding terrain", true, false, true},
      {"collide off", false, false, false},
      {"Terrain feature off", true, true, false},
  };
  for (const Row& r : rows) {
    ecs::World w;
    Terrain t = flat(100.0f);
    t.collide = r.collide;
    ecs::Entity g = spawn_ground(w, t);
    if (r.feature_off) gamesys::set_feature_disabled(w, g, "terrain", true);
    // Size 2.8 without variation: r = 1.4, heights over the ground 0.5 +- 0.35.
    ecs::Entity e =
        spawn_emitter(w, {.rate = 0.0f, .burst = 10, .size_variation = 0.0f, .drift = {}, .turbulence = 0.0f},
                      {0.0f, 0.5f, 0.0f});
    update_fog(w, 0.1f);
    update_fog(w, 0.1f);
    for (const FogParticle& p : w.get<FogState>(e)->particles) {
      EXPECT_FLOAT_EQ(p.brightness, 0.45f * p.shade + 0.55f);
      if (r.darkens) {
        // The highest particle is 0.85 up, so openness is at most 0.85 / 2.1 = 0.405. One step of
        // 0.1 closes 40 percent of the gap, leaving a shade of at most 0.762. The upward push adds
        // 1.25 * 0.1 = 0.125 to the velocity.
        EXPECT_LT(p.shade, 0.8f) << r.what;
        EXPECT_GT(p.velocity.y, 0.1f) << r.what;
      } else {
        EXPECT_EQ(p.shade, 1.0f) << r.what;
        EXPECT_EQ(p.velocity.y, 0.0f) << r.what;
      }
    }
  }
}

TEST(Fog, UnderTheSurfaceShadeGoesToZero) {
  ecs::World w;
  spawn_ground(w, flat(100.0f));
  ecs::Entity e = spawn_emitter(
      w, {.rate = 0.0f, .burst = 1, .lifetime = 100.0f, .size = 0.02f, .drift = {}, .turbulence = 0.0f},
      {0.0f, -5.0f, 0.0f});
  update_fog(w, 0.25f);  // emits
  // The push is slow enough that the particle is still below the surface in the second pass, where
  // openness stays clamped to 0.
  for (int i = 0; i < 2; ++i) {
    update_fog(w, 0.25f);  // an easing factor of min(4 dt, 1) = 1
    const FogParticle& p = w.get<FogState>(e)->particles.at(0);
    EXPECT_EQ(p.shade, 0.0f);
    EXPECT_FLOAT_EQ(p.brightness, 0.55f);
    EXPECT_GT(p.velocity.y, 0.0f);  // pushed back up
  }
}

TEST(Fog, ObstaclesNeedTheCollisionModulesState) {
  ecs::World w;
  EXPECT_EQ(fog_obstacle_query(w, {0, 0, 0}, 1.0f, {1, 0, 0}, 2.0f).openness, 1.0f);

  auto state = collider::new_physics_state();
  collider::PhysicsState* ps = state.get();
  w.insert_resource(collider::Physics{std::move(state)});
  ecs::Entity box = scene::spawn_with_transform(w, "box", Transform{{2, 0, 0}, Quat::identity(), {1, 1, 1}});
  w.insert(box, gamesys::physics::Collider{});
  collider::sync_physics(*ps, w);

  // Inside the box: closed, pushed away from its centre.
  ObstacleContact inside = fog_obstacle_query(w, {2.2f, 0, 0}, 0.1f, {}, 0.4f);
  // The zero direction skips the cast, so this comes from the overlap alone: the offset (0.2, 0,
  // 0) becomes a unit push.
  EXPECT_EQ(inside.openness, 0.0f);
  EXPECT_NEAR(inside.push.x, 1.0f, 1e-5f);
  // Heading for it: a sphere cast hit lowers openness by its distance.
  ObstacleContact ahead = fog_obstacle_query(w, {0.0f, 0, 0}, 0.2f, {1, 0, 0}, 2.0f);
  EXPECT_GT(ahead.openness, 0.0f);
  EXPECT_LT(ahead.openness, 1.0f);
  EXPECT_LT(ahead.push.x, 0.0f);
  // Free air.
  ObstacleContact free = fog_obstacle_query(w, {-5.0f, 0, 0}, 0.2f, {-1, 0, 0}, 0.5f);
  EXPECT_EQ(free.openness, 1.0f);
  EXPECT_EQ(free.push, Vec3{});
}

// The empty scene and gamesys modules meet the requirements of fog without adding systems, so
// PostUpdate holds just the two fog systems.
core::App fog_app() {
  core::App app;
  core::add_module(app, "scene", {}, [](core::App&) {});
  core::add_module(app, "gamesys", {}, [](core::App&) {});
  core::add_module(app, fog_module());
  return app;
}

TEST(FogModule, RegistersItsSystems) {
  core::App app = fog_app();
  EXPECT_TRUE(app.world.has_resource<FogModeFlags>());
  const auto& post = core::stage_systems(app, core::Stage::PostUpdate);
  ASSERT_EQ(post.size(), 2u);
  // The order counts: fog sets play_ran and fog_preview consumes it in the same frame.
  EXPECT_EQ(post[0].name, "fog");
  EXPECT_TRUE(post[0].pausable);
  EXPECT_EQ(post[1].name, "fog_preview");
  EXPECT_FALSE(post[1].pausable);
}

TEST(FogModule, PlayAndPreviewEachStartFreshClouds) {
  core::App app = fog_app();
  ecs::World& w = app.world;
  ecs::Entity e = spawn_emitter(w, {.rate = 0.0f, .burst = 4, .lifetime = 100.0f});
  auto age = [&] { return w.get<FogState>(e)->particles.at(0).age; };

  app.paused = true;  // preview runs on the unscaled frame time
  w.resource_mut<core::Time>()->time_scale = 0.5f;
  // The first frame emits and the next two add 0.1 each, untouched by the time scale of 0.5.
  for (int i = 0; i < 3; ++i) core::run_frame(app, 0.1f);
  EXPECT_NEAR(age(), 0.2f, 1e-5f);

  app.paused = false;  // first frame of play: fresh cloud, then scaled time
  core::run_frame(app, 0.1f);
  EXPECT_EQ(age(), 0.0f);
  core::run_frame(app, 0.1f);
  EXPECT_NEAR(age(), 0.05f, 1e-6f);

  w.resource_mut<core::Time>()->time_scale = 0.0f;  // nothing moves, preview stays idle
  // delta is 0, so update_fog returns early, but fog_system has still set play_ran; without that
  // the preview would take over and restart the cloud.
  core::run_frame(app, 0.1f);
  EXPECT_NEAR(age(), 0.05f, 1e-6f);

  app.paused = true;  // first paused frame: fresh again
  // fog is skipped while paused, so play_ran stays false while playing is still true, and the
  // preview restarts the cloud once.
  core::run_frame(app, 0.1f);
  EXPECT_EQ(age(), 0.0f);
  EXPECT_EQ(w.get<FogState>(e)->particles.size(), 4u);
}

}  // namespace
}  // namespace zub::fog
