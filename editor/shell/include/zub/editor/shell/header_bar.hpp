#pragma once
// The header bar across the top of the window: the logo and product name, the
// project title and open scene with the unsaved mark, Save and the theme switch,
// and at the right Play or Stop, another player window, Export, the "+  New" and
// Project menus, redo and undo. Drawn anew every frame; it keeps no state.

#include <optional>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// The free stretch of the bar between the left group and the right-hand one, in
// screen x.
struct HeaderSpace {
  float left = 0;
  float right = 0;
};

inline constexpr float search_slot_width = 440;
inline constexpr float search_slot_least_width = 112;

// Inside a row that fills the bar; where the two groups leave room.
HeaderSpace header_bar(EditorState& state, EditorUi& ui);
// The right-hand group, laid out from the bar's right edge towards the left; the
// screen x where its leftmost item begins.
float header_actions(EditorState& state, EditorUi& ui);
// The project search field's slot, 440 points wide and centred on the bar; given the
// room between the groups it narrows to fit there, and where even the least width
// does not fit it is left out so that it covers no control. The palette itself
// belongs to the asset browser.
void header_search_slot(EditorState& state, EditorUi& ui, std::optional<HeaderSpace> room = std::nullopt);

// Undo and redo are enabled by the open interface document's history, else by the
// scene history while not playing.
struct HistoryButtons {
  bool undo = false;
  bool redo = false;
};
HistoryButtons history_buttons(const EditorState& state, const EditorUi& ui);

}  // namespace zub::editor
