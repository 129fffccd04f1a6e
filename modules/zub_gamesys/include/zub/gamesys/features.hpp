#pragma once
// Disabled features (one entity's components switched off by name) and the scene
// queries that every module asks in the same visiting order: roots in root order,
// each followed by its subtree in pre-order.

#include <optional>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/rig.hpp"

namespace zub::gamesys {

// Same length and equal bytes once A-Z are mapped onto a-z; other bytes exactly.
bool feature_names_match(std::string_view a, std::string_view b);

// Whether the entity's DisabledFeatures lists the name (ASCII case ignored).
bool feature_disabled(const ecs::World& world, ecs::Entity entity, std::string_view feature);
// The same, read from the DisabledFeatures storage itself (null: none), which takes no
// borrow: for reads on several threads while the storage is borrowed on the world's.
bool feature_disabled(const ecs::SparseSet<DisabledFeatures>* disabled, ecs::Entity entity, std::string_view feature);

// Switches one feature of a live entity off or on; an emptied list removes the component.
void set_feature_disabled(ecs::World& world, ecs::Entity entity, std::string_view feature, bool disabled);

// The first active camera in hierarchy order that is active in the hierarchy and
// does not have "Camera" switched off.
std::optional<ecs::Entity> find_active_camera(const ecs::World& world);

// The entity's ShadowCaster, or the default one when it has none or "Shadows" is off.
shadow::ShadowCaster effective_shadow_caster(const ecs::World& world, ecs::Entity entity);
// The same, read from the storages themselves (null: none), which takes no borrow.
shadow::ShadowCaster effective_shadow_caster(const ecs::SparseSet<DisabledFeatures>* disabled,
                                             const ecs::SparseSet<shadow::ShadowCaster>* casters, ecs::Entity entity);

// The first applicable ShadowSettings in hierarchy order, else the defaults.
shadow::ShadowSettings find_scene_shadow_settings(const ecs::World& world);

// A lenient reading of a light's technique name ("Shadow Map", "ray-traced", "off").
std::optional<ShadowTechnique> parse_shadow_technique(std::string_view text);

// Signed distance from a point in the shape's own axes to the shape; negative inside.
float rig_shape_distance(const rig::RigShape& shape, Vec3 point);

// Whether the path's extension names a sound the engine plays. The file is not opened.
bool is_sound_file(std::string_view path);

}  // namespace zub::gamesys
