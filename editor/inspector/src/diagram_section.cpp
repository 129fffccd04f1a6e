#include "zub/editor/inspector/diagram_section.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "rows.hpp"
#include "zub/editor/inspector/field_widgets.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {

std::string diagram_toggle_text(bool diagram_open, const Controls& controls) {
  const std::string keys = shortcut_text(controls, Shortcut::diagram);
  return diagram_open ? fmt::format("Hide Diagram view ({})", keys) : fmt::format("Open Diagram view ({})", keys);
}

void diagram_section(std::string& graph, std::span<const std::string> files, bool& diagram_open,
                     const Controls& controls) {
  ui::vspace(2);
  ui::hint_label("Graph");
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 1.0f));
  if (logged_combo("##diagram_graph", file_picker_face(graph))) {
    if (ui::selectable("None", graph.empty())) graph.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ui::selectable(files[i] + "##diagram_file", graph == files[i])) graph = files[i];
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  indent_row(66);
  if (ui::button(diagram_toggle_text(diagram_open, controls) + "##diagram_toggle")) diagram_open = !diagram_open;
  ui::mark_last_item("diagram_toggle");
  ui::vspace(4);
}

}  // namespace zub::editor::inspector
