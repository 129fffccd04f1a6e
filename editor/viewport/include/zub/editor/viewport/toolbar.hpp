#pragma once
// The view toolbar's chips and the camera buttons over the Scene View, and the
// flag changes behind them.

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::viewport {

// Canvas on leaves Rig mode; off changes nothing else.
void toggle_canvas(EditorState& state);
// Rig on leaves Canvas, the terrain brush and the 2D view; off changes nothing else.
void toggle_rig(EditorState& state);
// Not playing, and the selection has a rig owner or is a model.
bool rig_available(const EditorState& state);

// The chip row (ImGui, one UiContext bound).
void viewport_toolbar(EditorState& state, EditorUi& ui, bool rig_available);
// The 3D/2D switch, framing the selection and auto-rotate.
void camera_buttons(EditorState& state);

}  // namespace zub::editor::viewport
