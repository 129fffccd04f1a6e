#pragma once
// The Diagram section body: the "Graph" file choice and the button that opens or hides
// the Diagram view, named with the "Toggle Diagram" binding.
//
//   diagram_section(copy.graph, diagram_files, state.diagram_open, state.controls);

#include <span>
#include <string>

#include "zub/editor/controls.hpp"

namespace zub::editor::inspector {

// "Hide Diagram view (F8)" while the view shows, "Open Diagram view (F8)" while not.
std::string diagram_toggle_text(bool diagram_open, const Controls& controls);

void diagram_section(std::string& graph, std::span<const std::string> files, bool& diagram_open,
                     const Controls& controls);

}  // namespace zub::editor::inspector
