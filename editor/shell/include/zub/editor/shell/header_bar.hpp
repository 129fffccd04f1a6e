#pragma once
// The header bar across the top of the window: the logo and product name, the
// project title and open scene with the unsaved mark, Save and the theme switch,
// and at the right Play or Stop, another player window, Export, the "+  New" and
// Project menus, redo and undo. Drawn anew every frame; it keeps no state.

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// Inside a row that fills the bar.
void header_bar(EditorState& state, EditorUi& ui);
// The right-hand group, laid out from the bar's right edge towards the left.
void header_actions(EditorState& state, EditorUi& ui);
// The project search field's slot; the palette itself belongs to the asset browser.
void header_search_slot(EditorState& state, EditorUi& ui);

// Undo and redo are enabled by the open interface document's history, else by the
// scene history while not playing.
struct HistoryButtons {
  bool undo = false;
  bool redo = false;
};
HistoryButtons history_buttons(const EditorState& state, const EditorUi& ui);

}  // namespace zub::editor
