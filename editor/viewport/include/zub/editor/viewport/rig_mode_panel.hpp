#pragma once
// The strip over the top of the Scene View while Rig mode is on: the rig being
// edited, Fit / Pose / Weights, the preset and volume buttons, mirror, reset, the
// Animation timeline and "Done". A selected model without a rig gets "Rig {name}".
// The viewport places it (rig_mode_panel_host in viewport_panel.cpp); it keeps nothing
// of its own between frames.

#include <optional>
#include <string_view>

#include "zub/editor/state.hpp"

namespace zub::editor::viewport {

// Rig mode on, not playing, and the selection has a rig owner or is a bare model.
bool rig_mode_panel_shown(const EditorState& state);

// One row of widgets at the cursor (ImGui, one UiContext bound). `owner` is the rig
// owner of the selection, if any; the heading is marked "rig_heading".
void rig_mode_panel(EditorState& state, RigEditorState& rig, std::optional<Entity> owner);

// A selectable chip at least 26 points tall with the tooltip on hover; true when
// clicked this frame.
bool mode_chip(bool selected, std::string_view label, std::string_view tooltip);

}  // namespace zub::editor::viewport
