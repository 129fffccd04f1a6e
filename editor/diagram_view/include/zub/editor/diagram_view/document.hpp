#pragma once
// The open diagram as a document: saving it, the commit step through which every
// change becomes one undo step and one save, and the commands the shell routes to
// the panel (undo, redo, delete, duplicate), node dragging and adding a node.
//
//   commit_edit(view, state, [&](diagram::Graph& g) { g.nodes[0].pos = {16, 24}; });

#include <cstdint>
#include <functional>
#include <optional>

#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::diagram_view {

// Writes the graph to its path through the resource writer. Nothing without a path or
// a project, and nothing over a file that opened read-only. A failure sets the
// message "Couldn't save {path}: {error}".
void save_diagram_document(DiagramEditState& view, EditorState& state);

// False (with the reason on the status line) while the document is read-only.
bool diagram_editable(const DiagramEditState& view, EditorState& state);

// Whether the view's layout was built for its graph as it is now.
bool layout_current(const DiagramEditState& view);
// The first node with the id, found through the layout while it is current.
const diagram::Node* find_view_node(const DiagramEditState& view, std::uint32_t id);

// Pushes an undo snapshot and empties redo; past the history's byte budget the oldest
// steps go.
void push_diagram_undo(DiagramEditState& view, diagram::Graph snapshot);

// The commit step: snapshot, change, compare; a change that altered the graph becomes
// one undo step and is saved. True when the graph changed.
bool commit_edit(DiagramEditState& view, EditorState& state, const std::function<void(diagram::Graph&)>& change);

void undo_diagram(DiagramEditState& view, EditorState& state);
void redo_diagram(DiagramEditState& view, EditorState& state);
// Both do nothing while the game plays.
void delete_diagram_selection(DiagramEditState& view, EditorState& state);
void duplicate_diagram_selection(DiagramEditState& view, EditorState& state);

// Node drags: the start records one undo step before anything moves; the moves go
// unsaved; the end snaps every selected node to the grid and saves.
void begin_node_drag(DiagramEditState& view, EditorState& state);
void move_dragged_node(DiagramEditState& view, std::uint32_t node, Vec2 delta);
void end_node_drag(DiagramEditState& view, EditorState& state);

// Adds a node of the chosen template at the request's position as one step, wires it
// to the request's pending pin when one of its pins fits, and selects it. The new id.
std::optional<std::uint32_t> add_palette_node(DiagramEditState& view, EditorState& state,
                                              const diagram::NodeKind& kind, const PaletteRequest& request,
                                              const diagram::GameData& data);

}  // namespace zub::editor::diagram_view
