/*
 * Checks the particle simulation by stepping small worlds directly and comparing counts, positions
 * and whole states, then checks the module by running app frames paused and unpaused. Several
 * expectations rest on one rule: a burst particle is stored at age 0 in the step that emits it and
 * first moves in the following step. The table tests build a new world for each row, so rows share
 * neither state nor budget.
 */
#include "zub/particles/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/particles/module.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

// Emitters are written with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zub::particles {
namespace {

using gamesys::particles::ParticleEmitter;
using scene::Transform;

// Tests step the simulation without propagating transforms, so the entity has to come out of
// spawn_with_transform with a GlobalTransform; an emitter lacking one is skipped.
ecs::Entity spawn_emitter(ecs::World& w, ParticleEmitter em, Transform t = {}) {
  ecs::Entity e = scene::spawn_with_transform(w, "emitter", t);
  w.insert(e, std::move(em));
  return e;
}

std::size_t live(const ecs::World& w, ecs::Entity e) {
  auto s = w.get<ParticleState>(e);
  return s ? s->live.size() : 0;
}

TEST(Particles, EmissionRatesBurstsAndCaps) {
  struct Row {
    const char* what;
    float rate;
    std::uint32_t burst;
    float lifetime;
    float dt;
    int steps;
    std::size_t expected;
  };
  // In the third row particles are born in step 1, reach 0.1 and then 0.2 in steps 2 and 3, and
  // expire because life must exceed age; the state stays, so no second burst follows. The clamped
  // row gives 10240 * 0.05 = 512.
  const Row rows[] = {
      {"burst only, first step", 0.0f, 10, 5.0f, 1.0f / 60, 1, 10},
      {"burst is not repeated", 0.0f, 10, 5.0f, 1.0f / 60, 30, 10},
      {"burst gone after its life, never again", 0.0f, 10, 0.2f, 0.1f, 5, 0},
      {"rate owes fractions through spawn_carry", 10.0f, 0, 5.0f, 0.25f, 1, 2},
      {"carry pays out on the next step", 10.0f, 0, 5.0f, 0.25f, 2, 5},
      {"rate clamped to 10240", 100000.0f, 0, 5.0f, 0.05f, 1, 512},
      {"negative rate emits nothing", -5.0f, 0, 5.0f, 0.1f, 10, 0},
      {"one emitter holds at most 1024", 0.0f, 5000, 5.0f, 0.1f, 1, 1024},
      {"rate stops at the emitter cap", 10240.0f, 0, 60.0f, 0.1f, 3, 1024},
      {"default emitter at 60 fps keeps about 30 alive", 24.0f, 0, 1.25f, 1.0f / 60, 180, 30},
  };
  for (const Row& r : rows) {
    ecs::World w;
    ecs::Entity e = spawn_emitter(w, {.rate = r.rate, .burst = r.burst, .lifetime = r.lifetime});
    for (int i = 0; i < r.steps; ++i) simulate_particles(w, r.dt);
    // Only this row measures a steady state, 24 * 1.25 = 30 after 3 s, where births and deaths
    // inside a step can shift the count by one.
    if (std::string_view(r.what).starts_with("default"))
      EXPECT_NEAR(double(live(w, e)), double(r.expected), 1.0) << r.what;
    else
      EXPECT_EQ(live(w, e), r.expected) << r.what;
  }
}

TEST(Particles, AllEmittersShareOneBudgetInEntityOrder) {
  ecs::World w;
  std::vector<ecs::Entity> es;
  // 20 emitters ask for 20480 particles; the first 16 use up the shared 16384.
  for (int i = 0; i < 20; ++i) es.push_back(spawn_emitter(w, {.rate = 0.0f, .burst = 1024, .lifetime = 10.0f}));
  simulate_particles(w, 0.1f);
  std::size_t total = 0;
  for (int i = 0; i < 20; ++i) {
    total += live(w, es[i]);
    EXPECT_EQ(live(w, es[i]), i < 16 ? 1024u : 0u) << i;
  }
  EXPECT_EQ(total, max_particles_total);
  // The refused bursts are lost, not retried.
  simulate_particles(w, 0.1f);
  // The refused emitter was still given a state, so the second step is not its starting one, and
  // no particles expire before 10 s to free places.
  EXPECT_EQ(live(w, es[19]), 0u);
}

TEST(Particles, BallisticFlightIsExactAtAnyFrameRate) {
  // Straight up at 2 u/s under -2 u/s^2: 1 unit up after 1 s, back down after 2 s.
  for (int fps : {24, 30, 60, 144, 4}) {
    ecs::World w;
    Transform t;
    t.translation = {3.0f, 5.0f, -2.0f};
    ecs::Entity e = spawn_emitter(w,
                                  {.rate = 0.0f,
                                   .burst = 1,
                                   .lifetime = 3.0f,
                                   .speed = 2.0f,
                                   .direction = {0, 1, 0},
                                   .spread_degrees = 0.0f,
                                   .gravity = {0, -2.0f, 0}},
                                  t);
    const float dt = 1.0f / float(fps);
    simulate_particles(w, dt);  // emits at the emitter, unmoved
    // The emitting step does not age the particle, so fps further steps make one second: y = 5 + 2
    // - 1 = 6.
    for (int i = 0; i < fps; ++i) simulate_particles(w, dt);
    {
      // The inner scope drops this read access before the next simulate_particles takes the state
      // for writing.
      auto s = w.get<ParticleState>(e);
      ASSERT_EQ(s->live.size(), 1u) << fps;
      const Particle& p = s->live[0];
      EXPECT_NEAR(p.age, 1.0f, 1e-4f) << fps;
      EXPECT_NEAR(p.position.x, 3.0f, 1e-5f) << fps;
      EXPECT_NEAR(p.position.y, 6.0f, 1e-4f) << fps;
      EXPECT_NEAR(p.position.z, -2.0f, 1e-5f) << fps;
    }
    for (int i = 0; i < fps; ++i) simulate_particles(w, dt);
    auto s = w.get<ParticleState>(e);
    EXPECT_NEAR(s->live[0].position.y, 5.0f, 1e-3f) << fps;
    EXPECT_NEAR(s->live[0].velocity.y, -2.0f, 1e-3f) << fps;
  }
}

TEST(Particles, RateParticlesAreSpreadOverTheStep) {
  ecs::World w;
  ecs::Entity e =
      spawn_emitter(w, {.rate = 100.0f, .burst = 0, .lifetime = 5.0f, .spread_degrees = 0.0f, .gravity = {}});
  simulate_particles(w, 0.1f);
  auto s = w.get<ParticleState>(e);
  ASSERT_EQ(s->live.size(), 10u);
  for (std::size_t i = 0; i < s->live.size(); ++i) {
    const Particle& p = s->live[i];
    // Particle i gets age (i + u) / 100 with u in [0, 1), and no fraction was carried in, so i /
    // 100 is a lower bound.
    EXPECT_GE(p.age, float(i) / 100.0f);
    EXPECT_LE(p.age, 0.1f);
    EXPECT_NEAR(p.position.y, 2.0f * p.age, 1e-5f);  // launched up at 2 u/s
  }
}

TEST(Particles, LifetimeIsClamped) {
  const std::pair<float, float> rows[] = {{0.0f, 0.01f}, {-3.0f, 0.01f}, {1000.0f, 60.0f}, {2.0f, 2.0f}};
  for (auto [lifetime, expected] : rows) {
    ecs::World w;
    ecs::Entity e = spawn_emitter(w, {.rate = 0.0f, .burst = 1, .lifetime = lifetime});
    simulate_particles(w, 0.001f);
    EXPECT_FLOAT_EQ(w.get<ParticleState>(e)->live.at(0).life, expected) << lifetime;
  }
}

TEST(Particles, ConeFollowsDirectionRotationAndSpread) {
  struct Row {
    const char* what;
    Vec3 direction;
    Quat rotation;
    Vec3 scale;
    float spread;
    Vec3 axis;        // expected emission axis in world space
    float min_cos;    // every direction within this cosine of the axis
    bool some_behind;  // and some beyond 90 degrees
  };
  const Quat z90 = quat_from_axis_angle({0, 0, 1}, std::numbers::pi_v<float> / 2);
  // The hemisphere row allows slightly below 0 because the float cosine of 90 degrees is not
  // exactly 0.
  const Row rows[] = {
      {"line along direction", {1, 0, 0}, {}, {1, 1, 1}, 0.0f, {1, 0, 0}, 0.99999f, false},
      {"zero direction emits around +Y", {0, 0, 0}, {}, {1, 1, 1}, 0.0f, {0, 1, 0}, 0.99999f, false},
      {"rotation turns the cone", {0, 1, 0}, z90, {1, 1, 1}, 0.0f, {-1, 0, 0}, 0.99999f, false},
      {"scale keeps the speed", {0, 1, 0}, {}, {5, 5, 5}, 0.0f, {0, 1, 0}, 0.99999f, false},
      {"negative z axis", {0, 0, -1}, {}, {1, 1, 1}, 0.0f, {0, 0, -1}, 0.99999f, false},
      {"90 is a hemisphere", {0, 1, 0}, {}, {1, 1, 1}, 90.0f, {0, 1, 0}, -1e-5f, false},
      {"180 is all around", {0, 1, 0}, {}, {1, 1, 1}, 180.0f, {0, 1, 0}, -1.0f, true},
  };
  for (const Row& r : rows) {
    ecs::World w;
    Transform t;
    t.rotation = r.rotation;
    t.scale = r.scale;
    ecs::Entity e = spawn_emitter(
        w, {.rate = 0.0f, .burst = 500, .speed = 2.0f, .direction = r.direction, .spread_degrees = r.spread}, t);
    simulate_particles(w, 0.001f);
    auto s = w.get<ParticleState>(e);
    ASSERT_EQ(s->live.size(), 500u);
    bool behind = false;
    for (const Particle& p : s->live) {
      // Gravity has not acted yet, as burst particles do not move in their first step, so the
      // length is the emitter's speed even under scale 5.
      EXPECT_NEAR(length(p.velocity), 2.0f, 1e-4f) << r.what;
      // Halving a velocity of length 2 gives a unit vector, so the dot product is the cosine to
      // the axis.
      const float c = dot(p.velocity * 0.5f, r.axis);
      EXPECT_GE(c, r.min_cos) << r.what;
      // With a full sphere the cosine is uniform from -1 to 1, so about 125 of the 500 should fall
      // below -0.5.
      behind = behind || c < -0.5f;
    }
    EXPECT_EQ(behind, r.some_behind) << r.what;
  }
}

TEST(Particles, RestartRepeatsTheSequenceAndIndicesDiffer) {
  ecs::World w;
  const ParticleEmitter em{.rate = 0.0f, .burst = 8, .spread_degrees = 60.0f};
  ecs::Entity a = spawn_emitter(w, em);
  ecs::Entity b = spawn_emitter(w, em);
  simulate_particles(w, 0.01f);
  const ParticleState first = *w.get<ParticleState>(a);
  EXPECT_NE(first.live, w.get<ParticleState>(b)->live);

  // Switching off drops the particles at once; switching on fires the same burst.
  w.get_mut<ParticleEmitter>(a)->enabled = false;
  simulate_particles(w, 0.01f);
  EXPECT_FALSE(w.has<ParticleState>(a));
  w.get_mut<ParticleEmitter>(a)->enabled = true;
  simulate_particles(w, 0.01f);
  // The seed comes from the entity index alone, so a new state repeats the first one exactly.
  EXPECT_EQ(*w.get<ParticleState>(a), first);

  // So do an inactive entity, a disabled feature and a removed emitter.
  w.insert(a, scene::Inactive{});
  simulate_particles(w, 0.01f);
  EXPECT_FALSE(w.has<ParticleState>(a));
  w.remove<scene::Inactive>(a);
  simulate_particles(w, 0.01f);
  EXPECT_EQ(*w.get<ParticleState>(a), first);
  gamesys::set_feature_disabled(w, a, "particles", true);
  simulate_particles(w, 0.01f);
  EXPECT_FALSE(w.has<ParticleState>(a));
  w.remove<ParticleEmitter>(b);
  // b has no emitter row any more; its state goes in the sweep ahead of the emitter loop.
  simulate_particles(w, 0.01f);
  EXPECT_FALSE(w.has<ParticleState>(b));
}

TEST(Particles, WithoutGlobalTransformOrTimeNothingMoves) {
  ecs::World w;
  ecs::Entity e = spawn_emitter(w, {.rate = 0.0f, .burst = 3});
  simulate_particles(w, 0.1f);
  const ParticleState before = *w.get<ParticleState>(e);
  // Such steps return before any state is touched; NaN or infinity would otherwise end up in ages
  // and positions.
  for (float dt : {0.0f, -1.0f, NAN, INFINITY}) simulate_particles(w, dt);
  EXPECT_EQ(*w.get<ParticleState>(e), before);
  w.remove<scene::GlobalTransform>(e);
  simulate_particles(w, 0.1f);
  // Without a GlobalTransform the emitter is skipped, which freezes its particles instead of
  // dropping them.
  EXPECT_EQ(*w.get<ParticleState>(e), before);
}

core::App particles_app() {
  core::App app;
  core::add_module(app, "scene", {}, [](core::App&) {});
  core::add_module(app, "gamesys", {}, [](core::App&) {});
  core::add_module(app, particles_module());
  return app;
}

TEST(ParticlesModule, RegistersItsSystems) {
  core::App app = particles_app();
  EXPECT_TRUE(app.world.has_resource<ParticleRunState>());
  const auto& post = core::stage_systems(app, core::Stage::PostUpdate);
  // Order matters: the preview reads and clears the play_ran flag that the play system sets. It
  // must not be pausable, as paused frames are when it works.
  ASSERT_EQ(post.size(), 2u);
  EXPECT_EQ(post[0].name, "particles");
  EXPECT_TRUE(post[0].pausable);
  EXPECT_EQ(post[1].name, "particles_preview");
  EXPECT_FALSE(post[1].pausable);
}

TEST(ParticlesModule, SwitchingBetweenPlayAndPreviewRestarts) {
  core::App app = particles_app();
  ecs::World& w = app.world;
  ecs::Entity e = spawn_emitter(w, {.rate = 0.0f, .burst = 3, .lifetime = 10.0f});
  auto age = [&] { return w.get<ParticleState>(e)->live.at(0).age; };

  app.paused = true;  // the editor's scene view: preview with real time
  for (int i = 0; i < 3; ++i) core::run_frame(app, 0.1f);
  // Three frames age the burst twice: the first only emits it.
  EXPECT_NEAR(age(), 0.2f, 1e-5f);

  app.paused = false;  // play starts afresh
  core::run_frame(app, 0.1f);
  EXPECT_EQ(age(), 0.0f);
  core::run_frame(app, 0.1f);
  EXPECT_NEAR(age(), 0.1f, 1e-6f);

  // A time scale of 0 freezes everything, and the preview stays idle.
  w.resource_mut<core::Time>()->time_scale = 0.0f;
  core::run_frame(app, 0.1f);
  // The play system still sets play_ran although its step is zero, so the preview skips this frame
  // instead of adding real time.
  EXPECT_NEAR(age(), 0.1f, 1e-6f);
  w.resource_mut<core::Time>()->time_scale = 1.0f;

  app.paused = true;  // the first paused frame restarts too
  core::run_frame(app, 0.1f);
  EXPECT_EQ(age(), 0.0f);
  EXPECT_EQ(w.get<ParticleState>(e)->live.size(), 3u);
}

}  // namespace
}  // namespace zub::particles
