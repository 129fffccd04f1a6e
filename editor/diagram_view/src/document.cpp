/*
 * Carries out edits on the open diagram and keeps its undo history. One-shot edits go through
 * commit_edit, which copies the graph, runs the change and, if the graph now differs, marks it
 * edited, stores the copy as an undo step and saves. A node drag is spread over several calls
 * instead: the start stores the undo step, moves shift positions without saving, and the end snaps
 * to the grid and saves. Undo and redo pass whole graphs between two lists, after setting down a
 * drag still in progress.
 */
#include "zub/editor/diagram_view/document.hpp"

#include <algorithm>
#include <unordered_map>

#include "zub/editor/diagram_view/geometry.hpp"
#include "zub/editor/diagram_view/palette.hpp"

namespace zub::editor::diagram_view {

void save_diagram_document(DiagramEditState& view, EditorState& state) {
  save_diagram_file(view, state, DocumentOverwrite::ask);
}

// Asked before an edit starts. A project mismatch is refused silently, while a load error is also
// put in the status line, so the call can have a visible effect.
bool diagram_editable(const DiagramEditState& view, EditorState& state) {
  // A document left from another project waits for the panel to replace it.
  if (view.path && state.project && !diagram_of_open_project(view, state)) return false;
  if (!view.load_error) return true;
  state.set_status(*view.load_error);
  return false;
}

// Index lookups through the layout hold only while it matches the graph: built, carrying the same
// edit stamp, and with one row entry per node. A stale layout could lead to the wrong node or past
// the end of the list.
bool layout_current(const DiagramEditState& view) {
  const DiagramLayout& layout = view.layout;
  return layout.built && layout.edits.graph == view.edits.graph && layout.node_rows.size() == view.graph.nodes.size();
}

// Goes through the layout's slot for the id while the layout is current, else searches the graph.
// The pointer leads into the graph's own node list, so adding or removing nodes can leave it
// dangling.
const diagram::Node* find_view_node(const DiagramEditState& view, std::uint32_t id) {
  if (!layout_current(view)) return diagram::find_node(view.graph, id);
  const std::uint32_t slot = view.layout.slot(view.graph, id);
  return slot == DiagramLayout::none ? nullptr : &view.graph.nodes[view.layout.first(slot)];
}

void push_diagram_undo(DiagramEditState& view, diagram::Graph snapshot) {
  // A new step makes the undone ones unreachable, so their bytes leave the total before the list
  // is cleared. Each subtraction is capped at what is left, which keeps the total from passing
  // below zero.
  for (const diagram::Graph& g : view.redo) view.history_bytes -= std::min(view.history_bytes, graph_history_bytes(g));
  view.redo.clear();
  view.history_bytes += graph_history_bytes(snapshot);
  view.undo.push_back(std::move(snapshot));
  // Within the byte budget: the oldest steps go first, the one just made stays.
  std::size_t dropped = 0;
  // With a budget of 100 and steps of 40, 40 and 30, the total of 110 drops the first step and
  // stops at 70. A lone step of 150 stays, since dropped + 1 is not below 1. The erase waits until
  // after the loop so the indices hold.
  while (view.history_bytes > view.history_budget && dropped + 1 < view.undo.size())
    view.history_bytes -= std::min(view.history_bytes, graph_history_bytes(view.undo[dropped++]));
  if (dropped) view.undo.erase(view.undo.begin(), view.undo.begin() + static_cast<std::ptrdiff_t>(dropped));
}

bool commit_edit(DiagramEditState& view, EditorState& state, const std::function<void(diagram::Graph&)>& change) {
  if (!diagram_editable(view, state)) return false;
  diagram::Graph snapshot = view.graph;
  change(view.graph);
  // A change that leaves the graph equal to its copy costs no undo step and no save, and the redo
  // list survives it.
  if (view.graph == snapshot) return false;
  graph_edited(view);
  push_diagram_undo(view, std::move(snapshot));
  save_diagram_document(view, state);
  return true;
}

namespace {
// Undo and redo: the last entry of one list becomes the graph, the graph goes onto the other.
void step(std::vector<diagram::Graph>& from, std::vector<diagram::Graph>& to, DiagramEditState& view,
          EditorState& state) {
  // The empty check comes first, so an undo with nothing to take back does not raise the load
  // error in the status line.
  if (from.empty() || !diagram_editable(view, state)) return;
  to.push_back(std::move(view.graph));
  view.graph = std::move(from.back());
  from.pop_back();
  graph_edited(view);
  save_diagram_document(view, state);
}
}  // namespace

namespace {
// A node drag still under the pointer is set down first: its step is whole, undo takes
// back exactly it, and the held button moves nothing more.
void set_down_held_drag(DiagramEditState& view, EditorState& state) {
  if (!view.dragging) return;
  end_node_drag(view, state);
  // Must follow end_node_drag, which clears this flag. While it is set begin_node_drag refuses;
  // the next end_node_drag lifts it.
  view.drag_ended = true;
}
}  // namespace

void undo_diagram(DiagramEditState& view, EditorState& state) {
  set_down_held_drag(view, state);
  step(view.undo, view.redo, view, state);
}
void redo_diagram(DiagramEditState& view, EditorState& state) {
  set_down_held_drag(view, state);
  step(view.redo, view.undo, view, state);
}

void delete_diagram_selection(DiagramEditState& view, EditorState& state) {
  if (state.playing) return;
  // A selected wire takes precedence: it goes alone and the selected nodes stay. It is copied out
  // before the reset because the lambda still compares against it.
  if (view.selected_wire) {
    diagram::Link wire = *view.selected_wire;
    view.selected_wire.reset();
    commit_edit(view, state, [&](diagram::Graph& g) { std::erase(g.links, wire); });
    return;
  }
  std::set<std::uint32_t> gone = std::move(view.selection);
  view.selection.clear();
  commit_edit(view, state, [&](diagram::Graph& g) {
    for (std::uint32_t id : gone) {
      std::erase_if(g.nodes, [&](const diagram::Node& n) { return n.id == id; });
      // Links that touch the node at either end go with it, so none is left pointing at a removed
      // id.
      std::erase_if(g.links, [&](const diagram::Link& l) { return l.from.node == id || l.to.node == id; });
    }
  });
}

void duplicate_diagram_selection(DiagramEditState& view, EditorState& state) {
  if (state.playing) return;
  std::set<std::uint32_t> copies_made;
  std::optional<Error> refused;
  bool changed = commit_edit(view, state, [&](diagram::Graph& g) {
    std::unordered_map<std::uint32_t, std::uint32_t> copies;
    for (std::uint32_t id : view.selection) {
      const diagram::Node* source = diagram::find_node(g, id);
      if (!source) continue;
      // Copied by value before the push_back below, which may move the list and leave `source`
      // dangling.
      diagram::Node copy = *source;
      auto taken = diagram::take_node_id(g);
      if (!taken) {
        // A refused id stops the copying but keeps the nodes already made, along with the links
        // among them.
        refused = taken.error();
        break;
      }
      copy.id = *taken;
      copy.pos = {copy.pos.x + 30, copy.pos.y + 30};
      copies.emplace(id, copy.id);
      copies_made.insert(copy.id);
      g.nodes.push_back(std::move(copy));
    }
    for (diagram::Link link : links_among_copied_nodes(g.links, copies)) {
      link.from.node = copies.at(link.from.node);
      link.to.node = copies.at(link.to.node);
      g.links.push_back(std::move(link));
    }
  });
  if (refused) state.set_status_owned(refused->chain());
  // Replaced only after the commit, because the lambda walks the old selection while it makes the
  // copies.
  if (changed) view.selection = std::move(copies_made);
}

void begin_node_drag(DiagramEditState& view, EditorState& state) {
  if (view.dragging || view.drag_ended || !diagram_editable(view, state)) return;
  view.dragging = true;
  // The graph is stored before the first move, so one undo takes back the whole drag however many
  // moves it had.
  push_diagram_undo(view, view.graph);
}

namespace {
// Each node of the dragged group (the selection when it holds the node, else the node
// alone), found through the layout while it was built for the graph as it is.
void for_dragged_nodes(DiagramEditState& view, std::optional<std::uint32_t> node,
                       const std::function<void(diagram::Node&, std::size_t)>& f) {
  std::vector<diagram::Node>& nodes = view.graph.nodes;
  const DiagramLayout& layout = view.layout;
  // Without a node the selection is the group. `group` is therefore false only when a node was
  // passed, which is what makes each *node below valid.
  const bool group = !node || view.selection.contains(*node);
  if (layout_current(view)) {
    auto each = [&](std::uint32_t id) { layout.for_nodes_of_id(view.graph, id, [&](std::size_t i) { f(nodes[i], i); }); };
    if (!group) each(*node);
    else
      for (std::uint32_t id : view.selection) each(id);
    return;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (group ? view.selection.contains(nodes[i].id) : nodes[i].id == *node) f(nodes[i], i);
}
}  // namespace

void move_dragged_node(DiagramEditState& view, std::uint32_t node, Vec2 delta) {
  if (!view.dragging) return;
  for_dragged_nodes(view, node, [&](diagram::Node& n, std::size_t i) {
    n.pos = {n.pos.x + delta.x, n.pos.y + delta.y};
    // Positions change here without graph_edited, so the layout is told of each moved node by its
    // index.
    diagram_node_moved(view.layout, i);
  });
}

void end_node_drag(DiagramEditState& view, EditorState& state) {
  view.drag_ended = false;  // the button that held it is up
  if (!view.dragging) return;
  view.dragging = false;
  // Snapping waits for the end of the drag: rounding at each move would swallow deltas smaller
  // than half a grid step.
  for_dragged_nodes(view, std::nullopt, [&](diagram::Node& n, std::size_t) { n.pos = snap_to_grid(n.pos); });
  nodes_set_down(view);
  save_diagram_document(view, state);
}

std::optional<std::uint32_t> add_palette_node(DiagramEditState& view, EditorState& state,
                                              const diagram::NodeKind& kind, const PaletteRequest& request,
                                              const diagram::GameData& data) {
  if (!diagram_editable(view, state)) return std::nullopt;
  std::optional<std::uint32_t> placed;
  commit_edit(view, state, [&](diagram::Graph& g) {
    auto taken = diagram::take_node_id(g);
    if (!taken) {
      // Nothing changed: no undo step, no save.
      state.set_status_owned(taken.error().chain());
      return;
    }
    diagram::Node node;
    node.id = *taken;
    node.kind = kind;
    node.pos = request.node_pos;
    g.nodes.push_back(std::move(node));
    placed = *taken;
  });
  if (!placed) return std::nullopt;
  const std::uint32_t id = *placed;
  if (request.pending_pin) {
    const WireDrag& pin = *request.pending_pin;
    // Kept in a local because `fit` points into it.
    diagram::NodePins pins = diagram::node_pins(kind, data, view.graph);
    if (const diagram::PinDef* fit = first_compatible_pin(pins, pin)) {
      diagram::PinRef dragged = diagram::pin_ref_new(pin.node, pin.pin);
      diagram::PinRef added = diagram::pin_ref_new(id, fit->id);
      // The automatic wire belongs to the same step as the node.
      if (pin.side == PinSide::Output) diagram::connect_pins(view.graph, dragged, added, pin.kind.exec);
      else diagram::connect_pins(view.graph, added, dragged, pin.kind.exec);
      // commit_edit has already saved the graph without the wire, so it is marked and saved again.
      // The snapshot it pushed predates the node, so no second undo step is needed.
      graph_edited(view);
      save_diagram_document(view, state);
    }
  }
  view.selection = {id};
  return id;
}

}  // namespace zub::editor::diagram_view
