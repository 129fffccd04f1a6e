#pragma once
// The editor's whole interface, rebuilt every frame inside ImGui's frame: the
// header and status bars, the two docks, the central area with its bottom
// panels and the main view, then notices and tool windows.

#include <optional>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

struct PanelRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// Where this frame placed each panel (points); absent when not drawn.
struct FrameLayout {
  std::optional<PanelRect> header, status_bar, left_dock, right_dock, central;
  std::optional<PanelRect> assistant, console, diagram, rig_timeline, main_view;
};

// The typed-path prompt's contents (title, field, Open and Cancel), drawn into the
// current window: the welcome modal, a window of its own, or the tool window that asked.
void path_prompt_body(EditorUi& ui);

// Whether the open prompt answers an open export window (its output folder or a key
// file to import): that window draws it, as the main window lies behind it.
bool path_prompt_in_export_window(const EditorUi& ui);
// The wizard's own prompt is drawn in the wizard's window, not in the main window.
inline bool wizard_prompt(const PathPrompt& p) { return p.request.kind == EditorRequest::Kind::wizard_parent_dialog; }

// Keys typed right after a text field is newly asked for (by a key, a click or a request
// carried out between frames) wait for that field; runs on the bound UiContext.
void hold_keys_for_asked_fields(const EditorState& state, EditorUi& ui);

// Runs with a UiContext bound (ui::bind_ui_context), whose repaint requests the
// frame's sleep rule reads. `pixels_per_point` sizes the viewport target.
void build_editor_ui(EditorState& state, EditorUi& ui, FrameLayout& layout, float pixels_per_point = 1.0f);

}  // namespace zub::editor
