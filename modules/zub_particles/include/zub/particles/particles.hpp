#pragma once
// Particles of ParticleEmitter entities: each emitting entity keeps its live
// particles in a ParticleState of its own, advanced on the CPU and read by the
// renderer. Particles live in world space and fly under the emitter's gravity.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"

namespace zub::particles {

// Caps that bound the simulation and the renderer's instance list.
inline constexpr std::uint32_t max_particles_per_emitter = 1024;
inline constexpr std::uint32_t max_particles_total = 16384;
inline constexpr float max_rate = 10240.0f;
inline constexpr float min_lifetime = 0.01f;
inline constexpr float max_lifetime = 60.0f;
inline constexpr float max_speed = 1000.0f;

struct Particle {
  Vec3 position;  // world
  Vec3 velocity;  // world, units per second
  float age = 0;  // seconds since emission
  float life = 0;  // dies once age >= life
  friend bool operator==(const Particle&, const Particle&) = default;
};

struct ParticleState {
  static constexpr std::string_view type_name = "zub_particles::ParticleState";
  std::vector<Particle> live;  // emission order
  float spawn_carry = 0;       // fraction of a particle owed by the rate
  std::uint32_t random_state = 0;
  friend bool operator==(const ParticleState&, const ParticleState&) = default;
};

// Which of the two systems advanced the particles, so a switch restarts them.
struct ParticleRunState {
  static constexpr std::string_view type_name = "zub_particles::ParticleRunState";
  bool play_ran = false;  // `particles` ran this frame
  bool in_play = false;   // states were last advanced by `particles`
};

// The seed of a new emitter on the entity with this index.
std::uint32_t particle_seed(std::uint32_t entity_index);

// Advances every emitter by dt seconds; nothing for a dt that is not finite and positive.
void simulate_particles(ecs::World& world, float dt);
// Drops every ParticleState, so each emitter restarts with its burst.
void reset_particles(ecs::World& world);

// The systems: game time while running, real frame time while paused.
void particles_system(ecs::World& world);
void particles_preview_system(ecs::World& world);

}  // namespace zub::particles
