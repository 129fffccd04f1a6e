// Loading diagram files into the Diagram view.

#include "zub/editor/diagram_view_state.hpp"

#include "zub/editor/state.hpp"

namespace zub::editor {

bool load_diagram_document(DiagramViewState& view, EditorState& state, std::string_view path) {
  view.selected_nodes.clear();
  view.selected_link.reset();
  view.undo.clear();
  view.redo.clear();
  view.graph = {};
  view.load_error.reset();
  auto loaded = [&]() -> Result<diagram::Graph> {
    if (!state.project) return fail("no project open");
    auto text = resource::read_resource_text(state.project->resources, path);
    if (!text) return std::unexpected(text.error());
    return diagram::graph_from_json(*text);
  }();
  if (!loaded) {
    Error error = loaded.error().context(fmt::format("opening {}", path));
    view.load_error = error.chain();
    state.report_error(std::optional<Error>(std::move(error)));
    return false;
  }
  view.graph = std::move(*loaded);
  return true;
}

}  // namespace zub::editor
