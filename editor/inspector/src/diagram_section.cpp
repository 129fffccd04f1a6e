/*
 * Draws the body of the Diagram section: a row that picks the graph path and a button that flips
 * the open flag. Both are edited in place through the caller's references, and storing them is
 * left to the caller.
 */
#include "zub/editor/inspector/diagram_section.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "rows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {

// The key text is looked up again for each call, so the label follows the controls passed in.
std::string diagram_toggle_text(bool diagram_open, const Controls& controls) {
  const std::string keys = shortcut_text(controls, Shortcut::diagram);
  return diagram_open ? fmt::format("Hide Diagram view ({})", keys) : fmt::format("Open Diagram view ({})", keys);
}

void diagram_section(std::string& graph, std::span<const std::string> files, bool& diagram_open,
                     const Controls& controls) {
  ui::vspace(2);
  path_choice_row("Graph", "##diagram_graph", graph, files);
  indent_row(66);
  if (ui::button(diagram_toggle_text(diagram_open, controls) + "##diagram_toggle")) diagram_open = !diagram_open;
  ui::mark_last_item("diagram_toggle");
  ui::vspace(4);
}

}  // namespace zub::editor::inspector
