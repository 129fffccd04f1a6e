/*
 * Emits and moves particles for the world's emitters, keeping them in a ParticleState on the
 * emitter's own entity. simulate_particles advances the existing particles, drops expired ones,
 * then spawns new ones within a cap per emitter and a budget shared by the whole world. Having a
 * ParticleState means the emitter has started, so removing it is how a restart happens.
 * particles_system must run before particles_preview_system in a frame, because the flags in
 * ParticleRunState decide which of the two steps.
 */
#include "zub/particles/particles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::particles {
namespace {

using gamesys::particles::ParticleEmitter;

// NaN counts as the lower bound, so a broken value emits nothing rather than
// turning into an undefined integer count.
float clamp_or_low(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// next divides the top 24 bits by 2^24, which a float holds exactly, so the result is at least 0
// and stays below 1.
struct Lcg {
  std::uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / 16777216.0f;
  }
};

Vec3 upper3x3_times(const Mat4& m, Vec3 v) { return transform_vector(m, v); }

// What the step reads of an emitter; copied so no storage stays borrowed, and
// without the texture text, so the copy allocates nothing.
struct EmitterValues {
  bool enabled;
  float rate;
  std::uint32_t burst;
  float lifetime;
  float speed;
  Vec3 direction;
  float spread_degrees;
  Vec3 gravity;
};

EmitterValues values_of(const ParticleEmitter& em) {
  return {em.enabled, em.rate, em.burst, em.lifetime, em.speed, em.direction, em.spread_degrees, em.gravity};
}

// Position must be updated from the velocity at the start of the step; that makes constant gravity
// exact for any dt. Speed 2 under gravity -2 for 1 s adds 2 - 1 = 1 and leaves speed 0.
void advance(Particle& p, Vec3 g, float dt) {
  p.position += p.velocity * dt + g * (0.5f * dt * dt);
  p.velocity += g * dt;
  p.age += dt;
}

}  // namespace

// The odd multiplier keeps seeds distinct under 32-bit wraparound, and the same index repeats its
// sequence after a restart. Index 0 gives 1.
std::uint32_t particle_seed(std::uint32_t entity_index) { return 1u + entity_index * 2654435761u; }

// Removing the state, not just emptying it, brings back the burst, the seed and a zero carry.
void reset_particles(ecs::World& world) {
  for (ecs::Entity e : world.entities_with<ParticleState>()) world.remove<ParticleState>(e);
}

void simulate_particles(ecs::World& world, float dt) {
  if (!std::isfinite(dt) || !(dt > 0.0f)) return;

  const auto emitters = world.query_rows<ParticleEmitter>();
  for (ecs::Entity e : world.entities_with<ParticleState>())
    if (!world.has<ParticleEmitter>(e)) world.remove<ParticleState>(e);

  std::uint64_t total = 0;
  if (auto states = world.storage_ref<ParticleState>())
    for (const ParticleState& s : states->values()) total += s.live.size();
  std::uint64_t budget = total >= max_particles_total ? 0 : max_particles_total - total;

  for (auto row : emitters) {
    const ecs::Entity e = row.entity();
    std::optional<EmitterValues> emitter;
    if (auto em = row.get<ParticleEmitter>()) emitter = values_of(*em);
    if (!emitter) continue;
    if (!emitter->enabled || !scene::is_active_in_hierarchy(world, e) ||
        gamesys::feature_disabled(world, e, "Particles")) {
      if (auto old = world.remove<ParticleState>(e)) budget += old->live.size();
      continue;
    }
    Mat4 m;
    if (auto gt = world.get<scene::GlobalTransform>(e))
      m = gt->matrix;
    else
      continue;

    // Work in place when the state exists; a new one is inserted at the end.
    std::optional<ParticleState> fresh;
    ecs::ExclusiveGuard<ParticleState> held = world.get_mut<ParticleState>(e);
    const bool starting = !held;
    if (starting) fresh = ParticleState{.live = {}, .spawn_carry = 0.0f, .random_state = particle_seed(e.index)};
    ParticleState& state = starting ? *fresh : *held;

    const Vec3 g = emitter->gravity;
    for (Particle& p : state.live) advance(p, g, dt);
    const std::size_t before = state.live.size();
    std::erase_if(state.live, [](const Particle& p) { return !(p.life > p.age); });
    budget += before - state.live.size();

    const float rate = clamp_or_low(emitter->rate, 0.0f, max_rate);
    const float owed = rate * dt + state.spawn_carry;
    // Capped so an absurd step cannot overflow the count; the caps below are far lower.
    const std::uint64_t rate_count = std::uint64_t(std::min(std::floor(double(owed)), 4294967296.0));
    // Only the fraction is carried; whole particles refused by the caps are lost. Rate 10 with dt
    // 0.25 owes 2.5, so 2 now, then 3.0 and 3 on the next step.
    state.spawn_carry = owed - std::trunc(owed);
    const std::uint64_t burst = starting ? emitter->burst : 0;
    const std::uint64_t room =
        state.live.size() >= max_particles_per_emitter ? 0 : max_particles_per_emitter - state.live.size();
    const std::uint64_t n = std::min({rate_count + burst, room, budget});

    Vec3 w = upper3x3_times(m, emitter->direction);
    const float len = length(w);
    if (!(len > 0.0f) || !std::isfinite(len))
      w = {0.0f, 1.0f, 0.0f};
    else
      w = w / len;
    // Branch-free orthonormal basis around w.
    const float sigma = std::copysign(1.0f, w.z);
    // sigma takes the sign of w.z, so the divisor is at least 1 in magnitude, even at w.z = -1.
    const float a = -1.0f / (sigma + w.z);
    const float c = w.x * w.y * a;
    const Vec3 t{1.0f + sigma * w.x * w.x * a, sigma * c, -sigma * w.x};
    const Vec3 b{c, sigma + w.y * w.y * a, -w.y};
    const float spread = clamp_or_low(emitter->spread_degrees, 0.0f, 180.0f);
    const float cmax = std::cos(spread * std::numbers::pi_v<float> / 180.0f);
    const float speed = clamp_or_low(emitter->speed, 0.0f, max_speed);
    const float life = clamp_or_low(emitter->lifetime, min_lifetime, max_lifetime);
    const Vec3 origin = translation_of(m);

    Lcg rng{state.random_state};
    for (std::uint64_t k = 0; k < n; ++k) {
      const float u1 = rng.next();
      const float u2 = rng.next();
      // A uniform cosine spreads directions evenly over the cone's cap; with 90 degrees cmax is
      // about 0 and cos_t runs from 1 down to it.
      const float cos_t = 1.0f - u1 * (1.0f - cmax);
      const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
      const float phi = 2.0f * std::numbers::pi_v<float> * u2;
      const Vec3 d = w * cos_t + (t * std::cos(phi) + b * std::sin(phi)) * sin_t;
      Particle p{.position = origin, .velocity = d * speed, .age = 0.0f, .life = life};
      if (rate > 0.0f && k >= burst) {
        // Spread the rate's particles over the step instead of one clump.
        const float u3 = rng.next();
        // Carry can put the last slot past the step, hence the limit: rate 10, dt 0.25 and carry
        // 0.5 give a third particle between 0.2 and 0.3, cut at 0.25.
        const float tau = std::min((float(k - burst) + u3) / rate, dt);
        advance(p, g, tau);
        p.age = tau;
      }
      state.live.push_back(p);
    }
    state.random_state = rng.state;
    budget -= n;

    // The exclusive hold ends before insert touches the same storage. A fresh state is stored even
    // with no particles, so a refused burst is not tried again.
    held = {};
    if (fresh) world.insert(e, std::move(*fresh));
  }
}

void particles_system(ecs::World& world) {
  if (auto run = world.get_resource_mut<ParticleRunState>()) {
    const bool restart = !run->in_play;
    run->play_ran = true;
    run->in_play = true;
    // Lets go of the resource before the world is changed.
    run = {};
    if (restart) reset_particles(world);
  }
  const float dt = world.resource<core::Time>()->delta;
  simulate_particles(world, dt);
}

// Steps only when the play system did not run this frame, and restarts on the first such frame
// after play.
void particles_preview_system(ecs::World& world) {
  bool restart = false;
  {
    auto run = world.get_resource_mut<ParticleRunState>();
    if (!run) return;
    const bool played = run->play_ran;
    run->play_ran = false;
    if (played) return;
    restart = run->in_play;
    run->in_play = false;
  }
  if (restart) reset_particles(world);
  const float dt = world.resource<core::Time>()->raw_delta;
  simulate_particles(world, dt);
}

}  // namespace zub::particles
