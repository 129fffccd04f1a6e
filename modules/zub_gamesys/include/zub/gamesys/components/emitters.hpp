#pragma once
// Particle and fog emitters of scene entities.

#include <cstdint>
#include <string>
#include <string_view>

#include "zub/core/math.hpp"

namespace zub::gamesys {

namespace particles {
struct ParticleEmitter {
  static constexpr std::string_view type_name = "zub_gamesys::particles::ParticleEmitter";
  bool enabled = true;
  float rate = 24.0f;          // particles per second
  std::uint32_t burst = 0;     // emitted at once when the emitter starts
  float lifetime = 1.25f;      // seconds
  float speed = 2.0f;          // launch speed, units per second
  Vec3 direction{0.0f, 1.0f, 0.0f};  // in the entity's own axes
  float spread_degrees = 25.0f;      // half-angle of the cone around direction
  Vec3 gravity{0.0f, -2.0f, 0.0f};   // world axes, units per second squared
  float size = 0.15f;
  Vec4 color{1.0f, 0.65f, 0.25f, 1.0f};
  std::string texture;
  friend bool operator==(const ParticleEmitter&, const ParticleEmitter&) = default;
};
}  // namespace particles

namespace fog {
enum class FogKind : std::uint8_t { Mist, Dust, Smog, Ghost, Radiance };

struct FogEmitter {
  static constexpr std::string_view type_name = "zub_gamesys::fog::FogEmitter";
  bool enabled = true;
  FogKind kind = FogKind::Mist;
  float rate = 10.0f;
  std::uint32_t burst = 8;
  float lifetime = 8.0f;
  float size = 2.8f;
  float size_variation = 0.35f;
  Vec3 drift{0.15f, 0.05f, 0.0f};
  float turbulence = 0.25f;
  float density = 0.35f;
  std::uint32_t shadow_samples = 8;
  float shadow_softness = 1.0f;
  Vec4 color{0.68f, 0.75f, 0.9f, 1.0f};
  std::string texture;
  friend bool operator==(const FogEmitter&, const FogEmitter&) = default;
};
}  // namespace fog

}  // namespace zub::gamesys
