#pragma once
// Volumetric fog as clouds of soft particles on the CPU. Every entity with an enabled
// FogEmitter owns one cloud, a FogState on the same entity, written only here and
// drawn by the renderer. Particles drift, wobble, keep off colliding terrain and out
// of physics colliders.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"

namespace zub::fog {

inline constexpr std::uint32_t max_particles_per_cloud = 256;
inline constexpr std::uint32_t max_particles_total = 4096;

// Twelve floats; the renderer reads this layout directly.
struct FogParticle {
  Vec3 position;  // world
  Vec3 velocity;  // world, units per second
  float age = 0;
  float lifetime = 0;
  float size = 0;        // diameter
  float phase = 0;       // decorrelates the turbulence, 0 .. 2 pi
  float shade = 1;       // openness: 1 in free air, 0 against ground or an obstacle
  float brightness = 1;  // 0.55 + 0.45 * shade
  friend bool operator==(const FogParticle&, const FogParticle&) = default;
};
static_assert(sizeof(FogParticle) == 12 * sizeof(float));

struct FogState {
  static constexpr std::string_view type_name = "zub_fog::FogState";
  std::vector<FogParticle> particles;  // emission order
  float spawn_carry = 0;               // 0 <= value < 1
  std::uint32_t rng_state = 0;
  friend bool operator==(const FogState&, const FogState&) = default;
};

// Which system simulated, so a switch between play and preview starts fresh clouds.
struct FogModeFlags {
  static constexpr std::string_view type_name = "zub_fog::FogModeFlags";
  bool play_ran = false;  // set by "fog", consumed by "fog_preview" in the same frame
  bool playing = false;   // clouds are being simulated by "fog"
};

// The random state of a new cloud on the entity with this index.
std::uint32_t fog_seed(std::uint32_t entity_index);

// Removes every cloud.
void reset_fog(ecs::World& world);
// One simulation step of every cloud; nothing for a dt that is not finite and positive.
void update_fog(ecs::World& world, float dt);

struct ObstacleContact {
  Vec3 push;            // away from what the particle touches
  float openness = 1;   // 0 inside a collider, lower as a cast hits nearer
};
// The particle's contact with physics colliders; no contact without the collision
// module's own physics state.
ObstacleContact fog_obstacle_query(const ecs::World& world, Vec3 position, float radius, Vec3 direction,
                                   float distance);

void fog_system(ecs::World& world);
void fog_preview_system(ecs::World& world);

}  // namespace zub::fog
