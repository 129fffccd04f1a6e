#pragma once
// The twelve tool windows that open in native windows of their own, in table
// order (the order of the open list and of creation).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/editor/editor_ui.hpp"

namespace zub::editor {

enum class ToolWindowKind : std::uint8_t {
  new_asset, rename_asset, delete_asset, project_settings, torvel_manager, hook_manager,
  torvel_settings, store_publishing, export_window, steam_export, new_project_wizard, shortcut_help,
};
inline constexpr std::size_t tool_window_kind_count = 12;

struct ToolWindowInfo {
  std::string_view title;
  std::uint32_t width, height;          // inner size, logical pixels
  std::uint32_t min_width, min_height;
};
const ToolWindowInfo& tool_window_info(ToolWindowKind kind);

// The open kinds, in table order.
std::vector<ToolWindowKind> open_tool_windows(const EditorUi& ui);
// Clears the state that keeps the kind open.
void close_tool_window(EditorUi& ui, ToolWindowKind kind);
// Draws the content of one kind into the current ImGui window.
void tool_window_ui(EditorState& state, EditorUi& ui, ToolWindowKind kind);

}  // namespace zub::editor
