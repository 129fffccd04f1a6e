#pragma once
// The row of tabs above the main view: "Game View", "Scene View" and "Preview", the
// "Edit" switch of a previewed script, the strip of open script tabs, and the caption of a diagram or interface
// document filling the view.

#include <string_view>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/preview/previewers.hpp"

namespace zub::editor {

// The scene is shown: not previewing, no interface document, no diagram in the view.
bool scene_shown(const EditorUi& ui);
// The lower-case extension of the file name ("x" of "scripts/hero.X").
using preview::path_extension;

void main_view_tabs(EditorUi& ui, EditorState& state);
// Closes the script tab of `path`, leaving the main view's editing of it; its edits
// are dropped (the × asks first, through EditorUi::closing_script_tab).
void close_script_tab_of(EditorUi& ui, EditorState& state, std::string_view path);

}  // namespace zub::editor
