/*
 * Draws the inspector's sections for one object and writes the edits back to the World.
 * inspector_object_sections runs the pass: header row, tags, then the sections that fit the
 * entity's components. Most bodies copy their component, let the widgets edit the copy and store
 * it after the last widget; the interface and scene-side shadow bodies edit a value that the
 * caller stores. Feature switches and removals are applied after a body returns, so it does not
 * lose its component while drawing. Restart buttons work the same way, as flags for the caller.
 */
#include "zub/editor/inspector/object_sections.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "rows.hpp"
#include "zub/editor/inspector/field_widgets.hpp"
#include "zub/fog/fog.hpp"
#include "zub/particles/particles.hpp"
#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/inspector/same_component.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/memory.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/model/model_asset.hpp"
#include "zub/resource/resources.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;

constexpr float degrees_per_radian = 57.29578f;
constexpr float radians_per_degree = 0.017453292f;

std::array<float, 4> as_array(Vec4 v) { return {v.x, v.y, v.z, v.w}; }
Vec4 as_vec4(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }


// The common frame of a body: 2 points above, 4 below.
template <class Rows>
void body_frame(Rows&& rows) {
  ui::vspace(2);
  rows();
  ui::vspace(4);
}

bool labelled_drag(std::string_view caption, std::string_view id, float& value, const ui::ValueSpec& spec) {
  ui::label(caption);
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  return ui::drag_value(id, value, spec);
}

bool labelled_slider(std::string_view caption, std::string_view id, float& value, const ui::ValueSpec& spec) {
  ui::label(caption);
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  return ui::slider_value(id, value, spec);
}

// A whole number edited as a float in a hinted drag row.
bool hinted_whole_row(std::string_view caption, std::string_view tooltip, std::uint32_t& value,
                      const ui::ValueSpec& spec, float caption_width) {
  // A float holds whole numbers exactly up to 16777216. The largest range passed in here ends at
  // 10000, so values within the ranges survive the round trip.
  float edit = static_cast<float>(value);
  ui::ValueSpec whole = spec;
  whole.decimals = 0;
  ui::hinted_drag_row(caption, tooltip, edit, whole, caption_width);
  // Change is judged on the whole number and not on the row's own result, so a drag too short to
  // reach another whole number returns false and leaves the value alone.
  const std::uint32_t next = ui::whole_from_float(edit, whole);
  if (next == value) return false;
  value = next;
  return true;
}

// The header's switch over one feature name, written after the section.
struct SectionSwitch {
  bool disabled = false;
  bool keep = true;
};

}  // namespace

// Reads the angles from the rotation matrix of X times Y times Z, the order
// quat_from_euler_degrees builds, and expects a unit quaternion. Y comes out between -90 and 90,
// so an angle outside that is shown in another form: a turn of 100 about Y reads back as Y 80 with
// X and Z at 180 in size. The rotation is the same; only the numbers differ.
Vec3 euler_degrees(Quat q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float r00 = 1 - 2 * (y * y + z * z), r01 = 2 * (x * y - z * w), r02 = 2 * (x * z + y * w);
  const float r11 = 1 - 2 * (x * x + z * z), r12 = 2 * (y * z - x * w);
  const float r21 = 2 * (y * z + x * w), r22 = 1 - 2 * (x * x + y * y);
  // This is the size of cos Y. It is taken from two matrix entries, which keeps atan2 accurate
  // near 90 degrees, where an arcsine would lose precision.
  const float cy = std::sqrt(r00 * r00 + r01 * r01);
  Vec3 radians;
  radians.y = std::atan2(r02, cy);
  // With Y at 90 or -90, X and Z turn about the same axis and only their combination can be
  // recovered. Z is set to 0 and X takes the whole turn: X 30, Y 90, Z 20 reads back as about 50,
  // 90, 0. Without this branch both atan2 calls would work on values close to zero and return
  // noise.
  if (cy <= 1.0f / 524288.0f) {  // 2^-19: the lock
    radians.x = std::atan2(r21, r11);
    radians.z = 0;
  } else {
    radians.x = std::atan2(-r12, r22);
    radians.z = std::atan2(-r01, r00);
  }
  return radians * degrees_per_radian;
}

// The product turns a vector about Z first, then Y, then X. euler_degrees assumes this order, so
// the two have to change together.
Quat quat_from_euler_degrees(Vec3 d) {
  return quat_from_axis_angle({1, 0, 0}, d.x * radians_per_degree) *
         quat_from_axis_angle({0, 1, 0}, d.y * radians_per_degree) *
         quat_from_axis_angle({0, 0, 1}, d.z * radians_per_degree);
}

// Walks from the entity up through its parents and stops at the first one marked Inactive. The
// entity itself is tested first, so its own switch is reported even when a parent is off too. The
// returned views point at string literals and stay valid after the call.
std::optional<std::string_view> switched_off_notice(const World& world, Entity entity) {
  for (std::optional<Entity> e = entity; e; e = scene::world_get_parent(world, *e)) {
    if (!world.has<scene::Inactive>(*e)) continue;
    if (*e == entity) return "Disabled: this object, its components and its children are off.";
    return "Off because a parent object is disabled.";
  }
  return std::nullopt;
}

bool vector_row(std::string_view label, Vec3& value, float speed) {
  static constexpr std::string_view prefixes[] = {"X ", "Y ", "Z "};
  static constexpr ui::Role colours[] = {ui::Role::axis_x, ui::Role::axis_y, ui::Role::axis_z};
  ui::hint_label(label);
  ui::same_line();
  // Three fields beside the caption while each can show its number whole; under it,
  // across the panel, when the panel is too narrow for that.
  const float gaps = 2 * ImGui::GetStyle().ItemSpacing.x;
  // The widest of the three numbers decides for all of them, so the fields keep equal widths and
  // move below the caption together.
  float needed = 0;
  for (int axis = 0; axis < 3; ++axis)
    needed = std::max(needed, ui::text_size(fmt::format("{}{:.3f}", prefixes[axis], value[axis]), {}).x);
  needed += 2 * ImGui::GetStyle().FramePadding.x;
  // With gaps of 16 in total and 196 available, each field would get 60; if the widest number
  // needs 64, the row moves under the caption. The available width is then measured again, because
  // it is larger there.
  if ((ImGui::GetContentRegionAvail().x - gaps) / 3 < needed) ImGui::NewLine();
  const float field = std::max((ImGui::GetContentRegionAvail().x - gaps) / 3, 1.0f);
  bool changed = false;
  // The fields use the ids ##axis0 to ##axis2 in every row, so the label has to scope them;
  // otherwise Position, Rotation and Scale would share ids.
  ImGui::PushID(std::string(label).c_str());
  for (int axis = 0; axis < 3; ++axis) {
    if (axis > 0) ui::same_line();
    ImGui::SetNextItemWidth(field);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::role_colour(colours[axis]));
    std::string id = "##axis" + std::to_string(axis);
    // The compound assignment calls drag_value for every axis. A short-circuiting "or" would stop
    // drawing the remaining fields once one had changed.
    changed |= ui::drag_value(id, value[axis], {.speed = speed, .prefix = prefixes[axis]});
    ImGui::PopStyleColor();
    ui::log_drawn_text({std::string(label) + " " + std::string(prefixes[axis].substr(0, 1)), ui::DrawnKind::field, 13,
                        0, ui::last_item_rect()});
  }
  ImGui::PopID();
  return changed;
}

// The id only has to differ from the other widgets in the same scope, which is why each section
// passes its own.
void texture_row(std::span<const std::string> image_files, std::string_view id, std::string& texture) {
  const std::string combo_id = "##" + std::string(id);
  path_choice_row("Texture", combo_id.c_str(), texture, image_files);
}

void transform_section(World& world, Entity entity, std::optional<Entity> rig_owner) {
  std::optional<scene::Transform> found;
  if (auto t = world.get<scene::Transform>(entity)) found = *t;
  if (!found) return;
  scene::Transform copy = *found;
  // Kept so that a rig volume can be put back at its old place before the rig code moves it.
  const Vec3 remembered = copy.translation;
  body_frame([&] {
    const bool moved = vector_row("Position", copy.translation, 0.02f);
    // The angles are derived anew from the quaternion in each pass, so after an edit the fields
    // may show another triple that stands for the same rotation.
    const Vec3 shown = euler_degrees(copy.rotation);
    Vec3 degrees = shown;
    bool turned = false;
    if (vector_row("Rotation", degrees, 0.5f)) {
      // Only a real change rebuilds the quaternion, so opening the section never rounds it.
      for (int i = 0; i < 3; ++i) turned |= !(degrees[i] == shown[i]);
      if (turned) copy.rotation = quat_from_euler_degrees(degrees);
    }
    const bool scaled = vector_row("Scale", copy.scale, 0.01f);
    // For a rig volume the typed position is not stored directly. The old position goes back into
    // the Transform along with any new rotation or scale, and drag_rig_volume then receives the
    // typed position as a target in world space.
    if (rig_owner && moved && !(copy.translation == remembered)) {
      // Identity stays in use when there is no parent or the parent has no GlobalTransform, so the
      // local position is then taken as the world one. With a parent moved by (0, 2, 0), a typed
      // (1, 0, 0) gives the target (1, 2, 0).
      Mat4 parent = Mat4::identity();
      if (auto p = scene::world_get_parent(world, entity))
        if (auto g = world.get<scene::GlobalTransform>(*p)) parent = g->matrix;
      const Vec3 target = transform_point(parent, copy.translation);
      copy.translation = remembered;
      // This has to be written before the drag, so that drag_rig_volume finds the old position
      // together with the new rotation and scale.
      if (auto t = world.get_mut<scene::Transform>(entity)) *t = copy;
      rigg::drag_rig_volume(world, *rig_owner, entity, target);
    } else if (moved || scaled || turned) {
      write_if_changed(world, entity, copy);
    }
  });
}

void model_section(World& world, Entity entity, std::span<const std::string> model_files,
                   std::span<const std::string> image_files) {
  std::optional<Model> found;
  if (auto m = world.get<Model>(entity)) found = *m;
  if (!found) return;
  Model copy = *found;
  body_frame([&] {
    mesh_picker_row(copy, model_files);

    // Built after the mesh picker has run, so a file picked in this pass already lists its own
    // clips. When the path is no model asset, or the resources or the manifest are missing, the
    // list stays empty and the animation controls are hidden, with the stored settings left as
    // they are.
    std::vector<std::string> clips;
    if (render::is_model_asset_path(copy.mesh_asset))
      if (auto res = world.get_resource<resource::Resources>())
        if (auto manifest = render::read_model_manifest(*res, copy.mesh_asset))
          for (const render::Clip& c : manifest->clips) clips.push_back(c.name);
    if (!clips.empty()) {
      ui::checkbox("Animate in play mode", copy.animation_enabled);
      ui::same_line();
      ui::checkbox("Loop", copy.animation_loop);
      if (copy.animation_enabled) {
        ui::label("Clip");
        ui::same_line();
        // With no clip chosen the closed combo shows the first name, but nothing is stored until
        // the user picks one.
        if (logged_combo("##clip", copy.animation.empty() ? clips.front() : copy.animation)) {
          clip_choice_list(copy, clips);
          ImGui::EndCombo();
        }
        labelled_drag("Speed", "##animation_speed", copy.animation_speed,
                      {.speed = 0.05f, .range = std::array{0.0f, 10.0f}, .suffix = "×"});
      }
    }

    std::array<float, 4> colour = as_array(copy.color);
    // The colour goes back into the copy only when the row reports a change; the array exists
    // because the widget does not work on a Vec4.
    if (ui::colour_row("Color", colour)) copy.color = as_vec4(colour);
    texture_row(image_files, "model_tex", copy.texture);
    ui::label("Shader");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::text_input_with_hint("##fragment_shader", "Project path to .spv", copy.fragment_shader);
    ui::tooltip_on_hover(
        "Optional resource-free fragment shader for desktop Vulkan. Replaces built-in material shading.");
    indent_row(66);
    ui::checkbox("Unlit", copy.unlit);
    same_line_or_wrap(checkbox_width("Visible"), 66);
    ui::checkbox("Visible", copy.visible);
  });
  // One write after the body covers every control above, so edits to several fields in one pass
  // are stored together.
  write_if_changed(world, entity, copy);
}

void sprite_section(World& world, Entity entity, std::span<const std::string> image_files) {
  std::optional<Sprite> found;
  if (auto s = world.get<Sprite>(entity)) found = *s;
  if (!found) return;
  Sprite copy = *found;
  body_frame([&] {
    ui::hint_label("Size");
    ui::same_line();
    // The two fields share the width left after 8 units of spacing: 208 available gives 100 each.
    // Below that they shrink no further than 30.
    const float field = std::max((ImGui::GetContentRegionAvail().x - 8) / 2, 30.0f);
    ImGui::SetNextItemWidth(field);
    ui::drag_value("##sprite_w", copy.size.x, {.speed = 0.01f, .prefix = "W "});
    ui::same_line();
    ImGui::SetNextItemWidth(field);
    ui::drag_value("##sprite_h", copy.size.y, {.speed = 0.01f, .prefix = "H "});
    std::array<float, 4> colour = as_array(copy.color);
    if (ui::colour_row("Color", colour)) copy.color = as_vec4(colour);
    texture_row(image_files, "sprite_tex", copy.texture);
    indent_row(66);
    ui::checkbox("Flip X", copy.flip_x);
    same_line_or_wrap(checkbox_width("Flip Y"), 66);
    ui::checkbox("Flip Y", copy.flip_y);
    same_line_or_wrap(checkbox_width("Visible"), 66);
    ui::checkbox("Visible", copy.visible);
  });
  write_if_changed(world, entity, copy);
}

void camera_section(World& world, Entity entity) {
  std::optional<Camera> found;
  if (auto c = world.get<Camera>(entity)) found = *c;
  if (!found) return;
  Camera copy = *found;
  body_frame([&] {
    // The variant index doubles as the chip number, so Perspective has to stay the first
    // alternative and Orthographic the second.
    std::size_t kind = copy.projection.index();
    ui::hint_label("Type");
    ui::same_line();
    if (ui::choice_chip("Perspective", kind == 0, true)) kind = 0;
    ui::same_line();
    if (ui::choice_chip("2D / Ortho", kind == 1, true)) kind = 1;
    // Changing the type replaces the whole projection with the fixed values below. The old
    // settings are not kept, so switching to Orthographic and back gives the default Perspective
    // and not the earlier one. Clicking the chip that is already active changes nothing.
    if (kind != copy.projection.index()) {
      if (kind == 0) copy.projection = Perspective{50, 0.05f, 500};
      else copy.projection = Orthographic{10, -100, 100};
    }
    // The variant is examined again after the chips, so a new type shows its own fields in the
    // same pass.
    if (auto* p = std::get_if<Perspective>(&copy.projection)) {
      ui::hint_label("FOV");
      ui::same_line();
      ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
      ui::slider_value("##fov", p->fov_y, {.range = std::array{10.0f, 120.0f}, .decimals = 0, .suffix = "°"});
      ui::hint_label("Clip");
      ui::same_line();
      const float clip_w = std::max((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2, 30.0f);
      ImGui::SetNextItemWidth(clip_w);
      ui::drag_value("##near", p->near, {.speed = 0.01f, .range = std::array{0.001f, 10.0f}, .prefix = "near "});
      ui::same_line();
      ImGui::SetNextItemWidth(clip_w);
      ui::drag_value("##far", p->far, {.speed = 1, .range = std::array{1.0f, 100000.0f}, .prefix = "far "});
    } else if (auto* o = std::get_if<Orthographic>(&copy.projection)) {
      ui::hint_label("Height");
      ui::same_line();
      ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
      ui::drag_value("##height", o->height, {.speed = 0.05f, .range = std::array{0.1f, 10000.0f}, .suffix = " units"});
    }
    std::array<float, 4> clear = as_array(copy.clear_color);
    if (ui::colour_row("Clear", clear)) copy.clear_color = as_vec4(clear);
    indent_row(66);
    ui::checkbox("Active", copy.active);
  });
  write_if_changed(world, entity, copy);
}

// Edits a plain path and not the InterfaceAttachment, because a camera may have none yet; the
// caller compares the path and decides whether to create, replace or remove it.
void interface_section(std::string& path, std::span<const std::string> documents) {
  body_frame([&] {
    path_choice_row("Asset", "##camera_interface_asset", path, documents, 66);
    ui::label("The interface renders over this camera in Game view.", {11, ui::role_colour(ui::Role::muted_text)});
  });
}

void light_section(World& world, Entity entity) {
  std::optional<Light> found;
  if (auto l = world.get<Light>(entity)) found = *l;
  if (!found) return;
  Light copy = *found;
  body_frame([&] {
    static constexpr std::string_view kinds[] = {"Directional", "Point (Orb)", "Spot"};
    // A kind past the last entry is shown as Spot instead of reading outside the table. The names
    // have to follow the order of LightKind, because the index is cast straight back to it.
    const auto kind = std::min<std::size_t>(static_cast<std::size_t>(copy.kind), 2);
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    if (logged_combo("##light_kind", kinds[kind])) {
      for (std::size_t i = 0; i < 3; ++i)
        if (ui::selectable(kinds[i], i == kind)) copy.kind = static_cast<LightKind>(i);
      ImGui::EndCombo();
    }
    // Shown within 0..1 and opaque; a picked alpha is not stored.
    std::array<float, 4> colour{std::clamp(copy.color.x, 0.0f, 1.0f), std::clamp(copy.color.y, 0.0f, 1.0f),
                                std::clamp(copy.color.z, 0.0f, 1.0f), 1.0f};
    // The clamped numbers are stored only on a real change. A red of 2.5 is shown as 1 and stays
    // 2.5 until the colour is edited, and then all three channels take the clamped or picked
    // values.
    if (ui::colour_row("Color", colour)) copy.color = {colour[0], colour[1], colour[2]};
    ui::hint_label("Intensity");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::slider_value("##intensity", copy.intensity, {.range = std::array{0.0f, 4.0f}});
    // These tests read copy.kind and not the index taken before the combo, so a newly chosen kind
    // shows the right rows at once. Values of hidden rows stay stored and return when the kind is
    // changed back.
    if (copy.kind != LightKind::Directional)
      labelled_drag("Range", "##range", copy.range, {.speed = 0.1f, .range = std::array{0.1f, 1000.0f}});
    if (copy.kind == LightKind::Spot)
      labelled_drag("Cone", "##cone", copy.cone_angle, {.speed = 1, .range = std::array{1.0f, 170.0f}, .suffix = "°"});
    // A Point light gets no checkbox here, but the shadow block below can still offer one for the
    // same field.
    if (copy.kind != LightKind::Point) ui::checkbox("Cast shadows", copy.cast_shadows);
    ui::checkbox("Radiant Shadow", copy.cast_rays);
    ui::tooltip_on_hover("Use ray-traced direct shadow visibility for this light when supported");
    ui::checkbox("Volumetric Shadows", copy.cast_volumetric_shadows);
    ui::tooltip_on_hover("Shadow global fog and Fog Emitter clouds from this light");
    labelled_drag("Shadow bias", "##shadow_bias", copy.shadow_bias,
                  {.speed = 0.001f, .range = std::array{0.001f, 0.5f}, .decimals = 3});
    ui::tooltip_on_hover("Offsets the visibility ray origin to prevent surface acne");
    labelled_slider("Shadow strength", "##shadow_strength", copy.shadow_strength, {.range = std::array{0.0f, 4.0f}});
    ui::tooltip_on_hover("1 is full shadow; higher values intensify soft or partial occlusion");
    if (copy.cast_volumetric_shadows) {
      labelled_slider("Volumetric shadow strength", "##volumetric_strength", copy.volumetric_shadow_strength,
                      {.range = std::array{0.0f, 8.0f}});
      ui::tooltip_on_hover("1 is full volumetric shadow; higher values deepen partial fog occlusion");
    }
    // Works on the same copy, so the shadow settings are stored by the single write that follows.
    // It runs after the checkbox above and sees its new value.
    light_shadow_block(copy, find_scene_shadow_settings(world));
  });
  write_if_changed(world, entity, copy);
}

// Counts 16 bytes per vertex and rounds to the nearest megabyte: 1000000 vertices make 15.26,
// shown as 15. The sum is done in double because the product would pass 32 bits from 268435456
// vertices upward.
std::uint32_t budget_megabytes(std::uint32_t vertex_budget) {
  const double mb = std::round(static_cast<double>(vertex_budget) * 16.0 / 1048576.0);
  return static_cast<std::uint32_t>(std::clamp(mb, 0.0, 4294967295.0));
}

// One megabyte holds 1048576 / 16 = 65536 vertices, so 4 MB gives 262144, which budget_megabytes
// turns back into 4. The product wraps from 65536 MB upward; the slider that feeds it ends at 512.
std::uint32_t vertex_budget_of(std::uint32_t megabytes) { return megabytes * 65536u; }

// Layers 1 to 16 sit in bits 0 to 15. With mask 5 (layers 1 and 3), toggling layer 3 flips the bit
// worth 4 and leaves 1. A number outside the range returns the mask unchanged, and the upper 16
// bits are not touched.
std::uint32_t toggle_layer(std::uint32_t mask, int layer) {
  if (layer < 1 || layer > 16) return mask;
  return mask ^ (1u << (layer - 1));
}

// The toggles use the plain ids 1 to 16, so two editors in one section, such as casters and
// receivers, need this outer id to stay apart.
void layer_mask_editor(std::string_view id, std::uint32_t& mask) {
  ImGui::PushID(std::string(id).c_str());
  layer_mask_row_body(mask);
  ImGui::PopID();
}

void layer_mask_row_body(std::uint32_t& mask) {
  // Tightens only the horizontal gap between the toggles and keeps the vertical one. The matching
  // pop is at the end of the function, so an early return added in between would leak the style.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, ImGui::GetStyle().ItemSpacing.y});
  // The right edge is measured once, before the first toggle, because the space reported as
  // available shrinks as the cursor moves along the row.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const ui::TextSpec text{10.5f};
  for (int n = 1; n <= 16; ++n) {
    const std::string label = std::to_string(n);
    // Text width plus the frame padding on both sides: a label 12 wide with padding 4 needs 20.
    const float width = ui::text_size(label, text).x + ImGui::GetStyle().FramePadding.x * 2;
    if (n > 1) {
      // A wrapping row: the next toggle goes on a new line when it would pass the edge.
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    const bool set = (mask >> (n - 1)) & 1u;
    ImGui::PushID(n);
    ImGui::SetNextItemWidth(width);
    if (ui::choice_chip(label, set, true, text)) mask = toggle_layer(mask, n);
    ImGui::PopID();
    ui::tooltip_on_hover("Layer " + label);
  }
  ImGui::PopStyleVar();
}

// The light's own technique decides, and only Inherit passes on to the scene's, which also turns
// on the note naming it. A light set to Volume with casting on gives volume_rows and no note; with
// casting off it gives cast_row, so the switch can be turned back on. Inherit under a scene set to
// Volume gives the same rows plus the note.
ShadowBlockLayout shadow_block_layout(ShadowTechnique light, SceneShadowTechnique scene, bool cast) {
  // What a technique in force does with the switch on; off, a casting one offers the switch.
  auto in_force = [&](bool volumes, bool casts) -> ShadowRows {
    if (!casts) return ShadowRows::nothing;
    if (!cast) return ShadowRows::cast_row;
    return volumes ? ShadowRows::volume_rows : ShadowRows::nothing;
  };
  // There is no default here, so a value outside the enum also goes on to the scene's technique,
  // as Inherit does.
  switch (light) {
    case ShadowTechnique::Disabled: return {false, ShadowRows::nothing};
    case ShadowTechnique::ShadowMap:
    case ShadowTechnique::RayTraced: return {false, in_force(false, true)};
    case ShadowTechnique::Volume: return {false, in_force(true, true)};
    case ShadowTechnique::Inherit: break;
  }
  switch (scene) {
    // The classic per-light mode shows the note alone, whatever the cast switch says.
    case SceneShadowTechnique::PerLight: return {true, ShadowRows::nothing};
    // With shadows disabled for the scene the cast row is shown whether the switch is on or off,
    // unlike the techniques that hide it once casting is on.
    case SceneShadowTechnique::Disabled: return {true, ShadowRows::cast_row};
    case SceneShadowTechnique::Volume: return {true, in_force(true, true)};
    // Takes in the remaining techniques and any unknown value: the note, plus the cast row while
    // casting is off.
    default: return {true, in_force(false, true)};
  }
}

void light_shadow_block(Light& copy, const shadow::ShadowSettings& scene) {
  static constexpr std::string_view techniques[] = {"Scene default", "Disabled", "Shadow Mapping",
                                                    "Volumetric (stencil volumes)", "Ray-Traced (Radiant)"};
  static constexpr std::string_view scene_techniques[] = {"Per light (classic)", "Disabled", "Shadow Mapping",
                                                          "Volumetric (stencil volumes)", "Ray-Traced (Radiant)"};
  static constexpr std::string_view debug_views[] = {
      "Off",          "Shadow volumes", "Volume wireframe", "Silhouette edges", "Light-facing triangles",
      "Back-facing triangles", "Extrusion", "Stencil coverage", "Caster bounds", "Light influence"};
  LightShadow& s = copy.shadow;
  ui::vspace(4);
  ui::panel_caption("SHADOWS");
  ui::hint_label("Technique");
  ui::same_line();
  // A value past the last technique is shown as the last entry. The names follow the enum order,
  // since the picked index is cast back to it.
  const auto current = std::min<std::size_t>(static_cast<std::size_t>(s.technique), 4);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  if (logged_combo("##light_shadow_technique", techniques[current])) {
    for (std::size_t i = 0; i < std::size(techniques); ++i)
      if (ui::selectable(techniques[i], i == current)) s.technique = static_cast<ShadowTechnique>(i);
    ImGui::EndCombo();
  }
  const auto scene_index = std::min<std::size_t>(static_cast<std::size_t>(scene.technique), 4);
  // Worked out after the combo, so a technique picked in this pass already decides which rows
  // follow.
  const ShadowBlockLayout layout = shadow_block_layout(s.technique, scene.technique, copy.cast_shadows);
  if (layout.note)
    ui::label("Scene default: " + std::string(scene_techniques[scene_index]),
              {11, ui::role_colour(ui::Role::muted_text)});
  // The light section can draw a checkbox with the same visible text in the same scope; the suffix
  // gives this one its own ImGui id, so a click reaches the right one.
  if (layout.rows == ShadowRows::cast_row) ui::checkbox("Cast shadows##block", copy.cast_shadows);
  // Everything from here on applies to shadow volumes alone. The values stay stored while the rows
  // are hidden.
  if (layout.rows != ShadowRows::volume_rows) return;

  auto hinted_slider = [](std::string_view caption, std::string_view id, float& value, const ui::ValueSpec& spec) {
    ui::hint_label(caption);
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::slider_value(id, value, spec);
  };
  auto hinted_drag = [](std::string_view caption, std::string_view id, float& value, const ui::ValueSpec& spec) {
    ui::hint_label(caption);
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::drag_value(id, value, spec);
  };
  hinted_slider("Intensity", "##shadow_intensity", s.intensity, {.range = span(0, 1)});
  ui::tooltip_on_hover("How much direct light shadowed pixels lose (ambient is never shadowed)");
  hinted_drag("Distance", "##max_distance", s.max_distance, {.speed = 0.5f, .range = span(0, 100000), .suffix = " m"});
  ui::tooltip_on_hover("Casters farther than this from the camera are skipped (0 = no limit)");
  hinted_drag("Extrusion", "##extrusion", s.extrusion_distance,
              {.speed = 0.5f, .range = span(0, 100000), .suffix = " m"});
  ui::tooltip_on_hover(
      "Volume length; 0 extrudes to infinity (exact). Orthographic cameras always use a finite length");
  static constexpr std::string_view qualities[] = {"Low", "Medium", "High"};
  ui::hint_label("Quality");
  for (std::size_t i = 0; i < std::size(qualities); ++i) {
    ui::same_line();
    // A stored quality outside the three names highlights no chip, and it stays until one is
    // clicked.
    if (ui::choice_chip(qualities[i], static_cast<std::size_t>(s.quality) == i, true))
      s.quality = static_cast<ShadowQuality>(i);
    ui::tooltip_on_hover("Low/Medium coarsen terrain casters and skip small distant casters");
  }
  hinted_drag("Bias", "##volume_bias", s.volume_bias, {.speed = 0.001f, .range = span(0, 1), .decimals = 3});
  ui::tooltip_on_hover("Pushes volumes away from the light so lit surfaces never shadow themselves");
  indent_row(66);
  ui::checkbox("Dynamic updates", s.dynamic_updates);
  ui::tooltip_on_hover("Animated, deformed and moving objects cast; off = static geometry only");
  indent_row(66);
  ui::checkbox("Static caching", s.static_caching);
  ui::tooltip_on_hover("Keep unchanged static volumes on the GPU instead of regenerating them each frame");
  ui::hint_label("Casters");
  ui::same_line();
  layer_mask_editor("light_caster_layers", s.caster_layers);
  ui::hint_label("Receivers");
  ui::same_line();
  layer_mask_editor("light_receiver_layers", s.receiver_layers);
  indent_row(66);
  ui::checkbox("Soft (area light)", s.soft.enabled);
  ui::tooltip_on_hover("Average the volumes of several points on the light: physically based penumbrae");
  // Read after the checkbox, so the size and sample rows appear in the same pass that enables
  // them. Turning it off hides the values but keeps them.
  if (s.soft.enabled) {
    ui::hint_label("Size");
    ui::same_line();
    // Holds back 70 units before halving the rest: 270 available gives the size field 100, and the
    // caption and the samples slider share what remains.
    const float w = std::max((ImGui::GetContentRegionAvail().x - 70) / 2, 30.0f);
    ImGui::SetNextItemWidth(w);
    // The same stored number is labelled in degrees for a Directional light and in metres for the
    // others. Changing the light's kind does not convert it.
    ui::drag_value("##light_size", s.soft.light_size,
                   {.speed = 0.01f, .range = span(0, 20), .suffix = copy.kind == LightKind::Directional ? "°" : " m"});
    ui::same_line();
    ui::label("Samples", {12, ui::role_colour(ui::Role::muted_text)});
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::slider_whole("##soft_samples", s.soft.samples, {.range = span(2, 8)});
  }
  ui::hint_label("Debug");
  ui::same_line();
  // Clamped to the last of the ten debug names, so an unknown value cannot read outside the table.
  const auto debug = std::min<std::size_t>(static_cast<std::size_t>(s.debug), 9);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  if (logged_combo("##light_shadow_debug", debug_views[debug])) {
    for (std::size_t i = 0; i < std::size(debug_views); ++i)
      if (ui::selectable(debug_views[i], i == debug)) s.debug = static_cast<ShadowDebug>(i);
    ImGui::EndCombo();
  }
}

// The restart flag is an output: the body only records the click, and the caller removes the
// running ParticleState once the section is finished.
void particle_emitter_section(World& world, Entity entity, std::span<const std::string> image_files, bool& restart) {
  std::optional<gamesys::particles::ParticleEmitter> found;
  if (auto p = world.get<gamesys::particles::ParticleEmitter>(entity)) found = *p;
  // Cleared before the early return, so the caller gets a defined answer even when the entity has
  // no emitter.
  restart = false;
  if (!found) return;
  gamesys::particles::ParticleEmitter copy = *found;
  body_frame([&] {
    ui::hinted_drag_row("Rate", "Particles per second (0 = none)", copy.rate,
                        {.speed = 0.5f, .range = span(0, 10000), .suffix = " /s"});
    hinted_whole_row("Burst", "Particles at once when it starts", copy.burst, {.speed = 1, .range = span(0, 10000)}, 62);
    ui::hinted_drag_row("Lifetime", "Seconds each particle lives (it fades out)", copy.lifetime,
                        {.speed = 0.02f, .range = span(0.01f, 60), .suffix = " s"});
    ui::hinted_drag_row("Speed", "Launch speed", copy.speed, {.speed = 0.05f, .range = span(0, 1000)});
    // Stored as typed; nothing here normalises the direction.
    vector_row("Direction", copy.direction, 0.02f);
    ui::hinted_drag_row("Spread", "Cone around the direction (0 = a line, 180 = all around)", copy.spread_degrees,
                        {.speed = 0.5f, .range = span(0, 180), .suffix = "°"});
    vector_row("Gravity", copy.gravity, 0.05f);
    ui::hinted_drag_row("Size", "Width of a particle", copy.size, {.speed = 0.005f, .range = span(0, 100)});
    std::array<float, 4> colour = as_array(copy.color);
    if (ui::colour_row("Color", colour)) copy.color = as_vec4(colour);
    texture_row(image_files, "particle_tex", copy.texture);
    indent_row(66);
    ui::checkbox("Emitting", copy.enabled);
    // Measures the button before drawing it, so it moves to its own indented line when it does not
    // fit beside the checkbox.
    same_line_or_wrap(ui::button_size("↻ Restart").x, 66);
    restart = ui::button("↻ Restart");
    ui::tooltip_on_hover("Start over with a fresh burst");
    ui::mark_last_item("particles_restart");
    // Stays 0 while the entity has no ParticleState, for instance right after a restart has
    // removed it.
    std::size_t live = 0;
    if (auto state = world.get<::zub::particles::ParticleState>(entity)) live = state->live.size();
    indent_row(66);
    // The limit is part of the text and not read from the particle code, so it has to be edited by
    // hand if that limit changes.
    ui::label(std::to_string(live) + " live (at most 1024)", {10.5f, ui::role_colour(ui::Role::muted_text)});
  });
  write_if_changed(world, entity, copy);
}

// Follows the same pattern as the particle section, with FogState as the running state that the
// caller drops on a restart. The captions are 72 wide here because some of them are longer.
void fog_emitter_section(World& world, Entity entity, std::span<const std::string> image_files, bool& restart) {
  std::optional<gamesys::fog::FogEmitter> found;
  if (auto f = world.get<gamesys::fog::FogEmitter>(entity)) found = *f;
  restart = false;
  if (!found) return;
  gamesys::fog::FogEmitter copy = *found;
  body_frame([&] {
    static constexpr std::string_view styles[] = {"Mist", "Dust", "Smog", "Ghost", "Radiance"};
    ui::label_in_cell("Style", {12, ui::role_colour(ui::Role::caption)}, {72, 20});
    // The wrap call also runs before the first chip, since the caption already stands on the line.
    // The names follow the order of FogKind, because the index is cast to it.
    for (std::size_t i = 0; i < std::size(styles); ++i) {
      same_line_or_wrap(ui::text_size(styles[i], {}).x, 72);
      if (ui::choice_chip(styles[i], static_cast<std::size_t>(copy.kind) == i, true)) copy.kind = static_cast<gamesys::fog::FogKind>(i);
    }
    ui::hinted_drag_row("Rate", "Clouds emitted per second", copy.rate,
                        {.speed = 0.25f, .range = span(0, 1000), .suffix = " /s"}, 72);
    hinted_whole_row("Burst", "Clouds created when the emitter starts", copy.burst,
                     {.speed = 1, .range = span(0, 1000)}, 72);
    ui::hinted_drag_row("Lifetime", "Seconds each cloud remains visible", copy.lifetime,
                        {.speed = 0.05f, .range = span(0.05f, 120), .suffix = " s"}, 72);
    ui::hinted_drag_row("Size", "Diameter of each cloud", copy.size, {.speed = 0.02f, .range = span(0.01f, 100)}, 72);
    ui::hinted_drag_row("Variation", "Random size variation", copy.size_variation,
                        {.speed = 0.01f, .range = span(0, 1)}, 72);
    vector_row("Drift", copy.drift, 0.02f);
    ui::hinted_drag_row("Turbulence", "Soft wandering motion", copy.turbulence, {.speed = 0.02f, .range = span(0, 20)},
                        72);
    ui::hinted_drag_row("Density", "Opacity of each cloud", copy.density, {.speed = 0.01f, .range = span(0, 4)}, 72);
    hinted_whole_row("Shadow samples", "More samples give smoother volumetric shadowing but cost more GPU time",
                     copy.shadow_samples, {.speed = 1, .range = span(1, 16)}, 72);
    ui::hinted_drag_row("Shadow softness", "Depth range used to sample shadowing through each cloud",
                        copy.shadow_softness, {.speed = 0.02f, .range = span(0, 3)}, 72);
    std::array<float, 4> colour = as_array(copy.color);
    if (ui::colour_row("Color", colour)) copy.color = as_vec4(colour);
    texture_row(image_files, "fog_tex", copy.texture);
    indent_row(76);
    ui::checkbox("Emitting", copy.enabled);
    // Measured without the "##fog" suffix, which ImGui uses for the id and does not draw.
    same_line_or_wrap(ui::button_size("↻ Restart").x, 76);
    restart = ui::button("↻ Restart##fog");
    ui::tooltip_on_hover("Start over with a fresh cloud burst");
    std::size_t visible = 0;
    if (auto state = world.get<::zub::fog::FogState>(entity)) visible = state->particles.size();
    indent_row(76);
    ui::label(std::to_string(visible) + " visible clouds", {10.5f, ui::role_colour(ui::Role::muted_text)});
  });
  write_if_changed(world, entity, copy);
}

// Edits the caller's copy and stores nothing, because this section is also shown for objects that
// have no ShadowCaster yet, and drawing it must not create one.
void shadow_caster_section(shadow::ShadowCaster& copy, const World& world, Entity entity) {
  body_frame([&] {
    ui::hint_label("Cast");
    ui::same_line();
    ImGui::Checkbox("##cast", &copy.cast);
    ui::log_drawn_text({"Cast box", ui::DrawnKind::checkbox, 13, 0, ui::last_item_rect()});
    ui::tooltip_on_hover("Blocks light from lights whose caster layers include this object's layers");
    ui::hgap(12);
    ui::label("Receive", {12, ui::role_colour(ui::Role::muted_text)});
    ui::same_line();
    ImGui::Checkbox("##receive", &copy.receive);
    ui::tooltip_on_hover("Darkened where volume-shadowed lights are blocked");
    ui::hint_label("Layers");
    ui::same_line();
    layer_mask_editor("object_layers", copy.layers);
    // An alpha below 0.999 counts as transparent, so 0.99 brings up the note and 1 does not. An
    // object without a Model, such as a terrain, gets no note.
    if (auto m = world.get<Model>(entity); m && m->color.w < 0.999f)
      ui::label("Transparent: casts no shadow volumes (other techniques still apply).",
                {11, ui::role_colour(ui::Role::muted_text)});
  });
}

void shadow_settings_section(shadow::ShadowSettings& copy) {
  body_frame([&] {
    // The first entry differs from the light's own list: index 0 means "Per light" here and "Scene
    // default" there, so the two tables cannot be shared.
    static constexpr std::string_view techniques[] = {"Per light (classic)", "Disabled", "Shadow Mapping",
                                                      "Volumetric (stencil volumes)", "Ray-Traced (Radiant)"};
    const auto current = std::min<std::size_t>(static_cast<std::size_t>(copy.technique), 4);
    ui::hint_label("Technique");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    if (logged_combo("##scene_shadow_technique", techniques[current])) {
      for (std::size_t i = 0; i < std::size(techniques); ++i)
        if (ui::selectable(techniques[i], i == current)) copy.technique = static_cast<SceneShadowTechnique>(i);
      ImGui::EndCombo();
    }
    ui::label("Lights set to \"Scene default\" use this technique.", {11, ui::role_colour(ui::Role::muted_text)});
    ui::hint_label("Lights");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::slider_whole("##max_volume_lights", copy.max_volume_lights, {.range = span(1, 4)});
    ui::tooltip_on_hover("Lights per view that may use shadow volumes (one shadow-mask channel each)");
    ui::hint_label("Budget");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    // A budget of 1000000 vertices is shown as 15 MB and stays 1000000 while the slider rests;
    // moving it to 16 stores 1048576.
    std::uint32_t mb = budget_megabytes(copy.vertex_budget);
    // Only a moved slider stores, so a budget that is no whole number of MB stays.
    if (ui::slider_whole("##vertex_budget", mb, {.range = span(4, 512), .suffix = " MB"}))
      copy.vertex_budget = vertex_budget_of(mb);
    ui::log_drawn_text({std::to_string(mb) + " MB", ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
    ui::tooltip_on_hover("GPU memory for generated volume geometry");
    ui::hint_label("Casters");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::drag_whole("##caster_budget", copy.caster_budget, {.speed = 0.25f, .range = span(1, 100000)});
    ui::tooltip_on_hover("Casters per light and view, nearest first");
  });
}

// For each section the body runs first, then the feature switch is applied, then the component is
// removed if its header asked for that. Sections test the World again as they are reached, so each
// one sees what the earlier ones changed.
void inspector_object_sections(EditorState& state, Entity entity, std::span<const std::string> image_files,
                               std::span<const std::string> model_files, bool rig_not_fitting) {
  World& world = state.world();

  // Stays empty unless all the conditions below hold. An empty owner makes transform_section store
  // a typed position directly instead of dragging the rig volume.
  std::optional<Entity> rig_owner;
  if (rig_not_fitting && state.rig_mode && !state.playing && world.has<rig::RigVolume>(entity))
    rig_owner = selected_rig_owner(state);
  const auto documents_held = project_picker_files(state, picker_extensions::interface_document);
  const std::vector<std::string>& documents = *documents_held;

  // Header row: Enabled switch and name.
  bool enabled = !world.has<scene::Inactive>(entity);
  // Enabled means having no Inactive, so the two flags being equal shows that the World still
  // disagrees with the checkbox. Ticking it while Inactive is present makes both true, and the
  // component is removed.
  if (ImGui::Checkbox("##inspector_enabled", &enabled) && world.is_alive(entity) &&
      enabled == world.has<scene::Inactive>(entity)) {
    if (enabled) world.remove<scene::Inactive>(entity);
    else world.insert(entity, scene::Inactive{});
  }
  ui::tooltip_on_hover("Enabled: switch the whole object, its components and its children on or off");
  ui::mark_last_item("inspector_enabled");
  if (world.has<scene::Name>(entity)) {
    ui::same_line();
    // The field edits a copy, and the stored name is replaced only when the text changed. An
    // emptied name is stored as it is.
    std::string name = world.get<scene::Name>(entity)->value;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ImGui::PushFont(ui::font(ui::FontFamily::proportional, 15));
    const bool typed = ui::text_input("##inspector_name", name);
    ImGui::PopFont();
    ui::mark_last_item("inspector_name");
    if (typed)
      if (auto n = world.get_mut<scene::Name>(entity)) n->value = name;
  }

  // Evaluated after the checkbox, so the notice follows a click in the same pass.
  if (auto notice = switched_off_notice(world, entity)) ui::label(*notice, {11, ui::role_colour(ui::Role::warning)});

  // Tags: what is typed is held by the state until the field closes or something
  // commits it (a save, the close, another object).
  {
    ImGui::AlignTextToFramePadding();
    ui::label("Tags", {11, ui::role_colour(ui::Role::muted_text)});
    ui::same_line();
    std::optional<TypedField>& typed = state.typed_field;
    // Text still being typed for this entity wins over the stored tags. Without that the buffer
    // would be refilled from the World in each pass and the uncommitted typing would be lost.
    const bool held = typed && typed->entity == entity && typed->tags;
    std::string buffer = held ? *typed->tags : joined_tags(world, entity);
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    // One field per object, so a field left open never carries its text to another.
    ImGui::PushID(static_cast<int>(entity.index));
    // An index can be used again after an object is destroyed; adding the generation keeps the new
    // object from taking over the old one's open field.
    ImGui::PushID(static_cast<int>(entity.generation));
    const bool changed = ui::text_input_with_hint("##inspector_tags", "Enemy, Pickup", buffer);
    // Refers to the last item drawn, so it has to be asked right after the input and before any
    // other widget.
    const bool lost_focus = ImGui::IsItemDeactivated();
    ImGui::PopID();
    ImGui::PopID();
    ui::mark_last_item("inspector_tags");
    ui::log_drawn_text({buffer, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
    if (changed) {
      // A record left by another entity is replaced by a fresh one; a record for this entity is
      // kept, and only its tags are overwritten.
      if (!typed || typed->entity != entity) typed = TypedField{entity};
      typed->tags = buffer;
    }
    // Comes after the buffer is saved, because the last edit and the loss of focus can fall in the
    // same pass and the commit has to see that edit.
    if (lost_focus) commit_typed_fields(state);
  }
  ui::vspace(6);

  // A section with a feature switch: header, body, then the switch (removal after).
  auto section = [&](std::string_view key, std::string_view title, std::string_view icon, std::string_view feature,
                     bool removable, bool offers_switch, bool default_open, const std::function<void()>& body) {
    SectionSwitch s;
    // A section that offers no switch hands the header a null pointer and reports disabled as
    // false.
    s.disabled = offers_switch && feature_disabled(world, entity, feature);
    s.keep = ui::component_section(key, title, icon, removable, default_open, offers_switch ? &s.disabled : nullptr,
                                   body);
    return s;
  };

  if (world.has<scene::Transform>(entity))
    section("transform", "Transform", "⛶", "", false, false, true,
            [&] { transform_section(world, entity, rig_owner); });

  if (world.has<Model>(entity)) {
    auto s = section("model", "Model", "◆", "Model", true, true, true,
                     [&] { model_section(world, entity, model_files, image_files); });
    // Runs before the removal and receives keep, so removing the Model also clears its switch.
    apply_feature_switch(world, entity, "Model", s.disabled, s.keep);
    if (!s.keep) world.remove<Model>(entity);
  }

  if (world.has<Sprite>(entity)) {
    auto s = section("sprite", "Sprite", "▣", "Sprite", true, true, true,
                     [&] { sprite_section(world, entity, image_files); });
    apply_feature_switch(world, entity, "Sprite", s.disabled, s.keep);
    if (!s.keep) world.remove<Sprite>(entity);
  }

  if (world.has<gamesys::particles::ParticleEmitter>(entity)) {
    bool restart = false;
    auto s = section("particles", "Particle Emitter", "✨", "Particles", true, true, true,
                     [&] { particle_emitter_section(world, entity, image_files, restart); });
    apply_feature_switch(world, entity, "Particles", s.disabled, s.keep);
    // Dropping the running state is what makes the emitter start over. It also goes when the
    // emitter is removed, so no particles are left without an owner.
    if (restart || !s.keep) world.remove<::zub::particles::ParticleState>(entity);
    if (!s.keep) world.remove<gamesys::particles::ParticleEmitter>(entity);
  }

  if (world.has<gamesys::fog::FogEmitter>(entity)) {
    bool restart = false;
    auto s = section("fog", "Fog Emitter", "☁", "Fog", true, true, true,
                     [&] { fog_emitter_section(world, entity, image_files, restart); });
    apply_feature_switch(world, entity, "Fog", s.disabled, s.keep);
    if (restart || !s.keep) world.remove<::zub::fog::FogState>(entity);
    if (!s.keep) world.remove<gamesys::fog::FogEmitter>(entity);
  }

  if (world.has<Camera>(entity)) {
    auto camera = section("camera", "Camera", "🎥", "Camera", true, true, true, [&] { camera_section(world, entity); });
    apply_feature_switch(world, entity, "Camera", camera.disabled, camera.keep);
    // Interface: switch off only; the Camera goes after it, the attachment stays.
    std::string start;
    if (auto a = world.get<InterfaceAttachment>(entity)) start = a->asset;
    // Two copies of the path are held, one to edit and one to compare. A camera without an
    // attachment starts with both empty, so merely drawing the section inserts nothing.
    std::string path = start;
    auto ui_section = section("camera_interface", "Interface", "▤", "Interface", false, true, true,
                              [&] { interface_section(path, documents); });
    // This section has no remove button, so keep is passed as true and only the switch counts.
    apply_feature_switch(world, entity, "Interface", ui_section.disabled, true);
    if (path != start) {
      // An empty path means no interface, so the component is removed and not stored with an empty
      // asset.
      if (path.empty()) world.remove<InterfaceAttachment>(entity);
      else world.insert(entity, InterfaceAttachment{path});
    }
    // Held back until the Interface section has been drawn and its switch applied, although the
    // header was clicked earlier.
    if (!camera.keep) world.remove<Camera>(entity);
  }

  if (world.has<Light>(entity)) {
    auto s = section("light", "Light", "☀", "Light", true, true, true, [&] { light_section(world, entity); });
    apply_feature_switch(world, entity, "Light", s.disabled, s.keep);
    if (!s.keep) world.remove<Light>(entity);
  }

  if (world.has<Model>(entity) || world.has<terrain::Terrain>(entity) || world.has<shadow::ShadowCaster>(entity)) {
    // The section appears even without a ShadowCaster and then shows default values. Removal and
    // the switch are offered only when the component exists, and the first real edit creates it.
    const bool had = world.has<shadow::ShadowCaster>(entity);
    shadow::ShadowCaster start;
    if (auto c = world.get<shadow::ShadowCaster>(entity)) start = *c;
    shadow::ShadowCaster copy = start;
    auto s = section("shadow_caster", "Shadows", "◐", "Shadows", had, had, false,
                     [&] { shadow_caster_section(copy, world, entity); });
    if (!s.keep) world.remove<shadow::ShadowCaster>(entity);
    else if (!same_value(copy, start)) world.insert(entity, copy);  // also creates it
    // For an object that had no ShadowCaster this passes false, so a component created in this
    // pass starts switched on.
    apply_feature_switch(world, entity, "Shadows", had && s.disabled, s.keep);
  }

  if (world.has<shadow::ShadowSettings>(entity)) {
    shadow::ShadowSettings copy = *world.get<shadow::ShadowSettings>(entity);
    const shadow::ShadowSettings start = copy;
    auto s = section("shadow_settings", "Shadow Settings", "🌓", "ShadowSettings", true, true, true,
                     [&] { shadow_settings_section(copy); });
    apply_feature_switch(world, entity, "ShadowSettings", s.disabled, s.keep);
    // Removal wins over an edit made in the same pass; the changed copy is then dropped.
    if (!s.keep) world.remove<shadow::ShadowSettings>(entity);
    else if (!same_value(copy, start)) world.insert(entity, copy);
  }
}

}  // namespace zub::editor::inspector
