// Opening diagram files into the Diagram view.

#include "zub/editor/diagram_view_state.hpp"

#include <filesystem>
#include <system_error>

#include "zub/editor/state.hpp"

namespace zub::editor {

namespace {

// Only a path with nothing at it is a new diagram; a file that is there but cannot be
// read (a folder, no permission, too large, not UTF-8) must be kept as it is.
bool nothing_at(const resource::Resources& resources, std::string_view path) {
  if (auto found = resource::resource_lookup(resources, path)) return !found->has_value();
  auto file = resource::resolve_resource_path(resources, path);
  if (!file) return false;
  std::error_code ec;
  auto status = std::filesystem::symlink_status(*file, ec);
  return status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

bool load_diagram_document(DiagramEditState& view, EditorState& state, std::string_view path) {
  if (view.path && *view.path == path) return false;
  view = DiagramEditState{};
  view.path = std::string(path);
  if (!state.project) return false;
  const resource::Resources& resources = state.project->resources;
  auto loaded = [&]() -> Result<diagram::Graph> {
    auto text = resource::read_resource_text(resources, path);
    if (!text) return std::unexpected(text.error());
    return diagram::graph_from_json(*text);
  }();
  if (loaded) {
    view.graph = std::move(*loaded);
    // Nodes are picked, drawn and deleted by id: with an id held twice an edit would
    // reach the wrong node or several, so such a file is shown and not edited.
    if (std::vector<diagram::RepeatedId> repeated = diagram::repeated_node_ids(view.graph); !repeated.empty()) {
      std::string ids;
      for (std::size_t i = 0; i < repeated.size(); ++i) ids += fmt::format("{}{}", i ? ", " : "", repeated[i].id);
      std::string text = fmt::format("{} can't be edited: {} {} {} held by more than one node", path,
                                     repeated.size() == 1 ? "node id" : "node ids", ids,
                                     repeated.size() == 1 ? "is" : "are");
      view.message = text;
      view.load_error = std::move(text);
    }
    return true;
  }
  if (nothing_at(resources, path)) return false;
  std::string text = fmt::format("{} can't be read: {}", path, loaded.error().chain());
  view.message = text;
  view.load_error = std::move(text);
  state.report_error(std::optional<Error>(loaded.error().context(fmt::format("opening {}", path))));
  return false;
}

}  // namespace zub::editor
