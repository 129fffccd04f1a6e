#pragma once
// What a frame of the Diagram view reads of the open graph besides node positions:
// the validation problems, each node's row count and the rows where each wire meets
// its pins. Kept between frames and built again only when the graph (positions
// aside) or the game data changes, so a frame of an unchanged diagram, or of one
// whose nodes are being dragged, reads positions and little else per node. Kept
// small, a few bytes a node and a wire: the diagrams it serves are the big ones.
//
//   const DiagramLayout& layout = update_diagram_layout(view.layout, view.graph, data);

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/editor/diagram_lists.hpp"

namespace zub::editor {

// A digest of everything in the graph but the node positions, and of the game data.
// A layout is rebuilt when it differs from the one the layout was built for.
std::uint64_t diagram_layout_key(const diagram::Graph& graph, const diagram::GameData& data);

// validate_graph's list as the panel shows it: each problem's node, severity and
// message, a message kept once however many problems share it.
struct DiagramProblems {
  struct Problem {
    std::uint32_t node = 0;
    std::uint32_t message : 30 = 0;  // index into `messages`
    std::uint32_t has_node : 1 = 0;
    std::uint32_t error : 1 = 0;  // else a warning
  };
  std::vector<Problem> list;  // validate_graph's order
  std::vector<std::string> messages;
  std::size_t errors = 0, warnings = 0;

  // The messages of that severity, in list order.
  std::vector<std::string> texts(diagram::IssueSeverity severity) const;
  const std::string& message(const Problem& p) const { return messages[p.message]; }
};
DiagramProblems diagram_problems(const std::vector<diagram::DiagramIssue>& issues);

struct DiagramLayout {
  static constexpr std::uint32_t none = 0xFFFFFFFF;

  std::uint64_t key = 0;
  bool built = false;
  DiagramProblems problems;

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

  // Per node, the row count of its id's rows; counts from 0xFFFF up are kept aside.
  std::vector<std::uint16_t> node_rows;
  std::unordered_map<std::uint32_t, std::uint32_t> many_rows;

  // Per link, the row of its output pin and of its input pin (none when the node or
  // the pin is missing), and what colours it: wire_exec, or the value kind.
  struct WireRows {
    std::uint32_t from = none, to = none;
  };
  static constexpr std::uint8_t wire_exec = 0x80;
  std::vector<WireRows> wire_rows;
  std::vector<std::uint8_t> wire_kind;

  // Filled by the canvas, which measures text: for a node beside the shown part, its
  // x when measured and how far left and right its texts reach. `text_fonts` names
  // the fonts measured with; other fonts start it afresh.
  std::unordered_map<std::uint32_t, std::array<float, 3>> text_reach;
  std::uint64_t text_fonts = 0;

  std::size_t slot_count(const diagram::Graph& graph) const { return ids_in_order ? graph.nodes.size() : ids.size(); }
  // The slot of an id; none without a node of that id.
  std::uint32_t slot(const diagram::Graph& graph, std::uint32_t id) const;
  std::uint32_t slot_of(std::size_t node) const {
    return ids_in_order ? static_cast<std::uint32_t>(node) : slot_of_node[node];
  }
  std::uint32_t first(std::uint32_t slot) const { return ids_in_order ? slot : ids[slot].first; }
  std::uint32_t last(std::uint32_t slot) const { return ids_in_order ? slot : ids[slot].last; }
  std::uint32_t rows_of_node(std::size_t node) const {
    return node_rows[node] != 0xFFFF ? node_rows[node] : many_rows.at(static_cast<std::uint32_t>(node));
  }
};

// Rebuilds the layout when the graph or the data changed since it was built.
const DiagramLayout& update_diagram_layout(DiagramLayout& layout, const diagram::Graph& graph,
                                           const diagram::GameData& data);

// The rows of the id in `slot`, laid out afresh (the pins of its last node).
std::vector<PinRow> slot_pin_rows(const DiagramLayout& layout, std::uint32_t slot, const diagram::Graph& graph,
                                  const diagram::GameData& data);

}  // namespace zub::editor
