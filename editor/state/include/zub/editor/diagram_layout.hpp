#pragma once
// What a frame of the Diagram view reads of the open graph besides node positions:
// the validation problems, each node's row count, the rows where each wire meets its
// pins and where nodes and wires lie. Kept between frames and built again only when
// the document counts an edit or the game data changes, so a frame looks at what it
// shows and little else. Kept small, a few bytes a node and a wire: the diagrams it
// serves are the big ones.
//
//   const DiagramLayout& layout = update_diagram_layout(view.layout, view.graph, view.edits, data);

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/editor/diagram_lists.hpp"

namespace zub::editor {

// A rectangle by its corners; canvas units or screen points as its user says.
struct CanvasRect {
  Vec2 min;
  Vec2 max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// How far a document has come: `graph` counts its changes, `places` the times nodes
// were set down somewhere new (the end of a drag). A layout is built again when
// `graph` moves on; only the places are laid again when `places` does.
struct DiagramEdits {
  std::uint64_t graph = 0, places = 0;
  friend bool operator==(const DiagramEdits&, const DiagramEdits&) = default;
};

// A digest of the game data; a layout is built again when it changes.
std::uint64_t game_data_key(const diagram::GameData& data);

// Items (nodes or wires, by index) listed by the square cells of the canvas their
// boxes start in, so that a frame looks only at the cells it shows. Cells come in
// levels, each 8 times as wide as the one below: an item is listed once, at the first
// level whose cells are as wide and tall as its box. One with no usable box (a
// coordinate not finite or very far out) is in `everywhere`.
struct CellIndex {
  static constexpr float cell = 1024;  // at the first level
  static constexpr int levels = 8;

  std::vector<std::uint64_t> keys;   // the cells holding items, ascending (level, row, column)
  std::vector<std::uint32_t> begin;  // where each cell's items start in `items`, and the end
  std::vector<std::uint32_t> items;
  std::vector<std::uint32_t> everywhere;
  std::uint32_t levels_used = 0;  // a bit for each level holding items

  // Lists the items below `count` by their boxes; `box` false lists an item nowhere.
  void lay(std::size_t count, const std::function<bool(std::size_t, CanvasRect&)>& box);
  // Appends every item whose box may overlap `r` (and some that do not), `everywhere`
  // included; an item may come more than once.
  void find(const CanvasRect& r, std::vector<std::uint32_t>& out) const;
};

// validate_graph's list as the panel shows it: each problem's node, severity and
// message, a message kept once however many problems share it. Each problem holds
// its node alone; what the problems of a run in the list share is held once for it.
struct DiagramProblems {
  struct Problem {
    std::uint32_t node = 0;
    std::uint32_t message : 30 = 0;  // index into `messages`
    std::uint32_t has_node : 1 = 0;
    std::uint32_t error : 1 = 0;  // else a warning
  };
  std::vector<std::uint32_t> nodes;  // validate_graph's order
  std::vector<Problem> runs;         // from the problem at index `node` on, all are as this one but for the node
  std::vector<std::string> messages;
  std::size_t errors = 0, warnings = 0;

  std::size_t size() const { return nodes.size(); }
  Problem at(std::size_t i) const;
  // The messages of that severity, in list order.
  std::vector<std::string> texts(diagram::IssueSeverity severity) const;
  const std::string& message(const Problem& p) const { return messages[p.message]; }
};
DiagramProblems diagram_problems(const std::vector<diagram::DiagramIssue>& issues);

struct DiagramLayout {
  static constexpr std::uint32_t none = 0xFFFFFFFF;

  bool built = false;
  DiagramEdits edits;  // the document's, when built
  std::uint64_t data_key = 0;
  DiagramProblems problems;
  // The problems naming a node, by the node's slot: indices into problems ordered
  // by slot, and empty when the list itself is in that order (as validation, going node
  // by node, leaves it).
  std::vector<std::uint32_t> problems_by_slot;
  bool problems_in_slot_order = true;

  // Every id has a slot. Ids held once each and ascending in node order (as ids are
  // handed out) need no table: the slot is the node's index. Otherwise `ids` holds
  // each id's first node (it places the box and the wires) and last node (it gives
  // the rows), as node_positions and fill_node_pin_rows take them.
  struct IdNodes {
    std::uint32_t id = 0;
    std::uint32_t first = 0, last = 0;
  };
  bool ids_in_order = true;
  std::vector<IdNodes> ids;                 // ascending id; empty while ids_in_order
  std::vector<std::uint32_t> slot_of_node;  // empty while ids_in_order

  // Row counts and rows from this one up are kept aside: most nodes have a few rows.
  static constexpr std::uint8_t kept_aside = 0xFF;
  // Per node, the row count of its id's rows.
  std::vector<std::uint8_t> node_rows;
  std::unordered_map<std::uint32_t, std::uint32_t> many_rows;

  // Per link, the row of its output pin and of its input pin, and what colours it:
  // wire_exec, or the value kind. A row kept aside is under link << 1 (1 for the input
  // end); kept_aside with nothing there: the node or the pin is missing.
  struct WireRows {
    std::uint8_t from = kept_aside, to = kept_aside;
  };
  static constexpr std::uint8_t wire_exec = 0x80;
  std::vector<WireRows> wire_rows;
  std::unordered_map<std::uint64_t, std::uint32_t> far_wire_rows;
  std::vector<std::uint8_t> wire_kind;

  // Per slot, the rows a wire reaches: bit r for the input of row r, bit 4 + r for
  // its output, for the first 4 rows; the rows after those are in `more_wired`
  // (slot << 32 | row << 1 | 1 for an input), ascending.
  std::vector<std::uint8_t> wired;
  std::vector<std::uint64_t> more_wired;

  // Filled by the canvas, which measures text: for a node beside the shown part, its
  // x when measured and how far left and right its texts reach. `text_fonts` names
  // the fonts measured with; other fonts start it afresh.
  std::unordered_map<std::uint32_t, std::array<float, 3>> text_reach;
  std::uint64_t text_fonts = 0;

  // Laid by the canvas: where the nodes (with the reach of their texts) and the wires
  // lay when last laid, and the nodes moved since, looked at wherever they are, with
  // the wires they place.
  struct Places {
    bool laid = false;
    std::uint64_t fonts = 0;  // text_fonts when laid
    CellIndex nodes, wires;
    std::vector<std::uint32_t> moved;  // node indices
    std::vector<bool> is_moved;
    std::vector<std::uint32_t> moved_wires;
    bool moved_wires_known = true;

    // The nodes, and the wires, that may lie in `r` (the moved ones among them),
    // ascending, each once.
    std::vector<std::uint32_t> nodes_near(const CanvasRect& r) const;
    std::vector<std::uint32_t> wires_near(const CanvasRect& r) const;
  } places;

  std::size_t slot_count(const diagram::Graph& graph) const { return ids_in_order ? graph.nodes.size() : ids.size(); }
  // The slot of an id; none without a node of that id.
  std::uint32_t slot(const diagram::Graph& graph, std::uint32_t id) const;
  std::uint32_t slot_of(std::size_t node) const {
    return ids_in_order ? static_cast<std::uint32_t>(node) : slot_of_node[node];
  }
  std::uint32_t first(std::uint32_t slot) const { return ids_in_order ? slot : ids[slot].first; }
  std::uint32_t last(std::uint32_t slot) const { return ids_in_order ? slot : ids[slot].last; }
  std::uint32_t rows_of_node(std::size_t node) const {
    return node_rows[node] != kept_aside ? node_rows[node] : many_rows.at(static_cast<std::uint32_t>(node));
  }
  // The row where the wire of a link meets its node on that side; none without one.
  std::uint32_t wire_row(std::size_t link, PinSide side) const;
  // Whether a wire reaches the pin on that side of the row.
  bool wired_row(std::uint32_t slot, std::size_t row, PinSide side) const;
  // The indices into problems of the problems naming the id in `slot`, list order.
  std::vector<std::uint32_t> problems_of(const diagram::Graph& graph, std::uint32_t slot) const;
  // Calls `f` with each node index holding the id (none without a node of it).
  void for_nodes_of_id(const diagram::Graph& graph, std::uint32_t id, const std::function<void(std::size_t)>& f) const;
};

// Rebuilds the layout when the document counts an edit since it was built, or the
// data changed; forgets the places when only they changed.
const DiagramLayout& update_diagram_layout(DiagramLayout& layout, const diagram::Graph& graph, DiagramEdits edits,
                                           const diagram::GameData& data);

// A node moved in place (as in a drag): the frames look at it, and at its wires,
// wherever it is until the places are laid again.
void diagram_node_moved(DiagramLayout& layout, std::size_t node);

// The rows of the id in `slot`, laid out afresh (the pins of its last node).
std::vector<PinRow> slot_pin_rows(const DiagramLayout& layout, std::uint32_t slot, const diagram::Graph& graph,
                                  const diagram::GameData& data);

}  // namespace zub::editor
