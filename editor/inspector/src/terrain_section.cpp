/*
 * Draws the terrain part of the inspector as three blocks for sculpting, shape and colours.
 * terrain_section calls the row helpers in screen order, and they write straight into the Terrain
 * and the TerrainExtras they are given. Nothing is returned, so a caller that must know whether
 * something changed has to compare for itself. The resolution text, the resolution list and the
 * gesture hint sit outside the anonymous namespace and can be used on their own.
 */
#include "zub/editor/inspector/terrain_section.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>

#include "rows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/terrain_tools/sculpt.hpp"
#include "zub/editor/terrain_tools/terrain_rows.hpp"
#include "zub/gamesys/terrain.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::terrain::Terrain;

// Real tools are numbered 0 to 3, so 255 can't be mistaken for one.
constexpr std::uint8_t no_tool = 255;

void caption(std::string_view text) { ui::label(text, {10, ui::role_colour(ui::Role::muted_text)}); }

std::array<float, 4> as_array(Vec4 v) { return {v.x, v.y, v.z, v.w}; }

// The widget edits a plain float array. The colour is written back only when the row reports an
// edit, so a frame without input leaves it untouched.
void colour_field(std::string_view name, Vec4& colour) {
  std::array<float, 4> c = as_array(colour);
  if (ui::colour_row(name, c)) colour = {c[0], c[1], c[2], c[3]};
}

// A drag field as wide as its share of the row.
bool row_drag(std::string_view id, float& value, const ui::ValueSpec& spec, float width) {
  // The floor matters in a narrow panel: with 4 pixels left a caller passes (4 - 8) / 2 = -2, and
  // ImGui reads a negative width as a distance from the right edge.
  ImGui::SetNextItemWidth(std::max(width, 30.0f));
  return ui::drag_value(id, value, spec);
}

// --- the terrain tools' rows ---

void sculpt_tool_row(std::uint8_t& tool) {
  // The position in this list is the value stored in tool, and marks follows the same order, so
  // both lists must be changed together.
  static constexpr std::string_view tools[] = {"Raise", "Lower", "Smooth", "Flatten"};
  static constexpr std::string_view marks[] = {"sculpt_raise", "sculpt_lower", "sculpt_smooth", "sculpt_flatten"};
  if (ui::choice_chip("Off##sculpt", tool == no_tool, true)) tool = no_tool;
  for (std::uint8_t i = 0; i < 4; ++i) {
    ui::same_line();
    if (ui::choice_chip(std::string(tools[i]) + "##sculpt", tool == i, true)) tool = i;
    ui::mark_last_item(marks[i]);
  }
}

void brush_row(float& radius, float& strength) {
  ui::hint_label("Brush");
  ui::same_line();
  // Two equal fields after 8 pixels are set aside for the gap: 208 available pixels give 100 each.
  const float w = (ImGui::GetContentRegionAvail().x - 8) / 2;
  row_drag("##brush_size", radius, {.speed = 0.05f, .range = span(0.25f, 200), .prefix = "size "}, w);
  ui::same_line();
  row_drag("##brush_strength", strength, {.speed = 0.01f, .range = span(0.01f, 1), .prefix = "strength "}, w);
}

void generator_rows(Terrain& copy, TerrainExtras& extras) {
  TerrainHillSettings& hills = extras.hills;
  // Shared by two buttons. The call needs a World reference even when extras has none, so an empty
  // static one stands in, and stitching is then switched off even for a tile in a group.
  auto regenerate = [&] {
    static const World none;
    terrain_tools::regenerate_terrain(copy, hills, extras.world ? *extras.world : none, extras.entity,
                                      extras.in_stitch_group && extras.world);
  };
  ui::hint_label("Generate");
  ui::same_line();
  const float w = (ImGui::GetContentRegionAvail().x - 8) / 2;
  ImGui::SetNextItemWidth(std::max(w, 30.0f));
  ui::drag_whole("##hill_seed", hills.seed, {.speed = 1.0f, .prefix = "seed "});
  ui::same_line();
  row_drag("##hill_height", hills.height, {.speed = 0.1f, .range = span(0, 500), .prefix = "height "}, w);
  indent_row(66);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  ui::slider_value("##hill_roughness", hills.roughness, {.range = span(0, 1), .decimals = 2, .suffix = " rough"});
  indent_row(66);
  if (ui::button("⛰ Generate hills")) regenerate();
  same_line_or_wrap(ui::button_size("🎲").x, 66);
  if (ui::button("🎲")) {
    // The seed has to change before regenerate runs, because the lambda reads hills by reference.
    // The seed field then shows the number the new hills were made from.
    hills.seed = terrain_tools::next_random_seed(hills.seed);
    regenerate();
  }
  ui::tooltip_on_hover("New random seed");
  same_line_or_wrap(ui::button_size("Flatten").x, 66);
  // Only the sample values change; their count still matches the resolution.
  if (ui::button("Flatten##terrain")) std::fill(copy.heights.begin(), copy.heights.end(), 0.0f);
}

void levels_row(Terrain& copy) {
  ui::hint_label("Levels");
  ui::same_line();
  const float w = (ImGui::GetContentRegionAvail().x - 8) / 2;
  row_drag("##sand_height", copy.sand_height, {.speed = 0.05f, .prefix = "sand < "}, w);
  ui::same_line();
  row_drag("##snow_height", copy.snow_height, {.speed = 0.05f, .prefix = "snow > "}, w);
}

void collider_row(Terrain& copy) {
  indent_row(66);
  ui::checkbox("Collider", copy.collide);
  ui::tooltip_on_hover("Physics objects stand on it");
}

// --- the section's own rows ---

void size_row(Terrain& copy, bool stitched) {
  // Must be paired with the EndDisabled below, which tests the same flag.
  if (stitched) ImGui::BeginDisabled();
  ui::hint_label("Size");
  ui::same_line();
  // The drop-down keeps room for "257 × 257"; the size field takes the rest.
  const float combo =
      ui::text_size("257 × 257", {}).x + ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().FramePadding.x;
  // With 300 pixels available, a 90 pixel drop-down and a spacing of 8, the size field gets 300 -
  // 90 - 4 - 8 = 198.
  const float w = ImGui::GetContentRegionAvail().x - combo - 4 - ImGui::GetStyle().ItemSpacing.x;
  row_drag("##terrain_size", copy.size, {.speed = 0.25f, .range = span(1, 4096), .suffix = " u"}, w);
  ui::mark_last_item("terrain_size");
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 30.0f));
  // The list edits a local value, so copy.resolution still holds the old one when the two are
  // compared. Assigning it directly would leave heights with the wrong number of samples;
  // terrain_set_resolution makes the change instead.
  std::uint32_t chosen = copy.resolution;
  const bool open = logged_combo("##terrain_resolution", terrain_resolution_text(copy.resolution));
  // Marked before the list is drawn, while the drop-down itself is still the last item.
  ui::mark_last_item("terrain_resolution");
  if (open) {
    terrain_resolution_list(chosen);
    ImGui::EndCombo();
  }
  if (chosen != copy.resolution) gamesys::terrain::terrain_set_resolution(copy, chosen);
  if (stitched) {
    ImGui::EndDisabled();
    ui::label("Stitched tiles share size and resolution.", {11, ui::role_colour(ui::Role::muted_text)});
  }
}

// Left also covers a value that has no case of its own.
std::string_view button_name(GestureButton b) {
  switch (b) {
    case GestureButton::middle: return "Middle";
    case GestureButton::right: return "Right";
    default: return "Left";
  }
}

std::string_view modifier_name(GestureModifier m) {
  switch (m) {
    case GestureModifier::shift: return "Shift";
    case GestureModifier::command: return "Ctrl";
    case GestureModifier::alt: return "Alt";
    default: return "Off";
  }
}

}  // namespace

// The one argument is used twice: 129 gives "129 × 129".
std::string terrain_resolution_text(std::uint32_t resolution) { return fmt::format("{0} × {0}", resolution); }

// A resolution outside the list, such as 100, highlights no entry and stays until an entry is
// clicked.
void terrain_resolution_list(std::uint32_t& resolution) {
  for (std::uint32_t size : {33u, 65u, 129u, 257u})
    if (ui::selectable(terrain_resolution_text(size), size == resolution)) resolution = size;
}

// With the left button and shift this reads "Left-drag to sculpt · Shift reverses the brush".
std::string sculpt_gesture_hint(const Controls& controls) {
  return fmt::format("{}-drag to sculpt · {} reverses the brush", button_name(controls.gestures.sculpt),
                     modifier_name(controls.gestures.reverse_sculpt));
}

void terrain_section(Terrain& copy, TerrainExtras& extras) {
  ImGui::PushID("terrain_body");
  ui::vspace(2);
  caption("SCULPT");
  sculpt_tool_row(extras.tool);
  brush_row(extras.brush_radius, extras.brush_strength);
  // The tool row has already run, so picking a tool brings up the hint in the same frame. Without
  // controls the default bindings are described.
  if (extras.tool != no_tool)
    ui::label(sculpt_gesture_hint(extras.controls ? *extras.controls : Controls{}),
              {11, ui::role_colour(ui::Role::accent)});
  ui::vspace(4);
  caption("SHAPE");
  size_row(copy, extras.in_stitch_group);
  generator_rows(copy, extras);
  ui::vspace(4);
  caption("COLORS");
  colour_field("Sand", copy.sand);
  colour_field("Grass", copy.grass);
  colour_field("Rock", copy.rock);
  colour_field("Snow", copy.snow);
  levels_row(copy);
  collider_row(copy);
  ui::vspace(4);
  ImGui::PopID();
}

}  // namespace zub::editor::inspector
