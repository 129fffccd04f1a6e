#pragma once
// The values the editor keeps in UI memory, one accessor per value and direction,
// each with its own id rule, and the window nudge that moves a window area.
//
//   TerrainHillSettings hills = read_terrain_hill_settings(ui, terrain);
//   if (ImGui::InputScalar("Seed", ImGuiDataType_U32, &hills.seed)) ...
//   store_terrain_hill_settings(ui, terrain, hills);

#include <imgui.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zub/editor/ui/context.hpp"

namespace zub::editor::ui {

struct TerrainHillSettings {
  std::uint32_t seed = 1;
  float height = 6.0f;
  float roughness = 0.5f;
  friend bool operator==(const TerrainHillSettings&, const TerrainHillSettings&) = default;
};

struct ScrollBarDelay {
  std::optional<double> hover_start;  // ImGui clock seconds
  double last_scroll = -std::numeric_limits<double>::infinity();
  friend bool operator==(const ScrollBarDelay&, const ScrollBarDelay&) = default;
};

// A texture uploaded to the window's painter; the texture lives while any copy does.
struct SharedTexture {
  ImTextureID id = nullptr;
  std::shared_ptr<void> keep_alive;
};

bool read_rename_focus_given(const UiContext& ui, ecs::Entity entity);
void store_rename_focus_given(UiContext& ui, ecs::Entity entity);
void remove_rename_focus_given(UiContext& ui, ecs::Entity entity);

std::optional<std::string> read_tags_edit_text(const UiContext& ui, ImGuiID field, ecs::Entity entity);
void store_tags_edit_text(UiContext& ui, ImGuiID field, ecs::Entity entity, std::string text);
void remove_tags_edit_text(UiContext& ui, ImGuiID field, ecs::Entity entity);

ImGuiID pose_name_text_id();
std::string read_pose_name_text(const UiContext& ui);

TerrainHillSettings read_terrain_hill_settings(const UiContext& ui, ecs::Entity terrain);
void store_terrain_hill_settings(UiContext& ui, ecs::Entity terrain, const TerrainHillSettings& settings);

ScrollBarDelay read_scroll_bar_delay(const UiContext& ui, std::string_view panel);
void store_scroll_bar_delay(UiContext& ui, std::string_view panel, const ScrollBarDelay& delay);

std::optional<SharedTexture> read_logo_texture(const UiContext& ui);
void store_logo_texture(UiContext& ui, SharedTexture texture);

// Moves a window area that has been shown before by the offset in points; else nothing.
void nudge_window_area(ImGuiID area, Vec2 offset);

}  // namespace zub::editor::ui
