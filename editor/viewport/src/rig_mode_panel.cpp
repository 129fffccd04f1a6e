/*
 * Draws the row of rig controls and applies their clicks at once to the editor state, the rig
 * state or the world. Without a rig owner the row shrinks to a button that creates a rig for the
 * selected model. With one, it offers the fit and pose modes, volume tools and the timeline
 * switch.
 */
#include "zub/editor/viewport/rig_mode_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::viewport {
namespace {

using gamesys::rig::RigVolume;

ImU32 title_colour(bool light) { return light ? IM_COL32(26, 24, 34, 255) : IM_COL32(250, 249, 252, 255); }

void separator() {
  ui::same_line();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ui::same_line();
}

// Checks that the entity is alive before asking for its component, since a selection can outlive
// its entity.
bool is_rig_volume(const EditorState& s, std::optional<Entity> e) {
  return e && s.world().is_alive(*e) && s.world().has<RigVolume>(*e);
}

bool subtree_has_volume(const EditorState& s, Entity owner) {
  const std::vector<Entity> subtree = scene::collect_subtree(s.world(), owner);
  return std::any_of(subtree.begin(), subtree.end(), [&](Entity e) { return s.world().has<RigVolume>(e); });
}

}  // namespace

// Needs either an existing rig or a model that could get one, matching the two forms
// rig_mode_panel can draw.
bool rig_mode_panel_shown(const EditorState& s) {
  return s.rig_mode && !s.playing && (rig_tools::selected_rig_owner(s) || rig_tools::selected_model(s));
}

// Only draws the chip and reports the click; the caller changes the state, so a click shows in the
// chip's look on the next frame.
bool mode_chip(bool selected, std::string_view label, std::string_view tooltip) {
  const bool light = ui::light_theme();
  ui::ButtonSpec spec;
  spec.text.points = 12.5f;
  spec.text.colour = selected ? title_colour(light) : (light ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255));
  spec.rounding = 8;
  spec.min_size = {0, 26};
  if (selected) spec.fill = light ? IM_COL32(118, 81, 213, 71) : IM_COL32(152, 117, 245, 71);
  else {
    spec.frameless = true;
    // Padding is set by hand so that a frameless chip takes up room like a filled one.
    spec.padding = ImGui::GetStyle().FramePadding;
  }
  const bool clicked = ui::button(label, spec);
  ui::tooltip_on_hover(tooltip);
  return clicked;
}

void rig_mode_panel(EditorState& s, RigEditorState& rig, std::optional<Entity> owner) {
  const bool light = ui::light_theme();
  ui::label("RIGG", {11, IM_COL32(64, 235, 204, 255), ui::FontFamily::semibold});
  ui::mark_last_item("rig_heading");
  World& world = s.world();
  if (!owner) {
    const std::optional<Entity> model = rig_tools::selected_model(s);
    if (!model) return;
    ui::same_line();
    // The explicit id does not depend on the entity's name, which forms part of the label.
    if (ui::button("Rig " + entity_display_name(world, *model), {.id = "rig_create"})) inspector::create_rig(s, *model);
    return;
  }
  ui::same_line();
  ui::label(entity_display_name(world, *owner), {12.5f, title_colour(light)});
  // The owner can differ from the selection, for example while one of its volumes is selected, so
  // this offers a way back to it.
  if (s.selected != owner) {
    ui::same_line();
    if (ui::button("Select mesh")) s.selected = *owner;
  }
  separator();
  if (mode_chip(!rig.pose_mode, "Fit",
                "Place volumes inside the model. The mesh doesn't bend; where you leave them becomes the rest pose."))
    rig.pose_mode = false;
  ui::same_line();
  if (mode_chip(rig.pose_mode, "Pose", "Move volumes to bend the mesh.")) rig.pose_mode = true;
  separator();
  if (mode_chip(rig.weights_view, "Weights", "Color the mesh by influence (the selected volume, or all volumes)"))
    rig.weights_view = !rig.weights_view;
  separator();
  // The preset is offered only while the owner's subtree has no volumes, so it cannot add a second
  // set on top of the first.
  if (!subtree_has_volume(s, *owner)) {
    // The click is stored and acted on after the tooltip call, which must directly follow the
    // button it describes.
    const bool preset = ui::button("Humanoid preset");
    ui::tooltip_on_hover("Add ~30 volumes fitted to this model");
    if (preset) rig_tools::add_humanoid_rig(s, *owner);
    ui::same_line();
  }
  menus::menu_opener(menus::MenuOpener{"+ Volume##rig_add_volume", {}, {}, "rig_add_volume"},
                     [&] { menus::rig_volume_shape_menu(s, *owner); });
  ui::same_line();
  ui::ButtonSpec mirror_spec;
  // Dereferencing s.selected below relies on this: a disabled button reports no click, and an
  // enabled one means the selection exists and is a volume.
  mirror_spec.enabled = is_rig_volume(s, s.selected);
  const bool mirror = ui::button("Mirror L\xE2\x86\x94R", mirror_spec);
  ui::tooltip_on_hover("Copy this L_/R_ volume's shape and pose to the other side");
  // A false result means no counterpart was found, and the status line tells the user why nothing
  // changed.
  if (mirror && !rigg::mirror_rig_volume(world, *owner, *s.selected))
    s.set_status("Mirroring needs a matching L_/R_ name on the other side");
  if (rig.pose_mode) {
    ui::same_line();
    const bool reset = ui::button("Reset pose");
    ui::tooltip_on_hover("Put every volume back at rest");
    if (reset) rigg::reset_rig_pose(world, *owner);
  }
  ui::same_line();
  if (mode_chip(rig.timeline_visible, "Animation", "Show the Animation timeline")) {
    rig.timeline_visible = !rig.timeline_visible;
    // Opening the timeline also switches to pose mode. Closing it leaves the mode as it is.
    if (rig.timeline_visible) rig.pose_mode = true;
  }
  ui::same_line();
  const bool done = ui::button("Done");
  ui::tooltip_on_hover("Leave Rig mode (" + shortcut_text(s.controls, Shortcut::rig) + ")");
  if (done) s.rig_mode = false;
}

}  // namespace zub::editor::viewport
