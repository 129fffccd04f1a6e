/*
 * Loads, edits, saves and reverts one interface document, which holds both its source text and the
 * element tree parsed from it. Tree edits go through commit_interface_tree, which writes the tree
 * back to text, while undo, redo and revert replace the text and reparse it. The undo and redo
 * stacks hold whole texts, so any route that changes the text can be taken back the same way. When
 * the text does not parse, parse_error is set and the last good tree stays.
 */
#include <charconv>
#include <optional>
#include <utility>

#include "zub/editor/editor_ui.hpp"

namespace zub::editor {
namespace {

Result<xui::Element> parse_tree(std::string_view text) {
  // Two passes: the first checks the text as an interface and only its error is used, the second
  // builds the element tree that is returned.
  auto checked = xui::parse_interface(text);
  if (!checked) return std::unexpected(checked.error());
  auto tree = xui::parse_document(text);
  if (!tree) return fail("{}", tree.error().text());
  return std::move(*tree);
}

}  // namespace

namespace {

// One part of an element path: decimal digits with an optional leading "+".
std::optional<std::size_t> path_index(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty() || part.front() < '0' || part.front() > '9') return std::nullopt;
  std::size_t index = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
  // The whole part must be digits: "+3" gives 3, while "3x", "+" and a number too large for size_t
  // give nothing.
  if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
  return index;
}

}  // namespace

// Follows child indexes down from the root: "root.2.0" is the first child of the root's third
// child. Returns null when the path does not start with "root" or an index is malformed or past
// the children.
const xui::Element* element_at_path(const xui::Element& root, std::string_view path) {
  auto dot = path.find('.');
  if (path.substr(0, dot) != "root") return nullptr;
  const xui::Element* e = &root;
  while (dot != std::string_view::npos) {
    path.remove_prefix(dot + 1);
    dot = path.find('.');
    auto index = path_index(path.substr(0, dot));
    if (!index || *index >= e->children.size()) return nullptr;
    e = &e->children[*index];
  }
  return e;
}

xui::Element* element_at_path(xui::Element& root, std::string_view path) {
  // The cast is valid because the root came in as non-const, and so are the elements below it.
  return const_cast<xui::Element*>(element_at_path(std::as_const(root), path));
}

Result<InterfaceDocument> load_interface_document(EditorState& state, std::string_view path) {
  if (!state.project) return fail("open a project first");
  auto text = resource::read_resource_text(state.project->resources, path);
  if (!text) return std::unexpected(text.error());
  InterfaceDocument doc;
  doc.path = std::string(path);
  doc.text = *text;
  doc.saved_text = *text;
  doc.seen = file_seen_of(state.project->resources, path, *text);
  doc.project_serial = state.world_serial;
  // Text that does not parse still loads, with parse_error set, so it can be mended in the editor.
  // Only a missing project or a failed read makes the load fail.
  if (auto tree = parse_tree(*text)) doc.tree = std::move(*tree);
  else doc.parse_error = tree.error().chain();
  return doc;
}

bool interface_document_replaceable(EditorState& state, const EditorUi& ui, std::string_view path) {
  if (!ui.interface_document || ui.interface_document->path == path || !ui.interface_document->dirty()) return true;
  state.set_status("Save or revert the current interface before opening another one.");
  return false;
}

bool open_interface_document(EditorState& state, EditorUi& ui, std::string_view path) {
  if (!interface_document_replaceable(state, ui, path)) return false;
  // Opening the path that is already open keeps the document as it is, with its unsaved edits and
  // undo history.
  if (!ui.interface_document || ui.interface_document->path != path) {
    auto doc = load_interface_document(state, path);
    if (!doc) {
      state.report_error(std::optional<Error>(doc.error()));
      return false;
    }
    ui.interface_document = std::move(*doc);
    ui.collapsed_element_paths.clear();
  }
  // The interface editor fills the main view: no preview tab or diagram over it.
  show_scene_in_main_view(ui, state);
  return true;
}

Result<void> save_interface_document(InterfaceDocument& doc, EditorState& state, DocumentOverwrite overwrite) {
  if (!state.project) return fail("open a project first");
  // The serial ties the document to the project it was loaded from. Without this check a path such
  // as interfaces/menu.xui could be written into a different project opened since.
  if (doc.project_serial && *doc.project_serial != state.world_serial)
    return fail("{} is of a project no longer open", doc.path);
  // Parsed before the write, so text that does not parse is refused and the file on disk stays as
  // it was.
  auto tree = parse_tree(doc.text);
  if (!tree) return std::unexpected(tree.error());
  // A document made without reading its file holds what the file held in saved_text.
  if (!doc.seen) doc.seen = FileSeen{true, doc.saved_text.size(), std::nullopt, document_hash(doc.saved_text), std::nullopt};
  if (auto written = write_document_text(state.project->resources, doc.path, doc.text, doc.seen, overwrite); !written) {
    if (is_changed_on_disk(written.error())) doc.changed_on_disk = true;
    return written;
  }
  // Reached only after a successful write; a failed one leaves saved_text and the tree alone, so
  // the edits still count as unsaved.
  doc.changed_on_disk = false;
  doc.tree = std::move(*tree);
  doc.element_cache.clear();
  doc.live_classes.clear();
  doc.parse_error.reset();
  doc.saved_text = doc.text;
  state.set_status(fmt::format("Saved {}", doc.path));
  state.refresh_project_files(true);
  return {};
}

void push_interface_undo(InterfaceDocument& doc, std::string previous) {
  // An edit that changed nothing adds no step and keeps the redo stack.
  if (previous == doc.text) return;
  // Makes room for one more entry, dropping the oldest: with a limit of 100 and 100 entries, 1 is
  // erased and the push brings it back to 100.
  if (doc.undo.size() >= interface_undo_limit)
    doc.undo.erase(doc.undo.begin(), doc.undo.begin() + static_cast<std::ptrdiff_t>(doc.undo.size() - interface_undo_limit + 1));
  doc.undo.push_back(std::move(previous));
  doc.redo.clear();
}

// Call after changing the tree. The text is regenerated from it and the previous text becomes the
// undo step.
void commit_interface_tree(InterfaceDocument& doc) {
  if (!doc.tree) return;
  std::string text;
  xui::write_element(*doc.tree, 0, text);
  std::string old = std::exchange(doc.text, std::move(text));
  push_interface_undo(doc, std::move(old));
}

void delete_selected_element(InterfaceDocument& doc) {
  if (doc.parse_error || doc.source_tab || doc.live_preview || !doc.selected_path || !doc.tree) return;
  std::string_view path = *doc.selected_path;
  auto dot = path.rfind('.');
  // "root" has no dot, so the root element can't be deleted. For "root.1.2" the parent is "root.1"
  // and the index 2.
  if (dot == std::string_view::npos) return;
  auto index = path_index(path.substr(dot + 1));
  xui::Element* parent = element_at_path(*doc.tree, path.substr(0, dot));
  if (!index || !parent || *index >= parent->children.size()) return;
  parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(*index));
  // Later siblings have moved down by one, so the old path would now name another element or none.
  // The view into it is not used after this.
  doc.selected_path.reset();
  commit_interface_tree(doc);
}

void revert_interface_document(InterfaceDocument& doc) {
  // The edited text becomes an undo step, so a revert can itself be undone.
  std::string edited = std::exchange(doc.text, doc.saved_text);
  push_interface_undo(doc, std::move(edited));
  doc.selected_path.reset();
  reparse_interface_document(doc);
}

void revert_interface_document(InterfaceDocument& doc, EditorState& state) {
  if (state.project) {
    // Takes the file's present content as the saved state, so the revert also picks up changes
    // made on disk. If the read fails, the draft is left untouched.
    if (auto text = resource::read_resource_text(state.project->resources, doc.path)) {
      doc.saved_text = std::move(*text);
      doc.seen = file_seen_of(state.project->resources, doc.path, doc.saved_text);
      doc.changed_on_disk = false;
    } else {
      state.report_error(std::optional<Error>(text.error()));
      return;
    }
  }
  revert_interface_document(doc);
}

namespace {
void step(InterfaceDocument& doc, std::vector<std::string>& from, std::vector<std::string>& to) {
  // A drag still held is finished first: undo takes back exactly it.
  if (doc.drag && !doc.drag->ended) {
    // The commit pushes the text from before the drag onto undo and clears redo, so a redo asked
    // for in mid-drag finds nothing left to redo if the drag changed the text.
    commit_interface_tree(doc);
    doc.drag->ended = true;
  }
  if (from.empty()) return;
  std::string taken = std::move(from.back());
  from.pop_back();
  to.push_back(std::exchange(doc.text, std::move(taken)));
  doc.selected_path.reset();
  reparse_interface_document(doc);
}
}  // namespace

void interface_undo(InterfaceDocument& doc) { step(doc, doc.undo, doc.redo); }
void interface_redo(InterfaceDocument& doc) { step(doc, doc.redo, doc.undo); }

void reparse_interface_document(InterfaceDocument& doc) {
  // Both caches are dropped even when the parse fails and the old tree stays.
  doc.element_cache.clear();
  doc.live_classes.clear();
  if (auto tree = parse_tree(doc.text)) {
    doc.tree = std::move(*tree);
    doc.parse_error.reset();
  } else {
    doc.parse_error = tree.error().chain();
  }
}

}  // namespace zub::editor
