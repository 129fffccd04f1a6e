#include "zub/editor/terrain_tools/terrain_rows.hpp"

#include <imgui.h>

#include <algorithm>
#include <fmt/format.h>
#include <string>

#include "zub/editor/stitched_terrain.hpp"
#include "zub/editor/terrain_tools/sculpt.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/gamesys/terrain.hpp"

namespace zub::editor::terrain_tools {
namespace {

constexpr float kIndent = 66.0f;

void small_heading(const char* text) {
  ui::set_window_text_points(10);
  ImGui::TextDisabled("%s", text);
  ui::set_window_text_points(0);
}

std::string_view button_name(GestureButton b) {
  switch (b) {
    case GestureButton::left: return "Left";
    case GestureButton::middle: return "Middle";
    case GestureButton::right: return "Right";
  }
  return "Left";
}

std::string_view modifier_name(GestureModifier m) {
  switch (m) {
    case GestureModifier::none: return "Off";
    case GestureModifier::shift: return "Shift";
    case GestureModifier::command: return "Ctrl";
    case GestureModifier::alt: return "Alt";
  }
  return "Off";
}

}  // namespace

std::string sculpt_hint(const Gestures& gestures) {
  return fmt::format("{}-drag to sculpt · {} reverses the brush", button_name(gestures.sculpt),
                     modifier_name(gestures.reverse_sculpt));
}

void sculpt_rows(std::uint8_t& tool, float& brush_size, float& brush_strength, const Gestures& gestures,
                 bool light_theme) {
  small_heading("SCULPT");
  struct Choice {
    const char* label;
    std::uint8_t value;
    const char* mark;
  };
  constexpr Choice choices[] = {{"Off", sculpt_off, nullptr},
                                {"Raise", 0, "sculpt_raise"},
                                {"Lower", 1, "sculpt_lower"},
                                {"Smooth", 2, "sculpt_smooth"},
                                {"Flatten", 3, "sculpt_flatten"}};
  for (const Choice& c : choices) {
    if (c.value != sculpt_off) ImGui::SameLine();
    const bool selected = tool == c.value;
    const ImVec2 size(ImGui::CalcTextSize(c.label).x + 12, 0);
    if (ImGui::Selectable(c.label, selected, ImGuiSelectableFlags_None, size)) tool = c.value;
    if (c.mark)
      if (ui::UiContext* ui = ui::current_ui())
        ui::record_ui_mark(*ui, c.mark,
                           {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                            {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  }
  ui::hint_label("Brush");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x * 0.5f - 4));
  ui::drag_value("##brush_size", brush_size, {.speed = 0.05f, .range = std::array{0.25f, 200.0f}, .prefix = "size "});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ui::drag_value("##brush_strength", brush_strength,
                 {.speed = 0.01f, .range = std::array{0.01f, 1.0f}, .prefix = "strength "});
  if (tool != sculpt_off) {
    ui::set_window_text_points(11);
    const ImVec4 colour = light_theme ? ImVec4(118 / 255.0f, 81 / 255.0f, 213 / 255.0f, 1)
                                      : ImVec4(152 / 255.0f, 117 / 255.0f, 245 / 255.0f, 1);
    ImGui::TextColored(colour, "%s", sculpt_hint(gestures).c_str());
    ui::set_window_text_points(0);
  }
}

void regenerate_terrain(gamesys::terrain::Terrain& copy, const TerrainGenSettings& settings, const ecs::World& world,
                        ecs::Entity entity, bool stitched) {
  if (stitched) {
    regenerate_stitched_tile(world, entity, copy, settings.seed, settings.height, settings.roughness);
    return;
  }
  gamesys::terrain::terrain_generate(copy, settings.seed, settings.height, settings.roughness, 0, 0);
}

void generate_rows(gamesys::terrain::Terrain& copy, TerrainGenSettings& settings, const ecs::World& world,
                   ecs::Entity entity, bool stitched) {
  ui::hint_label("Generate");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x * 0.5f - 4));
  ui::drag_whole("##terrain_seed", settings.seed, {.speed = 1.0f, .prefix = "seed "});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ui::drag_value("##terrain_height", settings.height, {.speed = 0.1f, .range = std::array{0.0f, 500.0f}, .prefix = "height "});
  ImGui::Indent(kIndent);
  ImGui::SetNextItemWidth(-1);
  ui::slider_value("##terrain_roughness", settings.roughness, {.range = std::array{0.0f, 1.0f}, .suffix = " rough"});
  if (ImGui::Button("⛰ Generate hills")) regenerate_terrain(copy, settings, world, entity, stitched);
  ImGui::SameLine();
  if (ImGui::Button("🎲")) {
    settings.seed = next_random_seed(settings.seed);
    regenerate_terrain(copy, settings, world, entity, stitched);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("New random seed");
  ImGui::SameLine();
  if (ImGui::Button("Flatten")) std::fill(copy.heights.begin(), copy.heights.end(), 0.0f);
  ImGui::Unindent(kIndent);
}

void level_rows(gamesys::terrain::Terrain& copy) {
  ui::hint_label("Levels");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x * 0.5f - 4));
  ui::drag_value("##sand_height", copy.sand_height, {.speed = 0.05f, .prefix = "sand < "});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ui::drag_value("##snow_height", copy.snow_height, {.speed = 0.05f, .prefix = "snow > "});
  ImGui::Indent(kIndent);
  ImGui::Checkbox("Collider", &copy.collide);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Physics objects stand on it");
  ImGui::Unindent(kIndent);
}

}  // namespace zub::editor::terrain_tools
