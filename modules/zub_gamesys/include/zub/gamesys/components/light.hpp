#pragma once
// Lights and the shadow settings of entities and scenes.

#include <cstdint>
#include <string_view>

#include "zub/core/math.hpp"

namespace zub::gamesys {

enum class LightKind : std::uint8_t { Directional, Point, Spot };
// A light's own technique; Inherit takes the scene's.
enum class ShadowTechnique : std::uint8_t { Inherit, Disabled, ShadowMap, Volume, RayTraced };
// The scene's technique; shares indices 1 to 4 with ShadowTechnique.
enum class SceneShadowTechnique : std::uint8_t { PerLight, Disabled, ShadowMap, Volume, RayTraced };
enum class ShadowQuality : std::uint8_t { Low, Medium, High };
enum class ShadowDebug : std::uint8_t {
  Off, Volumes, Wireframe, Silhouettes, FrontFaces, BackFaces, Extrusion, Stencil, Bounds, Influence
};

struct SoftShadow {
  bool enabled = false;
  float light_size = 0.25f;
  std::uint32_t samples = 4;
  friend bool operator==(const SoftShadow&, const SoftShadow&) = default;
};

struct LightShadow {
  ShadowTechnique technique = ShadowTechnique::Inherit;
  float intensity = 1.0f;
  float max_distance = 0.0f;
  float extrusion_distance = 0.0f;
  ShadowQuality quality = ShadowQuality::High;
  bool dynamic_updates = true;
  bool static_caching = true;
  std::uint32_t caster_layers = 65535;    // layers whose casters cast for this light
  std::uint32_t receiver_layers = 65535;  // layers that receive its shadows
  float volume_bias = 0.01f;
  ShadowDebug debug = ShadowDebug::Off;
  SoftShadow soft;
  friend bool operator==(const LightShadow&, const LightShadow&) = default;
};

struct Light {
  static constexpr std::string_view type_name = "zub_gamesys::Light";
  LightKind kind = LightKind::Directional;
  float range = 12.0f;
  float cone_angle = 45.0f;  // degrees
  bool cast_shadows = true;
  bool cast_rays = false;
  bool cast_volumetric_shadows = false;
  float shadow_bias = 0.02f;
  float shadow_strength = 1.0f;
  float volumetric_shadow_strength = 1.0f;
  Vec3 color{1.0f, 0.97f, 0.94f};
  float intensity = 1.0f;
  LightShadow shadow;
  friend bool operator==(const Light&, const Light&) = default;
};

namespace shadow {

// An entity without one behaves as one with these defaults.
struct ShadowCaster {
  static constexpr std::string_view type_name = "zub_gamesys::shadow::ShadowCaster";
  bool cast = true;
  bool receive = true;
  std::uint32_t layers = 1;  // shadow layers the entity belongs to
  friend bool operator==(const ShadowCaster&, const ShadowCaster&) = default;
};

struct ShadowSettings {
  static constexpr std::string_view type_name = "zub_gamesys::shadow::ShadowSettings";
  SceneShadowTechnique technique = SceneShadowTechnique::PerLight;
  std::uint32_t max_volume_lights = 4;
  std::uint32_t vertex_budget = 4194304;
  std::uint32_t caster_budget = 2048;
  friend bool operator==(const ShadowSettings&, const ShadowSettings&) = default;
};

}  // namespace shadow
}  // namespace zub::gamesys
