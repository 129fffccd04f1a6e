#pragma once
// The Diagram view's editing state: the one open diagram with its history, its
// selection and view, the wire being dragged and the pending node palette; and
// opening a .zdiagram file into it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/diagram/catalogue.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/diagram_layout.hpp"
#include "zub/editor/diagram_lists.hpp"
#include "zub/editor/state.hpp"
#include "zub/ecs/entity.hpp"

namespace zub::editor {

struct EditorState;

// The pin where a wire drag began.
struct WireDrag {
  std::string pin;
  std::uint32_t node = 0;
  diagram::PinKind kind;
  PinSide side = PinSide::Output;
  friend bool operator==(const WireDrag&, const WireDrag&) = default;
};

// The node palette waiting for a choice.
struct PaletteRequest {
  std::string search;
  std::optional<WireDrag> pending_pin;
  Vec2 node_pos;    // canvas units
  Vec2 popup_pos;   // screen points
  bool first_frame = true;
};

// Canvas units to screen points: screen = canvas * scale + translation.
struct LayerTransform {
  float scale = 1;
  Vec2 translation;
  friend bool operator==(const LayerTransform&, const LayerTransform&) = default;
};

// The memory the undo and redo steps of one open diagram may hold.
inline constexpr std::size_t diagram_history_budget = std::size_t{256} << 20;

// About how many bytes a graph holds in memory: its records and the texts and maps
// beyond them. Undo counts its steps by it.
std::size_t graph_history_bytes(const diagram::Graph& graph);

struct DiagramEditState {
  diagram::Graph graph;
  std::vector<diagram::Graph> undo;  // snapshots before each change, oldest first
  std::vector<diagram::Graph> redo;  // undone states, most recently undone last
  // What undo and redo hold together, by graph_history_bytes, and the most they may:
  // past it the oldest steps go (the newest always stays).
  std::size_t history_bytes = 0;
  std::size_t history_budget = diagram_history_budget;
  std::string new_variable_name;
  std::optional<std::string> path;  // the open document
  std::optional<diagram::Link> selected_wire;
  std::optional<WireDrag> wire_drag;
  std::optional<PaletteRequest> palette_request;
  std::optional<std::string> message;    // the last load or save failure
  // The reason the last save failed; none once a save succeeds. The graph then holds
  // work that is not on disk.
  std::optional<std::string> save_error;
  std::optional<std::string> file_path;  // a diagram file opened by itself
  std::optional<LayerTransform> layer_transform;
  std::set<std::uint32_t> selection;
  std::optional<CanvasRect> scene_rect;  // none: frame all nodes next frame
  std::optional<ecs::Entity> file_owner;  // the selection when file_path was set
  bool pointer_over_panel = false;
  bool dragging = false;
  // An undo or redo during a node drag set it down: the held button moves nothing more
  // until it is let go.
  bool drag_ended = false;
  // Set when an existing file could not be read or parsed: the document is shown
  // read-only, so nothing ever writes the empty graph over the file.
  std::optional<std::string> load_error;
  // Every change to `graph` counts here (graph_edited, nodes_set_down), so that what
  // the frames keep of it is built again.
  DiagramEdits edits;
  // What the frames read besides positions, kept until the graph or the data change.
  DiagramLayout layout;
  // The project the document was read from (EditorState::world_serial): a document of
  // another project is never written or undone into this one.
  std::uint64_t project_serial = 0;
  // The file as last read or written, to tell a change another program or editor made.
  std::optional<FileSeen> file_seen;
  // Set when a save found the file changed on disk since: the user chooses Overwrite
  // or Reload.
  bool changed_on_disk = false;
  // Diagrams shown before whose last save failed, kept whole (history and all) until a
  // save gets them to disk; showing one again brings it back.
  std::vector<DiagramEditState> unsaved;
};

// The graph of the view changed: what the frames keep of it is built again.
void graph_edited(DiagramEditState& view);
// Nodes of the graph were set down at new places (their positions alone changed).
void nodes_set_down(DiagramEditState& view);

// Makes `path` the open document. The same path of the same project again keeps
// everything; another one starts afresh: a missing file (or no project) opens an empty,
// writable graph; a file that exists but cannot be read or parsed opens empty and
// read-only with the message "{path} can't be read: {error}". The document it replaces
// is saved when its last save failed, and kept aside when that fails again; one kept
// aside comes back as it was. Documents of another project are dropped. True when a
// file was loaded.
bool load_diagram_document(DiagramEditState& view, EditorState& state, std::string_view path);

// Writes the whole graph to its file (not for a read-only document or one of another
// project); a file changed on disk since it was read is refused (changed_on_disk set)
// unless confirmed. A failure is logged once per reason and kept in save_error and message.
void save_diagram_file(DiagramEditState& view, EditorState& state, DocumentOverwrite overwrite);
// Saves again the shown document and each kept aside whose last save failed; a line
// "Couldn't save {path}: {reason}" for each that still fails, the first also on the
// status line.
std::vector<std::string> save_diagram_documents(DiagramEditState& view, EditorState& state);
// Reads the shown document's file again, dropping its history: the user chose Reload.
void reload_diagram_document(DiagramEditState& view, EditorState& state);

// For each document, the shown one first and then those kept aside: whether its file
// holds what it last read or wrote.
std::vector<bool> diagram_files_in_sync(const DiagramEditState& view, const EditorState& state);
// After the editor itself rewrote project files (a rename updating references), each
// document that `in_sync` (taken before) marks takes its file as read again.
void take_rewritten_diagram_files(DiagramEditState& view, const EditorState& state, const std::vector<bool>& in_sync);

// Whether a diagram, shown or kept aside, holds work its file does not.
bool diagram_documents_unsaved(const DiagramEditState& view);

// Whether the document was read from the project open now.
bool diagram_of_open_project(const DiagramEditState& view, const EditorState& state);

// After the project file at `path` was deleted by the user: the document of it, shown
// or kept aside, is closed, and the view shows it read-only and empty, so no edit
// writes it again. True when a document had work that was not on disk.
bool forget_deleted_diagram(DiagramEditState& view, std::string_view path);

// After a project file got a new name: every text of the open graph and of its undo and
// redo steps that names the old path names the new one, and when the open document is
// the renamed file it stays open, history and all, under the new path.
void rename_in_diagram_document(DiagramEditState& view, std::string_view old_path, std::string_view new_path);

}  // namespace zub::editor
