#pragma once
// The "Editor Controls" tab of Project Settings: the key bindings of the 28
// shortcuts with key capture and its conflict message, "Reset all controls", and
// the pointer and modifier settings. It edits the window's working copy only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zub/editor/controls.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor {

struct ControlsEditorState {
  std::optional<std::string> message;  // the last refused capture, shown in red
  std::optional<std::pair<Shortcut, BindingSlot>> capture;
};

// The capture row: the prompt and "Cancel capture", which ends the capture.
void capture_prompt(std::string_view shortcut_label, ControlsEditorState& state);

// The scroll area's height: the window content height less 260, within 100..420.
float controls_scroll_height(float content_height);

void controls_section(ControlsEditorState& state, ui::UiContext& ui, Controls& controls);
void controls_grids(Controls& controls, ControlsEditorState& state);
void diagram_pan_row(bool& left, bool& middle, bool& right);

}  // namespace zub::editor
