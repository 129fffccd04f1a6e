#pragma once
// The scene's lights as the renderer, the post planner and the sky receive them:
// placed in the world, filtered by activity and disabled features, clamped to fixed
// ranges, with the shadow technique resolved against the scene's ShadowSettings.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/light.hpp"

namespace zub::lights {

// none 0, per_light 1 (the light's own flags decide), shadow_map 2, volume 3, ray_traced 4.
enum class ShadowMode : std::uint8_t { None = 0, PerLight = 1, ShadowMap = 2, Volume = 3, RayTraced = 4 };

struct SceneLight {
  ecs::Entity entity;
  Vec3 position;
  Vec3 direction{0, 0, -1};  // unit; where the light shines
  Vec3 color;                // colour times intensity
  float range = 0.1f;
  float cone_angle = 1.0f;  // full opening angle, degrees
  float shadow_bias = 0.001f;
  float shadow_strength = 0.0f;
  float volumetric_shadow_strength = 0.0f;
  gamesys::LightShadow shadow;
  ShadowMode shadow_mode = ShadowMode::None;
  gamesys::LightKind kind = gamesys::LightKind::Directional;
  bool casts_shadows = false;
  bool casts_rays = false;
  bool cast_volumetric_shadows = false;
};

struct SunLight {
  Vec3 direction;  // where the light shines
  Vec3 color;
  float shadow_strength = 1.0f;
  float volumetric_shadow_strength = 1.0f;
  bool volumetric = false;
};

// The direction of the stand-in sun, (-0.45, -0.8, -0.4) normalised.
inline constexpr Vec3 kDefaultSunDirection{-0.44943854f, -0.79900187f, -0.39950094f};

struct ResolvedShadow {
  ShadowMode mode = ShadowMode::None;
  bool casts_shadows = false;
  bool casts_rays = false;
};

// A light's technique against the scene's, with its cast_shadows, cast_rays and
// cast_volumetric_shadows flags.
ResolvedShadow resolve_shadow(const gamesys::Light& light, gamesys::SceneShadowTechnique scene);

// Position, direction, colour times intensity and range all finite.
bool has_finite_values(const SceneLight& light);

// Nothing when the entity (or an ancestor) is inactive or has "Light" switched off,
// or when the light's values are not all finite.
std::optional<SceneLight> light_to_scene_light(const ecs::World& world, const gamesys::shadow::ShadowSettings& scene,
                                               ecs::Entity entity, const gamesys::Light& light);

// One record per qualifying Light, in the storage's dense order.
std::vector<SceneLight> collect_lights(const ecs::World& world, const gamesys::shadow::ShadowSettings& scene);

// A shown light that collect_lights leaves out because a value is not finite, with the
// names of its values that are not ("position", "colour", "intensity", "colour times
// intensity" when only their product is too large, "range").
struct NonFiniteLight {
  ecs::Entity entity;
  std::vector<std::string_view> values;
};
std::vector<NonFiniteLight> non_finite_lights(const ecs::World& world);

// The light that plays the sun: the first shadow-casting directional light with some
// colour, else the first directional light, else a stand-in.
SunLight main_directional_light(const ecs::World& world);
// The same choice over a list already gathered.
SunLight pick_sun(const std::vector<SceneLight>& lights);

}  // namespace zub::lights
