#pragma once
// The editor-wide shortcuts, tested by where the user works (text field, interface
// document, scene), the keyboard camera, and files dropped onto the window.

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor {

// While a question card is open (a close that could not save, a file changed on disk),
// shortcuts go nowhere: the answer comes first.
bool question_card_open(const EditorState& state, const EditorUi& ui);
// Save and its shortcut: the script edited in the Preview, or else the interface
// document and the scene, whichever differ; and the diagrams.
void save_shown_documents(EditorState& state, EditorUi& ui);
void handle_shortcuts(ui::UiContext& ctx, EditorState& state, EditorUi& ui);
// Imports the files dropped this frame (taking them from `ui.dropped_files`); over the
// main view, sounds and sprites also become objects at the ground point under the pointer.
void handle_dropped_files(ui::UiContext& ctx, EditorState& state, EditorUi& ui);

}  // namespace zub::editor
