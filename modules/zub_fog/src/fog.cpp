/*
 * Advances the fog clouds, driven by a play system and a preview system that hand the mode to each
 * other through FogModeFlags. A step drops clouds without an emitter, counts live particles to
 * find the remaining budget and gathers the colliding terrains. Then, emitter by emitter, it moves
 * and shades old particles, erases expired ones and emits new ones. The budget is passed along
 * this loop, so earlier emitters are served first. fog_system must run before fog_preview_system
 * in a frame, because the second acts on a flag the first sets.
 */
#include "zub/fog/fog.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>

#include "zub/collider/service.hpp"
#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::fog {
namespace {

using gamesys::fog::FogEmitter;
using gamesys::terrain::Terrain;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// NaN counts as the lower bound, so a broken value emits nothing rather than
// turning into an undefined integer count.
float clamp_or_low(float v, float lo, float hi) {
  // The negated test is what catches NaN, since comparing with NaN is false; v < lo would let it
  // through.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// Zero when v has no usable direction.
Vec3 unit_or_zero(Vec3 v) {
  const float len = length(v);
  if (!(len > 0.0f) || !std::isfinite(len)) return {};
  Vec3 u = v / len;
  return is_finite(u) ? u : Vec3{};
}

// The top 24 bits fit a float exactly, so the result stays below 1; converting all 32 bits could
// round up to 1.
float unit_float(std::uint32_t x) { return float(x >> 8) / 16777216.0f; }

// The emitter values one step uses, taken afresh each frame.
struct Effective {
  float rate;
  float lifetime;
  float size;
  float variation;
  float turbulence;
  std::uint32_t burst;
  Vec3 drift;
};

Effective effective(const FogEmitter& em) {
  return {.rate = clamp_or_low(em.rate, 0.0f, 1024.0f),
          .lifetime = clamp_or_low(em.lifetime, 0.05f, 120.0f),
          .size = em.size >= 0.01f ? em.size : 0.01f,
          .variation = clamp_or_low(em.size_variation, 0.0f, 1.0f),
          .turbulence = clamp_or_low(em.turbulence, 0.0f, 20.0f),
          .burst = em.burst,
          .drift = em.drift};
}

// A colliding terrain as the particles see it during one update.
struct GroundView {
  // Points into the Terrain storage, so it holds only while no terrain is added or removed;
  // update_fog clears the list before each use.
  const Terrain* terrain;
  Mat4 world;
  Mat4 inverse;
};

// Gathered once per update: nothing in the step moves a terrain.
void gather_ground(ecs::World& world, const ecs::SparseSet<Terrain>& terrains, std::vector<GroundView>& out) {
  out.clear();
  std::span<const ecs::Entity> entities = terrains.dense();
  std::span<const Terrain> values = terrains.values();
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const ecs::Entity e = entities[i];
    const Terrain& t = values[i];
    if (!t.collide || !scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Terrain"))
      continue;
    auto gt = world.get<scene::GlobalTransform>(e);
    if (!gt) continue;
    GroundView view{.terrain = &t, .world = gt->matrix, .inverse = {}};
    if (!scene::mat4_inverse(view.world, view.inverse)) continue;  // a flattened terrain has no inside
    out.push_back(view);
  }
}

// Heights lie row by row, c along x and r along z. Signed, clamped indices let a neighbour at -1
// read the border sample.
float height_sample(const Terrain& t, std::int64_t c, std::int64_t r) {
  const std::int64_t last = std::int64_t(t.resolution) - 1;
  c = std::clamp<std::int64_t>(c, 0, last);
  r = std::clamp<std::int64_t>(r, 0, last);
  return t.heights[std::size_t(r) * t.resolution + std::size_t(c)];
}

// Openness and push from the ground under one particle.
void ground_contact(std::span<const GroundView> ground, Vec3 p, float r, float& openness, Vec3& push) {
  for (const GroundView& g : ground) {
    const Terrain& t = *g.terrain;
    const Vec3 local = transform_point(g.inverse, p);
    const std::optional<float> h = gamesys::terrain::terrain_height_at(t, local.x, local.z);
    if (!h) continue;  // not over this terrain's grid
    const float d = local.y - *h;
    // With r = 1.4 the divisor is 2.1, so a particle centre 0.5 above the ground gets about 0.24;
    // below the surface the result is 0.
    openness = std::min(openness, std::clamp(d / std::max(1.5f * r, 0.05f), 0.0f, 1.0f));
    if (!(d < r)) continue;
    const float cell = t.size / float(t.resolution - 1);
    const float gx = (local.x + t.size * 0.5f) / cell;
    const float gz = (local.z + t.size * 0.5f) / cell;
    const std::int64_t rc = std::int64_t(std::round(gx));
    const std::int64_t rr = std::int64_t(std::round(gz));
    const float sx = (height_sample(t, rc - 1, rr) - height_sample(t, rc + 1, rr)) / (2.0f * cell);
    const float sz = (height_sample(t, rc, rr - 1) - height_sample(t, rc, rr + 1)) / (2.0f * cell);
    Vec3 normal = unit_or_zero(transform_vector(g.world, unit_or_zero(Vec3{sx, 1.0f, sz})));
    if (normal == Vec3{}) normal = {0.0f, 1.0f, 0.0f};
    push += normal * std::min(r, r - d);  // at most r per terrain, however deep
  }
}

// Order matters: turbulence changes the velocity first, the obstacle query looks along that new
// velocity, and the position is integrated last.
void update_particle(const ecs::World& world, std::span<const GroundView> ground, FogParticle& fp, float dt,
                     float turbulence) {
  const float r = std::max(fp.size, 0.01f) * 0.5f;
  const float a = fp.age;
  const float phi = fp.phase;
  fp.velocity.x += std::sin(0.71f * a + phi) * turbulence * dt;
  fp.velocity.y += std::cos(0.43f * a + 1.7f * phi) * turbulence * dt;
  fp.velocity.z += std::sin(0.89f * a + 0.37f * phi) * turbulence * dt;

  float g = 1.0f;
  Vec3 ground_push{};
  ground_contact(ground, fp.position, r, g, ground_push);

  // Faster particles look further ahead, within one to four radii: r = 1.4 and speed 2 give 2.9.
  // The lower bound keeps q above zero, which fog_obstacle_query divides by.
  const float q = std::clamp(r + 0.75f * length(fp.velocity), r, 4.0f * r);
  const ObstacleContact obstacle = fog_obstacle_query(world, fp.position, r, unit_or_zero(fp.velocity), q);

  const float target = std::min(g, obstacle.openness);
  // Closes a share of the gap, 40 percent for a dt of 0.1. The cap at 1 stops steps longer than
  // 0.25 from overshooting.
  fp.shade += (target - fp.shade) * std::min(4.0f * dt, 1.0f);
  fp.brightness = 0.45f * fp.shade + 0.55f;

  const Vec3 c = ground_push + unit_or_zero(obstacle.push);
  if (c != Vec3{}) {
    // Only the direction of the summed contacts counts, so deeper or more contacts do not
    // strengthen the push.
    const Vec3 n = unit_or_zero(c);
    fp.velocity += n * (1.25f * dt);
    fp.position += n * (0.04f * r * dt);
  }
  fp.position += fp.velocity * dt;
  fp.age += dt;
}

// Appends up to `cap` new particles; returns how many.
std::uint32_t emit(FogState& cloud, const Effective& fx, const Mat4& m, bool is_new, std::uint32_t budget,
                   float dt) {
  const std::uint32_t burst = is_new ? fx.burst : 0;
  const std::uint32_t n = std::uint32_t(cloud.particles.size());
  const std::uint32_t room = n >= max_particles_per_cloud ? 0 : max_particles_per_cloud - n;
  const std::uint32_t cap = std::min(room, budget);
  // At rate 10 and dt 0.25 a new cloud owes 2.5: two particles now and 0.5 carried into the next
  // step.
  const float acc = cloud.spawn_carry + dt * fx.rate;
  const float whole = std::floor(acc);
  cloud.spawn_carry = acc - whole;
  // Whole particles the cap refuses are dropped, not carried.
  const std::uint64_t wanted = std::uint64_t(std::min(double(whole), 4294967296.0)) + burst;
  const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(wanted, cap));

  const Vec3 origin = translation_of(m);
  const Vec3 drift = transform_vector(m, fx.drift);  // turns and scales with the emitter
  for (std::uint32_t j = 0; j < count; ++j) {
    // The draws start from this one state, which moves on once per particle, or twice for one
    // emitted by rate. Changing that alters the particles that follow.
    const std::uint32_t w = cloud.rng_state;
    const Vec3 jitter{unit_float(w * 1664525u + 1013904223u) - 0.5f, unit_float(w * 0x17385CA9u + 0x47502932u) - 0.5f,
                      unit_float(w * 0xAF490A95u + 0xD1CCF6E9u) - 0.5f};
    const float ul = unit_float(w * 0x0979E791u + 0xAAF95334u);
    const float us = unit_float(w * 0xAA9D885Du + 0x6252E503u) - 0.5f;
    FogParticle p;
    // us lies in -0.5 .. 0.5, so size 1 with variation 1 gives diameters from 0.5 to 1.5. The
    // position's jitter also feeds the velocity, so turbulence sends particles outwards from the
    // origin.
    p.size = (1.0f + us * fx.variation) * fx.size;
    p.position = origin + jitter * (p.size * 0.25f);
    p.velocity = drift + jitter * (fx.turbulence * 0.15f);
    p.lifetime = (0.75f + 0.5f * ul) * fx.lifetime;
    const std::uint32_t w1 = w * 0xBF69FAB9u + 0x9F2EC686u;
    cloud.rng_state = w1;
    p.phase = unit_float(w1) * kTwoPi;
    p.age = 0.0f;
    // Burst particles come first and start at age 0. The others get a time slot each: at rate 100,
    // i = 3 has an age between 0.03 and 0.04. The rate test guards the division.
    if (fx.rate > 0.0f && j >= burst) {
      // As if emitted between frames: the rate's particles are spread over the step.
      const std::uint32_t i = j - burst;
      const std::uint32_t w2 = w1 * 1664525u + 1013904223u;
      cloud.rng_state = w2;
      p.age = std::min((unit_float(w2) + float(i)) / fx.rate, dt);
      p.position += p.velocity * p.age;
    }
    p.shade = 1.0f;
    p.brightness = 1.0f;
    cloud.particles.push_back(p);
  }
  return count;
}

}  // namespace

// The multiplier is odd, so different indices give different states. A restarted cloud on the same
// entity repeats its random sequence.
std::uint32_t fog_seed(std::uint32_t entity_index) { return entity_index * 0x9E3779B1u + 17u; }

void reset_fog(ecs::World& world) {
  for (ecs::Entity e : world.entities_with<FogState>()) world.remove<FogState>(e);
}

// u must be a unit vector, or zero to skip the cast, and q must be above zero. An overlap closes
// the particle completely; the cast only lowers openness by distance.
ObstacleContact fog_obstacle_query(const ecs::World& world, Vec3 p, float r, Vec3 u, float q) {
  ObstacleContact out{.push = {}, .openness = 1.0f};
  // A shared borrow for the length of one particle's query: nothing else runs
  // meanwhile, so this answers as taking the resource out would.
  auto physics = world.get_resource<collider::Physics>();
  if (!physics || !physics->service) return out;
  const collider::PhysicsState* service = physics->service->as_physics_state();
  if (!service) return out;

  // Kept from query to query: one per particle would allocate thousands of lists a frame.
  thread_local std::vector<ecs::Entity> overlapping;
  service->overlap_sphere_into(p, std::max(r, 0.0001f), std::nullopt, collider::all_layers, overlapping);
  for (ecs::Entity hit : overlapping) {
    if (world.has<Terrain>(hit)) continue;  // the ground is handled by the height grid
    auto gt = world.get<scene::GlobalTransform>(hit);
    if (!gt) continue;
    out.push += unit_or_zero(p - translation_of(gt->matrix));
    out.openness = 0.0f;
  }
  if (u != Vec3{}) {
    if (auto hit = service->sphere_cast(p, u, std::max(0.7f * r, 0.0001f), q, std::nullopt, collider::all_layers)) {
      out.push += hit->normal;
      out.openness = std::min(out.openness, std::clamp(hit->distance / q, 0.0f, 1.0f));
    }
  }
  return out;
}

void update_fog(ecs::World& world, float dt) {
  if (!std::isfinite(dt) || !(dt > 0.0f)) return;

  // Done before the count below, so particles of clouds that lost their emitter free budget in the
  // same step.
  for (ecs::Entity e : world.entities_with<FogState>())
    if (!world.has<FogEmitter>(e)) world.remove<FogState>(e);

  std::uint64_t live = 0;
  if (auto clouds = world.storage_ref<FogState>())
    for (const FogState& c : clouds->values()) live += c.particles.size();
  std::uint32_t budget = live >= max_particles_total ? 0 : std::uint32_t(max_particles_total - live);

  // Reused from frame to frame so a warm step allocates no terrain list.
  thread_local std::vector<GroundView> ground;
  ground.clear();
  auto terrains = world.storage_ref<Terrain>();
  if (terrains) gather_ground(world, *terrains, ground);

  for (auto row : world.query_rows<FogEmitter>()) {
    const ecs::Entity e = row.entity();
    std::optional<Effective> fx;
    bool enabled = false;
    if (auto em = row.get<FogEmitter>()) {
      fx = effective(*em);
      enabled = em->enabled;
    }
    if (!fx) continue;
    if (!enabled || !scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Fog")) {
      if (auto old = world.remove<FogState>(e)) budget += std::uint32_t(old->particles.size());
      continue;
    }
    Mat4 m;
    if (auto gt = world.get<scene::GlobalTransform>(e))
      m = gt->matrix;
    else
      continue;  // the cloud stays as it is

    // In place when the cloud exists; a new cloud is inserted at the end.
    std::optional<FogState> fresh;
    ecs::ExclusiveGuard<FogState> held = world.get_mut<FogState>(e);
    // Being new depends on the component, not on particles: an empty cloud is kept, so its burst
    // does not come again.
    const bool is_new = !held;
    if (is_new) fresh = FogState{.particles = {}, .spawn_carry = 0.0f, .rng_state = fog_seed(e.index)};
    FogState& cloud = is_new ? *fresh : *held;

    // Old particles move before new ones are emitted, so a burst particle ends its first step at
    // age 0. Erasing in between frees room for this step's emission.
    for (FogParticle& p : cloud.particles) update_particle(world, ground, p, dt, fx->turbulence);
    const std::size_t before = cloud.particles.size();
    std::erase_if(cloud.particles, [](const FogParticle& p) { return !(p.age < p.lifetime); });
    budget += std::uint32_t(before - cloud.particles.size());
    budget -= emit(cloud, *fx, m, is_new, budget, dt);

    // The hold on the FogState storage ends before insert writes to that storage.
    held = {};
    if (fresh) world.insert(e, std::move(*fresh));
  }
}

void fog_system(ecs::World& world) {
  bool restart = false;
  if (auto flags = world.get_resource_mut<FogModeFlags>()) {
    restart = !flags->playing;
    flags->play_ran = true;
    flags->playing = true;
  }
  if (restart) reset_fog(world);
  update_fog(world, world.resource<core::Time>()->delta);
}

void fog_preview_system(ecs::World& world) {
  bool restart = false;
  {
    auto flags = world.get_resource_mut<FogModeFlags>();
    if (!flags) return;
    // fog has already handled this frame, so only the flag is cleared. If fog did not run while
    // playing is still set, play has just stopped and the clouds restart.
    if (flags->play_ran) {
      flags->play_ran = false;
      return;
    }
    restart = flags->playing;
    flags->playing = false;
  }
  if (restart) reset_fog(world);
  update_fog(world, world.resource<core::Time>()->raw_delta);
}

}  // namespace zub::fog
