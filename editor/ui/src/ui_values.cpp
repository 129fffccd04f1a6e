/*
 * Keeps small pieces of editor UI state in the UiContext memory, under ImGui IDs made from a name
 * or field ID and, where needed, an entity or panel. The functions for one value share its ID
 * recipe and stored type, so both must change together. Reads of a missing entry give a default or
 * an empty optional. The last function stands apart and moves an ImGui window.
 */
#include "zub/editor/ui/ui_values.hpp"

#include <imgui_internal.h>

namespace zub::editor::ui {
namespace {

ImGuiID rename_focus_id(ecs::Entity e) { return make_id("rename_focus_given", e); }
ImGuiID terrain_id(ecs::Entity e) { return make_id("terrain_hill_settings", e); }
ImGuiID scroll_delay_id(std::string_view panel) { return make_id("scroll_bar_delay", panel); }
ImGuiID logo_id() { return make_id("logo_texture", std::string_view{}); }

}  // namespace

bool read_rename_focus_given(const UiContext& ui, ecs::Entity entity) {
  return ui.memory.read<bool>(rename_focus_id(entity)).value_or(false);
}
void store_rename_focus_given(UiContext& ui, ecs::Entity entity) { ui.memory.store(rename_focus_id(entity), true); }
void remove_rename_focus_given(UiContext& ui, ecs::Entity entity) { ui.memory.remove<bool>(rename_focus_id(entity)); }

// An empty optional means no edit is stored, which callers can tell apart from an edit whose text
// was cleared to nothing.
std::optional<std::string> read_tags_edit_text(const UiContext& ui, ImGuiID field, ecs::Entity entity) {
  return ui.memory.read<std::string>(make_id(field, entity));
}
void store_tags_edit_text(UiContext& ui, ImGuiID field, ecs::Entity entity, std::string text) {
  ui.memory.store(make_id(field, entity), std::move(text));
}
void remove_tags_edit_text(UiContext& ui, ImGuiID field, ecs::Entity entity) {
  ui.memory.remove<std::string>(make_id(field, entity));
}

ImGuiID pose_name_text_id() { return make_id("pose_name_text", std::string_view{}); }
// Here a missing entry and a stored empty name look the same to the caller.
std::string read_pose_name_text(const UiContext& ui) {
  return ui.memory.read<std::string>(pose_name_text_id()).value_or(std::string{});
}

TerrainHillSettings read_terrain_hill_settings(const UiContext& ui, ecs::Entity terrain) {
  return ui.memory.read<TerrainHillSettings>(terrain_id(terrain)).value_or(TerrainHillSettings{});
}
void store_terrain_hill_settings(UiContext& ui, ecs::Entity terrain, const TerrainHillSettings& settings) {
  ui.memory.store(terrain_id(terrain), settings);
}

ScrollBarDelay read_scroll_bar_delay(const UiContext& ui, std::string_view panel) {
  return ui.memory.read<ScrollBarDelay>(scroll_delay_id(panel)).value_or(ScrollBarDelay{});
}
void store_scroll_bar_delay(UiContext& ui, std::string_view panel, const ScrollBarDelay& delay) {
  ui.memory.store(scroll_delay_id(panel), delay);
}

std::optional<SharedTexture> read_logo_texture(const UiContext& ui) { return ui.memory.read<SharedTexture>(logo_id()); }
void store_logo_texture(UiContext& ui, SharedTexture texture) { ui.memory.store(logo_id(), std::move(texture)); }

// The offset is added to the current position, so each call moves the window further: two calls
// with {5, 0} shift it by 10. Without an ImGui context or a window of that ID nothing happens.
void nudge_window_area(ImGuiID area, Vec2 offset) {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiWindow* window = ImGui::FindWindowByID(area);
  if (!window) return;
  ImGui::SetWindowPos(window, ImVec2(window->Pos.x + offset.x, window->Pos.y + offset.y), ImGuiCond_Always);
}

}  // namespace zub::editor::ui
