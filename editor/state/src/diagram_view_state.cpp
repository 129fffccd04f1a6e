// Opening diagram files into the Diagram view.

#include "zub/editor/diagram_view_state.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "zub/editor/references.hpp"
#include "zub/editor/state.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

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

// The graph with every text equal to the old path replaced; none when nothing matched
// or the graph does not go through its JSON form and back.
std::optional<diagram::Graph> renamed_graph(const diagram::Graph& graph, std::string_view old_path,
                                            std::string_view new_path) {
  auto text = diagram::graph_to_json(graph);
  if (!text) return std::nullopt;
  auto tree = json::parse(*text);
  if (!tree || rewrite_value_references(*tree, old_path, new_path) == 0) return std::nullopt;
  auto back = diagram::graph_from_json(json::to_string(*tree));
  if (!back) return std::nullopt;
  return std::move(*back);
}

}  // namespace

std::size_t graph_history_bytes(const diagram::Graph& graph) {
  // A map entry holds its key and value and about four pointers of its tree. Sizes, not
  // capacities: a step moved between undo and redo counts the same on both sides.
  constexpr std::size_t map_entry = 4 * sizeof(void*);
  auto text = [](const std::string& s) { return s.size() > 15 ? s.size() + 1 : 0; };
  auto value = [&](const diagram::Value& v) -> std::size_t {
    if (const auto* t = std::get_if<std::string>(&v.data)) return text(*t);
    if (const auto* r = std::get_if<gamedata::RowRef>(&v.data)) return text(r->dataset) + (r->row ? text(*r->row) : 0);
    return 0;
  };
  std::size_t bytes = sizeof(diagram::Graph) + graph.nodes.size() * sizeof(diagram::Node) +
                      graph.links.size() * sizeof(diagram::Link) + graph.variables.size() * sizeof(diagram::Variable);
  for (const diagram::Node& n : graph.nodes) {
    for (const auto& [pin, v] : n.inputs)
      bytes += map_entry + sizeof(std::pair<const std::string, diagram::Value>) + text(pin) + value(v);
    if (const auto* picked = std::get_if<diagram::Picked>(&n.target)) bytes += text(picked->path);
    // The kinds' own texts (event and function names, dataset ids) and lists.
    std::visit(
        [&](const auto& k) {
          if constexpr (requires { k.event; }) bytes += text(k.event);
          if constexpr (requires { k.function; }) bytes += text(k.function);
          if constexpr (requires { k.args; }) bytes += k.args.size() * sizeof(k.args[0]);
          if constexpr (requires { k.dataset; }) bytes += text(k.dataset);
          if constexpr (requires { k.name; }) bytes += text(k.name);
          if constexpr (requires { k.field; }) bytes += text(k.field);
          if constexpr (requires { k.constant; }) bytes += text(k.constant);
        },
        n.kind);
  }
  for (const diagram::Link& l : graph.links) bytes += text(l.from.pin) + text(l.to.pin);
  for (const diagram::Variable& v : graph.variables) bytes += text(v.name) + value(v.default_);
  return bytes;
}

void graph_edited(DiagramEditState& view) { ++view.edits.graph; }
void nodes_set_down(DiagramEditState& view) { ++view.edits.places; }

void rename_in_diagram_document(DiagramEditState& view, std::string_view old_path, std::string_view new_path) {
  auto rename = [&](diagram::Graph& graph) {
    if (auto renamed = renamed_graph(graph, old_path, new_path)) graph = std::move(*renamed);
  };
  if (auto renamed = renamed_graph(view.graph, old_path, new_path)) {
    view.graph = std::move(*renamed);
    graph_edited(view);
  }
  // Longer names make longer steps: the history is counted again.
  view.history_bytes = 0;
  for (diagram::Graph& g : view.undo) {
    rename(g);
    view.history_bytes += graph_history_bytes(g);
  }
  for (diagram::Graph& g : view.redo) {
    rename(g);
    view.history_bytes += graph_history_bytes(g);
  }
  if (view.path && *view.path == old_path) view.path = std::string(new_path);
  if (view.file_path && *view.file_path == old_path) view.file_path = std::string(new_path);
  for (DiagramEditState& kept : view.unsaved) rename_in_diagram_document(kept, old_path, new_path);
}

std::vector<bool> diagram_files_in_sync(const DiagramEditState& view, const EditorState& state) {
  auto in_sync = [&](const DiagramEditState& d) {
    if (!state.project || !d.path || !d.file_seen) return false;
    auto now = file_seen_now(state.project->resources, *d.path);
    return now && same_file_contents(*now, *d.file_seen);
  };
  std::vector<bool> out{in_sync(view)};
  for (const DiagramEditState& kept : view.unsaved) out.push_back(in_sync(kept));
  return out;
}

void take_rewritten_diagram_files(DiagramEditState& view, const EditorState& state, const std::vector<bool>& in_sync) {
  auto take = [&](DiagramEditState& d, std::size_t i) {
    if (i < in_sync.size() && in_sync[i] && state.project && d.path)
      if (auto now = file_seen_now(state.project->resources, *d.path)) d.file_seen = *now;
  };
  take(view, 0);
  for (std::size_t i = 0; i < view.unsaved.size(); ++i) take(view.unsaved[i], i + 1);
}

bool diagram_documents_unsaved(const DiagramEditState& view) {
  return view.save_error.has_value() || !view.unsaved.empty();
}

bool diagram_of_open_project(const DiagramEditState& view, const EditorState& state) {
  return state.project && view.project_serial == state.world_serial;
}

bool forget_deleted_diagram(DiagramEditState& view, std::string_view path) {
  bool lost = false;
  std::erase_if(view.unsaved, [&](const DiagramEditState& kept) {
    if (!kept.path || *kept.path != path) return false;
    lost = true;
    return true;
  });
  if (!view.path || *view.path != path) return lost;
  lost = lost || view.save_error.has_value();
  std::vector<DiagramEditState> kept = std::move(view.unsaved);
  const std::uint64_t serial = view.project_serial;
  view = DiagramEditState{};
  view.path = std::string(path);
  view.project_serial = serial;
  view.unsaved = std::move(kept);
  // Read-only: the next edit must not make the file again.
  std::string text = fmt::format("{} was deleted", path);
  view.message = text;
  view.load_error = std::move(text);
  return lost;
}

namespace {

// Reads the file at `path` into a fresh document of the open project; true when a
// graph was read.
bool read_diagram_document(DiagramEditState& view, EditorState& state, std::string_view path) {
  const resource::Resources& resources = state.project->resources;
  auto text = resource::read_resource_text(resources, path);
  if (text) view.file_seen = file_seen_of(resources, path, *text);
  else if (auto now = file_seen_now(resources, path)) view.file_seen = *now;
  auto loaded = [&]() -> Result<diagram::Graph> {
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
      std::string message = fmt::format("{} can't be edited: {} {} {} held by more than one node", path,
                                        repeated.size() == 1 ? "node id" : "node ids", ids,
                                        repeated.size() == 1 ? "is" : "are");
      view.message = message;
      view.load_error = std::move(message);
    }
    return true;
  }
  if (nothing_at(resources, path)) return false;
  std::string message = fmt::format("{} can't be read: {}", path, loaded.error().chain());
  view.message = message;
  view.load_error = std::move(message);
  state.report_error(std::optional<Error>(loaded.error().context(fmt::format("opening {}", path))));
  return false;
}

}  // namespace

void save_diagram_file(DiagramEditState& view, EditorState& state, DocumentOverwrite overwrite) {
  if (!view.path || !diagram_of_open_project(view, state) || view.load_error) return;
  const std::string& path = *view.path;
  auto fail_with = [&](const Error& error) {
    const std::string why = error.chain();
    // Each new reason is logged once; the panel keeps showing it.
    if (view.save_error != why) state.report_error(std::optional<Error>(Error(error).context(fmt::format("saving {}", path))));
    view.message = fmt::format("Couldn't save {}: {}", path, why);
    view.save_error = why;
  };
  auto text = diagram::graph_to_json(view.graph);
  if (!text) return fail_with(text.error());
  const resource::Resources& resources = state.project->resources;
  // Another program or editor may have written (or removed) the file since it was
  // read: its work is never replaced without asking.
  if (auto written = write_document_text(resources, path, *text, view.file_seen, overwrite); !written) {
    view.changed_on_disk = is_changed_on_disk(written.error());
    return fail_with(written.error());
  }
  view.changed_on_disk = false;
  if (view.save_error) view.message.reset();
  view.save_error.reset();
}

std::vector<std::string> save_diagram_documents(DiagramEditState& view, EditorState& state) {
  std::vector<std::string> failed;
  auto retry = [&](DiagramEditState& d) {
    if (!d.save_error || !d.path) return;
    save_diagram_file(d, state, DocumentOverwrite::ask);
    if (d.save_error) failed.push_back(fmt::format("Couldn't save {}: {}", *d.path, *d.save_error));
  };
  retry(view);
  for (DiagramEditState& kept : view.unsaved) retry(kept);
  std::erase_if(view.unsaved, [](const DiagramEditState& d) { return !d.save_error; });
  if (!failed.empty()) state.set_status(failed.front());
  return failed;
}

void reload_diagram_document(DiagramEditState& view, EditorState& state) {
  if (!view.path) return;
  const std::string path = *view.path;
  std::vector<DiagramEditState> kept = std::move(view.unsaved);
  std::optional<std::string> file_path = view.file_path;
  std::optional<ecs::Entity> file_owner = view.file_owner;
  view = DiagramEditState{};
  view.path = path;
  view.file_path = std::move(file_path);
  view.file_owner = file_owner;
  view.unsaved = std::move(kept);
  if (!state.project) return;
  view.project_serial = state.world_serial;
  read_diagram_document(view, state, path);
}

bool load_diagram_document(DiagramEditState& view, EditorState& state, std::string_view path) {
  const bool same_project = diagram_of_open_project(view, state);
  if (same_project && view.path && *view.path == path) return false;
  std::vector<DiagramEditState> kept = std::move(view.unsaved);
  view.unsaved.clear();
  if (same_project && view.path && view.save_error) {
    // Work that is not on disk is never dropped by showing another diagram.
    save_diagram_file(view, state, DocumentOverwrite::ask);
    if (view.save_error) kept.push_back(std::move(view));
  }
  // Another project's documents were saved or given up before it closed.
  std::erase_if(kept, [&](const DiagramEditState& d) { return !diagram_of_open_project(d, state); });
  auto again = std::find_if(kept.begin(), kept.end(),
                            [&](const DiagramEditState& d) { return d.path && *d.path == path; });
  if (again != kept.end()) {
    view = std::move(*again);
    kept.erase(again);
    view.unsaved = std::move(kept);
    return false;
  }
  view = DiagramEditState{};
  view.unsaved = std::move(kept);
  view.path = std::string(path);
  if (!state.project) return false;
  view.project_serial = state.world_serial;
  return read_diagram_document(view, state, path);
}

}  // namespace zub::editor
