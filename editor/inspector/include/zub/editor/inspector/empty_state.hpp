#pragma once
// What the inspector shows while no live entity is selected.
//
//   if (!inspector_has_selection(state)) { ui::vspace(20); inspector_empty_state(); }

#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/editor/ui/draw.hpp"

namespace zub::editor::inspector {

// The selection names a live entity: set, its slot alive and of the same generation.
bool inspector_has_selection(const EditorState& state);
// The text broken into lines no wider than `width` at the size of `spec`, at blanks; a
// word wider than the width stands on a line of its own.
std::vector<std::string> wrapped_lines(std::string_view text, const ui::TextSpec& spec, float width);
// "Nothing selected" and the hint, each line centred in the available width.
void inspector_empty_state();

}  // namespace zub::editor::inspector
