#pragma once
// The twelve tool windows (ToolWindowKind) that open in native windows of their
// own: titles and sizes, which are open (in table order, the order of creation),
// closing one, and drawing one's content.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/tool_windows.hpp"

namespace zub::editor {

inline constexpr std::size_t tool_window_kind_count = 12;

struct ToolWindowInfo {
  std::string_view title;
  std::uint32_t width, height;          // inner size, logical pixels
  std::uint32_t min_width, min_height;
  bool title_bar = false;  // the window shows its title and a close button in a bar of its own
  bool modal = false;      // a modal inside the main window (asset_modals), never a window of its own
};
const ToolWindowInfo& tool_window_info(ToolWindowKind kind);

// The open kinds that have windows of their own, in table order.
std::vector<ToolWindowKind> open_tool_windows(const EditorUi& ui);
// Clears the state that keeps the kind open.
void close_tool_window(EditorUi& ui, ToolWindowKind kind);
// The user's close of the kind's window (its ×, the window manager's close): a window
// whose document holds unsaved edits asks what to do with them instead.
void close_tool_window_asked(const EditorState& state, EditorUi& ui, ToolWindowKind kind);
// Draws the content of one kind into the current ImGui window.
void tool_window_ui(EditorState& state, EditorUi& ui, ToolWindowKind kind);
// The whole interface of a kind's own window: its content filling the window, under a
// title bar with a close button where the kind has one.
void dialog_window_ui(EditorState& state, EditorUi& ui, ToolWindowKind kind);

// The new-asset, rename and delete modals in the main window, one at a time in table
// order. A click on the backdrop cancels one; while one is open nothing behind it
// takes the pointer or the keys.
void asset_modals(EditorState& state, EditorUi& ui);
bool asset_modal_open(const EditorUi& ui);

// The shortcut help in the main window: a modal over a dimmed backdrop while
// `help_open` is set. A click on the backdrop, or Escape while no popup is open
// above it, clears `help_open`.
void shortcut_help_overlay(EditorState& state, EditorUi& ui);

}  // namespace zub::editor
