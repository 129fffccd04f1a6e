/*
 * Draws the inspector sections for a Rig and for a single RigVolume, then carries out what the
 * user asked for. Each section copies the component out of the world, lets the rows edit the copy
 * and raise request flags in a state struct, and touches the world only once drawing is over.
 * Removal comes first and ends the call; otherwise a changed copy is stored, and then the requests
 * run. That order matters because the requests work on the world and a later store would overwrite
 * their changes to the component. The pose name being typed is kept in the UI memory between
 * frames.
 */
#include "zub/editor/inspector/rig_section.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "rows.hpp"
#include "zub/editor/inspector/component_menu.hpp"
#include "zub/editor/inspector/same_component.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/memory.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys::rig;

// One row: as wide as the panel, as tall as an interactive row, items centred on it.
template <class Content>
void rig_row(Content&& content) {
  ImGui::AlignTextToFramePadding();
  content();
}

// The caption cell is 86 points wide. Rows that may wrap pass the same 86 to same_line_or_wrap, so
// a wrapped item starts under the first value rather than under the caption.
void row_caption(std::string_view caption) {
  ui::label_in_cell(caption, {12, ui::role_colour(ui::Role::caption)}, {86, 22});
  ui::same_line();
}

// --- the rig tools' rows, drawn here until the tools draw their own ---

void rig_volumes_row(RigSectionState& s) {
  row_caption("Volumes");
  ui::label(std::to_string(s.volume_count), {13, ui::role_colour(ui::Role::scene_text)});
  // rig_section hides this button while rig mode is already on.
  if (!s.hide_edit_button) {
    same_line_or_wrap(ui::button_size("Edit in Rig mode (9)").x, 86);
    // Only a request: rig_section enters the mode after the edited rig has been stored.
    if (ui::button("Edit in Rig mode (9)")) s.edit_in_rig_mode = true;
  }
  // The preset is offered only to a rig that has no volumes yet.
  if (s.volume_count == 0) {
    same_line_or_wrap(ui::button_size("Humanoid preset").x, 86);
    if (ui::button("Humanoid preset")) s.humanoid_preset = true;
  }
}

void rig_deform_row(Rig& rig) {
  // The empty caption keeps the checkboxes in the value column.
  row_caption("");
  ui::checkbox("Deform mesh", rig.enabled);
  same_line_or_wrap(checkbox_width("Preserve volume"), 86);
  ui::checkbox("Preserve volume", rig.preserve_volume);
  ui::tooltip_on_hover("Smoother bends and twists (dual-quaternion blending)");
}

void rig_start_clip_row(RigSectionState& s) {
  row_caption("Play on start");
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 60.0f));
  const bool open = logged_combo("##rig_start_clip", s.rig.autoplay.empty() ? "None" : s.rig.autoplay);
  // Placed before the entries are drawn, so that the mark goes to the drop-down and not to
  // something in its list.
  ui::mark_last_item("rig_start_clip");
  // ImGui wants EndCombo only when the combo did open, so both calls stay inside this test.
  if (open) {
    start_clip_entries(s.rig.autoplay, s.rig.clips, s.start_clip_changed);
    ImGui::EndCombo();
  }
}

void pose_row(RigSectionState& s, std::size_t index) {
  // Each pose row has a button with the text "Apply"; the index in the id stack tells them apart,
  // even when two poses share a name.
  ImGui::PushID(static_cast<int>(index));
  ui::label(s.rig.poses[index].name);
  ui::same_line();
  // Records the index only. Applying the pose here would change the world while the section is
  // still drawing from its copy.
  if (ui::button("Apply")) s.apply_pose = index;
  ImGui::PopID();
}

void save_pose_row(RigSectionState& s) {
  // Holds back 90 points for the button, but the field never gets narrower than 60.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 90, 60.0f));
  ui::text_input_with_hint("##pose_name", "Pose name", s.pose_name);
  ui::mark_last_item("rig_pose_name");
  ui::same_line();
  // A name of nothing but white space can't be saved. rig_section tests the trimmed name again
  // before saving.
  ImGui::BeginDisabled(trim_white_space(s.pose_name).empty());
  if (ui::button("Save pose")) s.save_pose = true;
  ImGui::EndDisabled();
}

// The lines under "CONNECTED TO": the parent (a Follow choice while rigging), the
// child volumes and the links, then the buttons.
void rig_volume_connections(RigVolumeSectionState& s) {
  // Without a world there is nothing to look connections up in, so the whole block, buttons
  // included, is left out.
  if (!s.world) return;
  const World& world = *s.world;
  const ui::TextSpec line{12, ui::role_colour(ui::Role::caption)};
  ui::vspace(4);
  ui::label("CONNECTED TO", {10.5f, ui::role_colour(ui::Role::muted_text)});
  // The parent need not be a volume, so it is tested before it is shown as a connection.
  std::optional<Entity> parent = scene::world_get_parent(world, s.entity);
  const bool parent_is_volume = parent && world.has<RigVolume>(*parent);
  if (s.show_follow && s.owner) {
    row_caption("Follow");
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 60.0f));
    // A parent that isn't a volume shows as "None", which matches the drop-down: picking "None"
    // there asks for the rig root as parent.
    const std::optional<Entity> current = parent_is_volume ? parent : std::nullopt;
    if (logged_combo("##rig_follow", current ? entity_display_name(world, *current) : "None")) {
      // The volume's own subtree can't be followed, as hanging a volume under one of its
      // descendants would close a loop in the hierarchy.
      const std::vector<Entity> excluded = scene::collect_subtree(world, s.entity);
      follow_target_entries(current, s.follow, *s.owner, excluded, world);
      ImGui::EndCombo();
    }
  } else if (parent_is_volume) {
    ui::label(fmt::format("↑ {} (fixed length)", entity_display_name(world, *parent)), line);
  }
  // Children without a RigVolume are skipped. Links are names kept in the volume itself and are
  // shown without looking them up.
  if (auto children = world.get<scene::Children>(s.entity))
    for (Entity child : children->entities)
      if (world.has<RigVolume>(child)) ui::label(fmt::format("↓ {}", entity_display_name(world, child)), line);
  for (const std::string& link : s.volume.links) ui::label(fmt::format("↔ {}", link), line);
  ui::vspace(4);
  // Mirroring and entering rig mode are requests too; rig_volume_section carries them out after
  // the edits are stored.
  if (ui::button("Mirror L↔R")) s.mirror = true;
  if (!s.rig_mode) {
    ui::same_line();
    if (ui::button("Rig mode (9)")) s.enter_rig_mode = true;
  }
}

// The shown text of a value field or slider, logged so tests can find the widget.
void log_value_face(const ui::ValueSpec& spec, float value) {
  // snprintf cuts anything longer than 63 characters instead of running past the buffer.
  char text[64];
  std::snprintf(text, sizeof text, ui::value_format(spec).c_str(), static_cast<double>(value));
  // Takes the rectangle of the last item, so the call must directly follow the widget it
  // describes.
  ui::log_drawn_text({text, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
}

// A drag field filling the rest of the row.
bool rig_drag(std::string_view id, float& value, const ui::ValueSpec& spec, float width) {
  // ImGui reads a zero width as the default and a negative one as a distance from the right edge,
  // hence the floor of 1.
  ImGui::SetNextItemWidth(std::max(width, 1.0f));
  const bool changed = ui::drag_value(id, value, spec);
  // Logged after the drag, so the text has this frame's edit in it.
  log_value_face(spec, value);
  return changed;
}

// An 11-point label of the drawing, logged like a label.
void schematic_label(ImDrawList& dl, ImVec2 at, std::string_view text, ImU32 colour) {
  const ui::TextSpec spec{11, colour};
  ImFont* font = ui::font_for(spec);
  const ImVec2 size = ui::text_size(text, spec);
  // The given y is the middle of the text: a label 14 points tall placed at y = 100 starts at 93.
  const ImVec2 pos{at.x, at.y - size.y / 2};
  dl.AddText(font, 11, pos, colour, text.data(), text.data() + text.size());
  ui::log_drawn_text({std::string(text), ui::DrawnKind::label, 11, colour, {{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}}});
}

// The shape's drawing: a frame across the row, the shape left of its centre with the
// lines and names of the values below it.
void rig_volume_schematic(const RigShape& shape) {
  // Only the kind of shape picks the drawing. The sizes are fixed and don't follow the volume's
  // real measurements.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Read before the Dummy, which moves the cursor past the drawing.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + width, min.y + 96};
  // Draw list calls take no room in the layout, so this reserves the 96 points they paint over.
  ImGui::Dummy({width, 96});
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const bool light = ui::light_theme();
  dl.AddRectFilled(min, max, light ? IM_COL32(247, 246, 250, 255) : IM_COL32(37, 36, 43, 255), 10);
  const ImU32 fill = IM_COL32(10, 37, 32, 40);  // teal, premultiplied
  const ImU32 line = IM_COL32(64, 235, 204, 255);
  const ImU32 text = ui::role_colour(ui::Role::caption);
  // Moved 24 points left of the middle to leave room for the labels on the right: in a frame 300
  // wide the centre is at 126.
  const ImVec2 c{(min.x + max.x) / 2 - 24, (min.y + max.y) / 2};
  if (std::holds_alternative<RigSphere>(shape)) {
    dl.AddCircleFilled(c, 30, fill);
    dl.AddCircle(c, 30, line, 0, 1.5f);
    dl.AddLine(c, {c.x + 30, c.y}, line, 1.5f);
    schematic_label(dl, {c.x + 40, c.y}, "Radius", text);
  } else if (std::holds_alternative<RigCapsule>(shape)) {
    // A box 36 wide and 78 tall with corners of radius 18 has half circles for ends. The cap
    // centres lie 18 inside each end, at 39 - 18 = 21 from the middle, which is where the length
    // line stops.
    const ImVec2 a{c.x - 18, c.y - 39}, b{c.x + 18, c.y + 39};
    dl.AddRectFilled(a, b, fill, 18);
    dl.AddRect(a, b, line, 18, 0, 1.5f);
    // The length runs between the centres of the two caps, the radius across one.
    dl.AddLine({c.x, c.y - 21}, {c.x, c.y + 21}, line, 1.5f);
    dl.AddLine({c.x, c.y - 21}, {c.x + 18, c.y - 21}, line, 1.5f);
    schematic_label(dl, {c.x + 28, c.y + 8}, "Length", text);
    schematic_label(dl, {c.x + 28, c.y - 21}, "Radius", text);
  } else {
    const ImVec2 a{c.x - 30, c.y - 25}, b{c.x + 30, c.y + 25};
    dl.AddRectFilled(a, b, fill, 4);
    dl.AddRect(a, b, line, 4, 0, 1.5f);
    schematic_label(dl, {c.x + 40, c.y}, "Size X · Y · Z", text);
  }
}

void rig_volume_shape_fields(RigVolumeSectionState& s) {
  // Looked up by the index of the alternative that RigShape holds, so the order must match the
  // variant. The cap at 2 also keeps the huge index of a valueless variant inside the array.
  static constexpr std::string_view kinds[] = {"Sphere", "Capsule", "Box"};
  RigVolume& v = s.volume;
  const std::string_view current = kinds[std::min<std::size_t>(v.shape.index(), 2)];
  rig_row([&] {
    row_caption("Shape");
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 60.0f));
    if (logged_combo("##rig_volume_shape", current)) {
      // May replace the shape with another kind. The drawing and the fields below look at the
      // variant again, so they show the new kind in the same frame.
      rig_volume_shape_choices(v.shape, current, s.changed);
      ImGui::EndCombo();
    }
  });
  rig_volume_schematic(v.shape);
  // A radius can't be dragged down to zero. A length can, which brings the two cap centres
  // together and leaves a sphere.
  const ui::ValueSpec radius{.speed = 0.005f, .range = span(0.005f, 100), .suffix = " m"};
  const ui::ValueSpec length{.speed = 0.01f, .range = span(0, 100), .suffix = " m"};
  auto row = [&](std::string_view caption, std::string_view id, float& value, const ui::ValueSpec& spec) {
    rig_row([&] {
      row_caption(caption);
      // With |= the drag field is drawn even when changed is already true; || would skip it.
      s.changed |= rig_drag(id, value, spec, ImGui::GetContentRegionAvail().x - 4);
    });
  };
  // A variant holds one alternative at a time, so just one of these three tests adds rows.
  if (auto* sphere = std::get_if<RigSphere>(&v.shape)) row("Radius", "##rig_radius", sphere->radius, radius);
  if (auto* capsule = std::get_if<RigCapsule>(&v.shape)) {
    row("Radius", "##rig_radius", capsule->radius, radius);
    row("Length", "##rig_length", capsule->length, length);
  }
  if (auto* box = std::get_if<RigBox>(&v.shape)) {
    rig_row([&] {
      static constexpr std::string_view prefixes[] = {"X ", "Y ", "Z "};
      row_caption("Size");
      const float spacing = ImGui::GetStyle().ItemSpacing.x;
      // Three fields share what is left after the margin and two gaps: 200 points with a spacing
      // of 8 give (200 - 4 - 16) / 3 = 60 each.
      const float w = std::max((ImGui::GetContentRegionAvail().x - 4 - 2 * spacing) / 3, 30.0f);
      for (int axis = 0; axis < 3; ++axis) {
        if (axis > 0) ui::same_line();
        // The axis number gives each field its own id, from "##rig_box_size0" to
        // "##rig_box_size2".
        s.changed |= rig_drag("##rig_box_size" + std::to_string(axis), box->size[axis],
                              {.speed = 0.01f, .prefix = prefixes[axis]}, w);
      }
    });
  }
  rig_row([&] {
    row_caption("Influence");
    s.changed |= rig_slider(v.influence, "", {}, "##rig_influence");
  });
  rig_row([&] {
    row_caption("Falloff");
    s.changed |= rig_slider(v.falloff, " m", "How far past its surface the volume still pulls the mesh", "##rig_falloff");
  });
}

}  // namespace

// A slider from 0 to 1 that returns true only when the value really changes. It edits a local
// copy, so a stored 1.5 survives being drawn and is brought into range only once the user moves
// the slider.
bool rig_slider(float& value, std::string_view suffix, std::string_view hover, std::string_view id) {
  const ui::ValueSpec spec{.range = span(0, 1), .suffix = suffix};
  float edited = value;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 60.0f));
  // ImGui needs a terminated string, which a string_view doesn't promise.
  const std::string label(id);
  // Only the hand's edit is clamped: a stored value is shown as it is.
  const bool moved = ImGui::SliderFloat(label.c_str(), &edited, 0.0f, 1.0f, ui::value_format(spec).c_str(),
                                        ImGuiSliderFlags_AlwaysClamp);
  // Logs the value from before this frame's edit, which is stored further down.
  log_value_face(spec, value);
  if (!hover.empty()) ui::tooltip_on_hover(hover);
  if (!moved || edited == value) return false;
  value = edited;
  return true;
}

// Fills a drop-down that the caller has opened and will close. The clip is kept by name, with an
// empty string for "None". changed is set but never cleared here, so a caller can gather several
// edits in one flag.
void start_clip_entries(std::string& start_clip, std::span<const RigClip> clips, bool& changed) {
  // Picking the entry that is already chosen changes nothing, here and for the clips below.
  if (ui::selectable("None##start_clip", start_clip.empty()) && !start_clip.empty()) {
    start_clip.clear();
    changed = true;
  }
  for (std::size_t i = 0; i < clips.size(); ++i) {
    // The index keeps clips with equal names apart for ImGui.
    ImGui::PushID(static_cast<int>(i));
    if (ui::selectable(clips[i].name + "##clip", start_clip == clips[i].name) && start_clip != clips[i].name) {
      start_clip = clips[i].name;
      changed = true;
    }
    ImGui::PopID();
  }
}

// The rig's volumes in the order rig_volume_entities gives them, less the excluded ones. An empty
// result is normal and leaves the drop-down with only "None".
std::vector<Entity> follow_target_candidates(const World& world, Entity rig_root, std::span<const Entity> excluded) {
  std::vector<Entity> out;
  for (Entity e : rigg::rig_volume_entities(world, rig_root))
    if (std::find(excluded.begin(), excluded.end(), e) == excluded.end()) out.push_back(e);
  return out;
}

void follow_target_entries(std::optional<Entity> current, std::optional<Entity>& requested, Entity rig_root,
                           std::span<const Entity> excluded, const World& world) {
  // Following nothing still needs a parent inside the rig, so "None" requests the rig root.
  // requested stays untouched unless a different entry is picked.
  if (ui::selectable("None##follow", !current) && current) requested = rig_root;
  const std::vector<Entity> candidates = follow_target_candidates(world, rig_root, excluded);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // An empty optional equals no candidate, so nothing is highlighted when there is no current
    // target.
    const bool is_current = current == candidates[i];
    if (ui::selectable_text("follow_target", entity_display_name(world, candidates[i]), is_current) && !is_current)
      requested = candidates[i];
    ImGui::PopID();
  }
}

void rig_section_body(RigSectionState& s) {
  rig_row([&] { rig_volumes_row(s); });
  rig_row([&] { rig_deform_row(s.rig); });
  rig_row([&] { rig_start_clip_row(s); });
  ui::vspace(4);
  ui::label("POSES", {10.5f, ui::role_colour(ui::Role::muted_text)});
  for (std::size_t i = 0; i < s.rig.poses.size(); ++i) rig_row([&] { pose_row(s, i); });
  rig_row([&] { save_pose_row(s); });
}

// Draws the section and applies its outcome. Without a Rig on the owner it returns at once and
// leaves keep as the caller set it.
void rig_section(EditorState& state, Entity owner, bool& disabled, bool& keep) {
  World& world = state.world();
  std::optional<Rig> found;
  // Taken by value, so nothing points into the world while the section draws. It also serves as
  // the reference for spotting edits afterwards.
  if (auto r = world.get<Rig>(owner)) found = *r;
  if (!found) return;
  Rig copy = *found;
  ui::UiContext* ctx = ui::current_ui();
  // The id includes the owner, so each entity has its own half-typed pose name. Without a UI
  // context the field starts empty on every draw.
  const ImGuiID name_id = ui::make_id("rig_pose_name", owner);
  std::string pose_name = ctx ? ctx->memory.read<std::string>(name_id).value_or(std::string()) : std::string();
  RigSectionState s{copy, pose_name};
  s.volume_count = rigg::rig_volume_entities(world, owner).size();
  s.hide_edit_button = state.rig_mode;
  keep = ui::component_section("rig", "Rig", "✦", true, true, &disabled, [&] { rig_section_body(s); });
  // Stored before the removal check, so the typed name is kept either way.
  if (ctx) ctx->memory.store(name_id, pose_name);
  // Removing the rig drops this frame's edits and requests, since both concern a component that is
  // gone.
  if (!keep) {
    world.remove<Rig>(owner);
    return;
  }
  // The world is opened for writing only when a row changed something.
  if (!(copy == *found))
    if (auto stored = world.get_mut<Rig>(owner)) *stored = copy;
  if (s.edit_in_rig_mode) rig_tools::enter_rig_mode(state);
  if (s.humanoid_preset) rig_tools::add_humanoid_rig(state, owner);
  // The index is checked against the copy before it is used to find the pose's name.
  if (s.apply_pose && *s.apply_pose < copy.poses.size())
    rigg::apply_rig_pose(world, owner, copy.poses[*s.apply_pose].name);
  // The name stays in the field for the next pose.
  if (const std::string name(trim_white_space(pose_name)); s.save_pose && !name.empty()) {
    // Saved under the trimmed name, while the field keeps the text as typed.
    rigg::save_rig_pose(world, owner, name);
    state.set_status_owned(fmt::format("Saved pose {}", name));
  }
}

void rig_volume_section_body(RigVolumeSectionState& section) {
  rig_volume_shape_fields(section);
  rig_volume_connections(section);
}

// The counterpart of rig_section for one volume. hide_follow lets the caller suppress the Follow
// drop-down even in rig mode.
void rig_volume_section(EditorState& state, Entity volume, bool hide_follow) {
  World& world = state.world();
  std::optional<RigVolume> found;
  if (auto v = world.get<RigVolume>(volume)) found = *v;
  if (!found) return;
  RigVolume copy = *found;
  RigVolumeSectionState s{copy};
  s.world = &world;
  s.entity = volume;
  // May be empty. Follow and Mirror need an owner and do nothing without one.
  s.owner = rig_tools::selected_rig_owner(state);
  s.rig_mode = state.rig_mode;
  s.show_follow = state.rig_mode && s.owner && !hide_follow;
  const bool keep =
      ui::component_section("rig_volume", "Rig volume", "◇", true, true, nullptr, [&] { rig_volume_section_body(s); });
  if (!keep) {
    // The volume goes with the volumes under it; the model stays selected.
    scene::despawn_recursive(world, volume);
    // The owner was looked up before drawing, while the volume still existed. If none was found,
    // this clears the selection.
    state.selected = s.owner;
    return;
  }
  if (!same_value(copy, *found))
    if (auto stored = world.get_mut<RigVolume>(volume)) *stored = copy;
  // The move comes before the rest is bound, so that binding sees the volume under its new parent.
  if (s.follow && s.owner) {
    state.move_entity(volume, *s.follow, scene::append_position);
    rigg::bind_rig_rest(world, *s.owner);
  }
  // The mirror call runs only when asked for and when there is an owner; the message appears only
  // if that call returns false.
  if (s.mirror && s.owner && !rigg::mirror_rig_volume(world, *s.owner, volume))
    state.set_status("Mirroring needs a matching L_/R_ name on the other side");
  if (s.enter_rig_mode) rig_tools::enter_rig_mode(state);
}

}  // namespace zub::editor::inspector
