/*
 * Turns the Light components of a world into clamped world-space records and picks the sun from
 * them. collect_lights and non_finite_lights both walk the Light storage through
 * shown_scene_light, so they agree on which lights are shown: the first keeps the finite records,
 * the second names the bad values in the others. main_directional_light feeds collect_lights into
 * pick_sun, so an inactive, switched-off or non-finite light cannot become the sun. The world is
 * only read, and results are built anew on each call.
 */
#include "zub/lights/lights.hpp"

#include <cmath>

#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"

namespace zub::lights {
namespace {

using gamesys::Light;
using gamesys::LightKind;
using gamesys::SceneShadowTechnique;
using gamesys::ShadowTechnique;

// fmax/fmin let a NaN setting fall to the bound instead of spreading.
float clamp_to(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// Tests the entity itself, then each ancestor. A loop-free chain over n entities needs at most n
// turns and the bound allows n + 1, so running out means a loop, and that counts as active.
bool active(const ecs::World& world, ecs::Entity e) {
  // The hierarchy operations keep Parent links free of loops; the bound only keeps a
  // damaged world from hanging the frame.
  for (std::uint64_t steps = 0; steps <= world.entity_count(); ++steps) {
    if (world.has<scene::Inactive>(e)) return false;
    auto parent = world.get<scene::Parent>(e);
    if (!parent) return true;
    e = parent->entity;
  }
  return true;
}

float max_component(Vec3 c) { return std::fmax(c.x, std::fmax(c.y, c.z)); }

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The cone angle, bias and strengths are left out because shown_scene_light has already clamped
// them, which turns even a NaN into a bound.
bool has_finite_values(const SceneLight& l) {
  return finite(l.position) && finite(l.direction) && finite(l.color) && std::isfinite(l.range);
}

ResolvedShadow resolve_shadow(const Light& light, SceneShadowTechnique scene) {
  // The technique in force: the light's own, or the scene's for an inheriting light.
  // ShadowTechnique and SceneShadowTechnique share the codes 1 to 4.
  std::uint8_t technique = static_cast<std::uint8_t>(light.shadow.technique);
  if (light.shadow.technique == ShadowTechnique::Inherit) {
    // Leaves before the switch, which has no case that hands the light's two flags through. The
    // mode stays PerLight even when both flags are false.
    if (scene == SceneShadowTechnique::PerLight)
      return {ShadowMode::PerLight, light.cast_shadows, light.cast_rays};
    technique = static_cast<std::uint8_t>(scene);
  }
  switch (static_cast<ShadowTechnique>(technique)) {
    case ShadowTechnique::ShadowMap:
      if (light.cast_shadows) return {ShadowMode::ShadowMap, true, false};
      break;
    case ShadowTechnique::Volume:
      // A volume light keeps its mode but casts only with cast_volumetric_shadows set:
      // cast_shadows alone gives {Volume, false, false}.
      if (light.cast_shadows) return {ShadowMode::Volume, light.cast_volumetric_shadows, false};
      break;
    case ShadowTechnique::RayTraced:
      if (light.cast_shadows) return {ShadowMode::RayTraced, true, true};
      break;
    default:
      break;
  }
  return {};
}

namespace {

std::optional<SceneLight> shown_scene_light(const ecs::World& world, const gamesys::shadow::ShadowSettings& scene,
                                            ecs::Entity entity, const Light& light) {
  if (!active(world, entity)) return std::nullopt;
  if (gamesys::feature_disabled(world, entity, "Light")) return std::nullopt;

  SceneLight out;
  out.entity = entity;
  Vec3 raw{0, 0, -1};
  if (auto global = world.get<scene::GlobalTransform>(entity)) {
    const Mat4& m = global->matrix;
    out.position = translation_of(m);
    // The third column of the matrix is the local Z axis, and a light shines along its negative.
    raw = Vec3{-m.m[8], -m.m[9], -m.m[10]};
  }
  // Divides the scale out: a Z axis of length 5 gives 0.2. A zero length gives infinity and an
  // infinite one gives 0; both fall back to -Z, so the direction stays finite whatever the matrix
  // holds.
  float inv = 1.0f / length(raw);
  out.direction = (std::isfinite(inv) && inv > 0.0f) ? raw * inv : Vec3{0, 0, -1};

  ResolvedShadow shadow = resolve_shadow(light, scene.technique);
  // A negative or NaN intensity becomes 0, but positive infinity passes through and is left for
  // has_finite_values to catch. Range works the same way with a floor of 0.1.
  out.color = light.color * std::fmax(light.intensity, 0.0f);
  out.range = std::fmax(light.range, 0.1f);
  out.cone_angle = clamp_to(light.cone_angle, 1.0f, 170.0f);
  out.shadow_bias = clamp_to(light.shadow_bias, 0.001f, 0.5f);
  out.shadow_strength = clamp_to(light.shadow_strength, 0.0f, 4.0f);
  out.volumetric_shadow_strength = clamp_to(light.volumetric_shadow_strength, 0.0f, 8.0f);
  out.shadow = light.shadow;
  out.shadow_mode = shadow.mode;
  out.kind = light.kind;
  out.casts_shadows = shadow.casts_shadows;
  out.casts_rays = shadow.casts_rays;
  out.cast_volumetric_shadows = light.cast_volumetric_shadows;
  return out;
}

}  // namespace

std::optional<SceneLight> light_to_scene_light(const ecs::World& world, const gamesys::shadow::ShadowSettings& scene,
                                               ecs::Entity entity, const Light& light) {
  // One infinite value would black out every pixel the light reaches.
  auto out = shown_scene_light(world, scene, entity, light);
  if (out && !has_finite_values(*out)) return std::nullopt;
  return out;
}

std::vector<NonFiniteLight> non_finite_lights(const ecs::World& world) {
  std::vector<NonFiniteLight> out;
  auto lights = world.storage_ref<Light>();
  if (!lights) return out;
  const auto scene = gamesys::find_scene_shadow_settings(world);
  std::span<const ecs::Entity> entities = lights->dense();
  std::span<const Light> values = lights->values();
  for (std::size_t i = 0; i < entities.size(); ++i) {
    auto l = shown_scene_light(world, scene, entities[i], values[i]);
    if (!l || has_finite_values(*l)) continue;
    const Light& light = values[i];
    NonFiniteLight found{entities[i], {}};
    // Position is tested on the built record since it comes from the matrix, the single values
    // below on the component, before clamping can hide a NaN. Direction needs no entry because of
    // its fallback.
    if (!finite(l->position)) found.values.push_back("position");
    if (!finite(light.color)) found.values.push_back("colour");
    if (!std::isfinite(light.intensity)) found.values.push_back("intensity");
    // Two finite factors can still overflow a float: 1e30 times 1e30 is infinite.
    if (finite(light.color) && std::isfinite(light.intensity) && !finite(l->color))
      found.values.push_back("colour times intensity");
    if (!std::isfinite(light.range)) found.values.push_back("range");
    out.push_back(std::move(found));
  }
  return out;
}

std::vector<SceneLight> collect_lights(const ecs::World& world, const gamesys::shadow::ShadowSettings& scene) {
  std::vector<SceneLight> out;
  auto lights = world.storage_ref<Light>();
  if (!lights) return out;
  std::span<const ecs::Entity> entities = lights->dense();
  std::span<const Light> values = lights->values();
  out.reserve(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i)
    if (auto l = light_to_scene_light(world, scene, entities[i], values[i])) out.push_back(*l);
  return out;
}

SunLight pick_sun(const std::vector<SceneLight>& lights) {
  if (lights.empty()) return {kDefaultSunDirection, {1.05f, 1.05f, 1.05f}, 1.0f, 1.0f, false};
  const SceneLight* chosen = nullptr;
  for (const SceneLight& l : lights)
    if (l.kind == LightKind::Directional && l.casts_shadows && max_component(l.color) > 0.0f) {
      chosen = &l;
      break;
    }
  if (!chosen)
    for (const SceneLight& l : lights)
      if (l.kind == LightKind::Directional) {
        chosen = &l;
        break;
      }
  if (!chosen) return {kDefaultSunDirection, {0, 0, 0}, 1.0f, 1.0f, false};
  return {chosen->direction, chosen->color, chosen->shadow_strength, chosen->volumetric_shadow_strength,
          chosen->cast_volumetric_shadows};
}

// The scene's technique helps decide which lights cast, so changing it can change which light is
// the sun.
SunLight main_directional_light(const ecs::World& world) {
  return pick_sun(collect_lights(world, gamesys::find_scene_shadow_settings(world)));
}

}  // namespace zub::lights
