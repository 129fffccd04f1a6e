#pragma once
// The first block of the inspector body: the object header (Enabled switch, name,
// switched-off notice, tags) and the ten object sections, Transform to Shadow Settings,
// each with its body. Every body edits a copy and writes the component back only when
// the copy differs from the stored value, in the frame of the edit.
//
//   inspector_object_sections(state, entity, images, models, rig_not_fitting);

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/editor/state.hpp"
#include "zub/gamesys/components/light.hpp"

namespace zub::editor::inspector {

// --- rotation in degrees ---
// The angles of r = Rx(x) * Ry(y) * Rz(z), in degrees: y in -90..90, x and z in
// -180..180; at the lock (y at +-90) z is 0 and the whole turn about X is in x.
Vec3 euler_degrees(Quat q);
// qx(x) * qy(y) * qz(z) from degrees.
Quat quat_from_euler_degrees(Vec3 degrees);

// --- the header's rules ---
// The notice of a switched-off object or of one under a switched-off parent; none when on.
std::optional<std::string_view> switched_off_notice(const World& world, Entity entity);

// --- rows shared by the bodies ---
// A hint label and three drag fields X, Y, Z (no range); true when one changed.
bool vector_row(std::string_view label, Vec3& value, float speed);
// "Texture" and a drop-down of "None" and the image files, on the slot.
void texture_row(std::span<const std::string> image_files, std::string_view id, std::string& texture);

// --- shadows ---
// The vertex budget as whole megabytes at 16 bytes a vertex, rounded.
std::uint32_t budget_megabytes(std::uint32_t vertex_budget);
// Megabytes back to vertices (x 65536, in 32-bit arithmetic).
std::uint32_t vertex_budget_of(std::uint32_t megabytes);
// Layer n (1 .. 16) is bit n - 1; the other bits stay.
std::uint32_t toggle_layer(std::uint32_t mask, int layer);
// What the light's shadow block shows after its Technique row, from the light's own
// technique, the scene's and the light's cast switch.
enum class ShadowRows : std::uint8_t { nothing, cast_row, volume_rows };
struct ShadowBlockLayout {
  bool note = false;  // "Scene default: " and the scene's technique
  ShadowRows rows = ShadowRows::nothing;
  friend bool operator==(const ShadowBlockLayout&, const ShadowBlockLayout&) = default;
};
ShadowBlockLayout shadow_block_layout(gamesys::ShadowTechnique light, gamesys::SceneShadowTechnique scene, bool cast);
// The block that closes the Light section: edits copy.shadow and may set copy.cast_shadows.
void light_shadow_block(gamesys::Light& copy, const gamesys::shadow::ShadowSettings& scene);
// A layer-mask row's toggles under the id scope `id`, the only place that opens it.
void layer_mask_editor(std::string_view id, std::uint32_t& mask);
// Sixteen toggles "1" .. "16", 2 points apart, in a row that wraps at the edge.
void layer_mask_row_body(std::uint32_t& mask);

// --- bodies ---
void transform_section(World& world, Entity entity, std::optional<Entity> rig_owner);
void model_section(World& world, Entity entity, std::span<const std::string> model_files,
                   std::span<const std::string> image_files);
void sprite_section(World& world, Entity entity, std::span<const std::string> image_files);
void camera_section(World& world, Entity entity);
void interface_section(std::string& path, std::span<const std::string> interface_documents);
void light_section(World& world, Entity entity);
void particle_emitter_section(World& world, Entity entity, std::span<const std::string> image_files, bool& restart);
void fog_emitter_section(World& world, Entity entity, std::span<const std::string> image_files, bool& restart);
void shadow_caster_section(gamesys::shadow::ShadowCaster& copy, const World& world, Entity entity);
void shadow_settings_section(gamesys::shadow::ShadowSettings& copy);

// The block, drawn by the inspector panel for the selected live entity.
void inspector_object_sections(EditorState& state, Entity entity, std::span<const std::string> image_files,
                               std::span<const std::string> model_files, bool rig_not_fitting);

}  // namespace zub::editor::inspector
