#pragma once
// The add-component menu under the last section, the starting values of what it adds,
// and the Physics and Collider section bodies with the "⚛ Add Physics" row.
//
//   bool new_diagram = false, draw_path = false;
//   add_component_button(state, entity, new_diagram, draw_path);

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor::inspector {

// --- starting values ---
// The collider shape of a primitive mesh (255: no Model), the entity's scale not applied.
gamesys::physics::ColliderShape fitted_collider_shape(std::uint8_t mesh);
// A fitted shape at zero offset, friction 0.6, restitution 0.1, not a trigger, layer 0.
gamesys::physics::Collider fitted_collider(std::uint8_t mesh);
// Spatial unless it sits on a camera.
gamesys::audio::AudioSource new_audio_source(bool on_camera);
// 64 units, 129 x 129 heights from the generator (seed 1, height 6, roughness 0.5).
gamesys::terrain::Terrain new_terrain();
// The starting size of a shape chosen in the Collider's Shape list (0 Box .. 3 Cylinder).
gamesys::physics::ColliderShape starting_shape(std::size_t kind);

// A rig volume's shape as another kind (0 Sphere, 1 Capsule, 2 Box), about as large:
// r = the radius, or half the smallest box side, at least 0.001.
gamesys::rig::RigShape converted_rig_shape(const gamesys::rig::RigShape& current, std::size_t kind);

// A Torvel component's starting value: one member per field holding its effective
// default (torvel::config_field_value).
json::Object torvel_component_defaults(const torvel::ComponentDef& component);
// The same for the component `component_id` of the Torvel `torvel_id` among these
// manifests; an empty object when there is no such Torvel or component.
json::Value torvel_component_defaults(std::span<const torvel::Manifest> manifests, std::string_view torvel_id,
                                      std::string_view component_id);

// True when `a` sorts strictly before `b` by their full Unicode lower-case forms,
// compared byte by byte (for a stable sort of cinematic names).
bool lowercase_name_order(std::string_view a, std::string_view b);

// --- drawing ---
// "+  Add component" and its menu; the flags ask the panel for a diagram and Canvas mode.
void add_component_button(EditorState& state, Entity entity, bool& new_diagram, bool& draw_path);
void add_component_menu(EditorState& state, Entity entity, bool& new_diagram, bool& draw_path);
// The menu's "TORVELS" part over these manifests; nothing when none declares a component.
void torvel_component_entries(World& world, Entity entity, std::span<const torvel::Manifest> manifests);
void collider_section(gamesys::physics::Collider& copy, std::uint8_t mesh);
void rigid_body_section(gamesys::physics::RigidBody& copy, bool has_collider, std::optional<Vec3> velocity,
                        bool& open_settings);
void add_physics_row(World& world, Entity entity);
// Inside the open Shape combo of a rig volume: "Sphere", "Capsule", "Box".
void rig_volume_shape_choices(gamesys::rig::RigShape& shape, std::string_view current, bool& changed);
// The Path body; `draw_path` asks for Canvas mode.
void path_section(gamesys::physics::PathFollow& copy, bool& draw_path);

}  // namespace zub::editor::inspector
