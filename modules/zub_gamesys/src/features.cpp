/*
 * Works out what is in effect in a world: whether a feature is switched off on an entity, which
 * camera is in use and which shadow values apply. The scene-wide look-ups walk the hierarchy in
 * one fixed order and take the first entity that holds the component, is active and has not
 * disabled it. Disabled features are a list of names on the entity, compared without regard to
 * ASCII case. The remaining functions turn text into a shadow technique, measure the distance to a
 * rig shape and recognise sound files by extension.
 */
#include "zub/gamesys/features.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "zub/gamesys/components/camera.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::gamesys {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Roots in root order, each followed by its subtree in pre-order.
std::vector<ecs::Entity> hierarchy_order(const ecs::World& world) {
  std::vector<ecs::Entity> order;
  for (ecs::Entity root : scene::root_entities(world)) {
    std::vector<ecs::Entity> subtree = scene::collect_subtree(world, root);
    order.insert(order.end(), subtree.begin(), subtree.end());
  }
  return order;
}

bool active_in_hierarchy(const ecs::World& world, ecs::Entity e) { return scene::is_active_in_hierarchy(world, e); }

}  // namespace

bool feature_names_match(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool feature_disabled(const ecs::World& world, ecs::Entity entity, std::string_view feature) {
  auto disabled = world.storage_ref<DisabledFeatures>();
  return feature_disabled(disabled ? &*disabled : nullptr, entity, feature);
}

// A null storage or an entity without a list means nothing is disabled. Callers that test many
// entities can fetch the storage once and pass it here.
bool feature_disabled(const ecs::SparseSet<DisabledFeatures>* disabled, ecs::Entity entity, std::string_view feature) {
  const DisabledFeatures* list = disabled ? disabled->get(entity) : nullptr;
  if (!list) return false;
  return std::any_of(list->names.begin(), list->names.end(),
                     [&](const std::string& n) { return feature_names_match(n, feature); });
}

void set_feature_disabled(ecs::World& world, ecs::Entity entity, std::string_view feature, bool disabled) {
  std::vector<std::string> names;
  if (auto list = world.get<DisabledFeatures>(entity)) names = list->names;
  // Every spelling goes before one is added back, so the name is held at most once, in the form
  // last given: {"Camera", "shadows"} with "camera" disabled becomes {"shadows", "camera"}.
  std::erase_if(names, [&](const std::string& n) { return feature_names_match(n, feature); });
  if (disabled) names.emplace_back(feature);
  // An empty list takes the component off instead of leaving one that disables nothing.
  if (names.empty())
    world.remove<DisabledFeatures>(entity);
  else
    world.insert(entity, DisabledFeatures{std::move(names)});
}

std::optional<ecs::Entity> find_active_camera(const ecs::World& world) {
  auto cameras = world.storage_ref<Camera>();
  if (!cameras) return std::nullopt;
  // Walking the hierarchy rather than the storage makes the choice follow the scene's order,
  // whatever order the cameras were added in.
  for (ecs::Entity e : hierarchy_order(world)) {
    const Camera* cam = cameras->get(e);
    if (!cam || !cam->active) continue;
    if (!active_in_hierarchy(world, e)) continue;
    if (feature_disabled(world, e, "camera")) continue;
    return e;
  }
  return std::nullopt;
}

// Absent and disabled both give a default ShadowCaster, so a caller cannot tell them apart.
shadow::ShadowCaster effective_shadow_caster(const ecs::World& world, ecs::Entity entity) {
  if (feature_disabled(world, entity, "shadows")) return {};
  if (auto caster = world.get<shadow::ShadowCaster>(entity)) return *caster;
  return {};
}

shadow::ShadowCaster effective_shadow_caster(const ecs::SparseSet<DisabledFeatures>* disabled,
                                             const ecs::SparseSet<shadow::ShadowCaster>* casters, ecs::Entity entity) {
  if (feature_disabled(disabled, entity, "shadows")) return {};
  if (const shadow::ShadowCaster* caster = casters ? casters->get(entity) : nullptr) return *caster;
  return {};
}

shadow::ShadowSettings find_scene_shadow_settings(const ecs::World& world) {
  auto settings = world.storage_ref<shadow::ShadowSettings>();
  if (!settings) return {};
  for (ecs::Entity e : hierarchy_order(world)) {
    const shadow::ShadowSettings* s = settings->get(e);
    if (!s) continue;
    if (!active_in_hierarchy(world, e)) continue;
    if (feature_disabled(world, e, "shadowsettings")) continue;
    return *s;
  }
  return {};
}

std::optional<ShadowTechnique> parse_shadow_technique(std::string_view text) {
  std::string key;
  // Case, spaces and punctuation drop out: "Shadow-Map" becomes "shadowmap" and gives ShadowMap.
  // Text with no ASCII letter or digit leaves an empty key, which matches no form.
  for (char c : text) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (letter || digit) key.push_back(ascii_lower(c));
  }
  struct Form {
    std::string_view name;
    ShadowTechnique technique;
  };
  static constexpr Form kForms[] = {
      {"inherit", ShadowTechnique::Inherit},       {"default", ShadowTechnique::Inherit},
      {"scenedefault", ShadowTechnique::Inherit},  {"off", ShadowTechnique::Disabled},
      {"none", ShadowTechnique::Disabled},         {"disabled", ShadowTechnique::Disabled},
      {"map", ShadowTechnique::ShadowMap},         {"shadowmap", ShadowTechnique::ShadowMap},
      {"shadowmapping", ShadowTechnique::ShadowMap}, {"volume", ShadowTechnique::Volume},
      {"volumes", ShadowTechnique::Volume},        {"volumetric", ShadowTechnique::Volume},
      {"stencil", ShadowTechnique::Volume},        {"shadowvolume", ShadowTechnique::Volume},
      {"ray", ShadowTechnique::RayTraced},         {"rays", ShadowTechnique::RayTraced},
      {"raytraced", ShadowTechnique::RayTraced},   {"radiant", ShadowTechnique::RayTraced},
  };
  for (const Form& f : kForms)
    if (key == f.name) return f.technique;
  return std::nullopt;
}

// Signed distance, negative inside; p is relative to the shape's centre, and a capsule runs along
// y.
float rig_shape_distance(const rig::RigShape& shape, Vec3 p) {
  struct Visit {
    Vec3 p;
    float operator()(const rig::RigSphere& s) const { return length(p) - s.radius; }
    float operator()(const rig::RigCapsule& c) const {
      float half = c.length * 0.5f;
      // A negative or NaN length has no segment: measure from the centre instead of
      // handing std::clamp bounds the wrong way round.
      float h = (half >= 0.0f) ? std::clamp(p.y, -half, half) : 0.0f;
      // The length is the straight part without the caps: with length 2 and radius 0.5, the point
      // (0, 2, 0) gets h = 1 and a distance of 0.5.
      return length(Vec3{p.x, p.y - h, p.z}) - c.radius;
    }
    float operator()(const rig::RigBox& b) const {
      Vec3 q{std::fabs(p.x) - b.size.x * 0.5f, std::fabs(p.y) - b.size.y * 0.5f,
             std::fabs(p.z) - b.size.z * 0.5f};
      Vec3 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
      // Outside, only the first term counts; inside, only the second, the distance to the nearest
      // face negated. For a 2 x 2 x 2 box, (0.5, 0, 0) gives -0.5 and (4, 5, 0) gives 5.
      return length(outside) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    }
  };
  return std::visit(Visit{p}, shape);
}

bool is_sound_file(std::string_view path) {
  // Last component; both separators count.
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == ".." || name == ".") return false;
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".mp3" is refused.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  static constexpr std::string_view kSounds[] = {"mp3", "ogg", "oga", "wav", "m4a", "aac", "flac"};
  for (std::string_view s : kSounds)
    if (feature_names_match(ext, s)) return true;  // ASCII case ignored; non-ASCII never matches
  return false;
}

}  // namespace zub::gamesys
