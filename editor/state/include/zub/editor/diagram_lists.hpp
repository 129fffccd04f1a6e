#pragma once
// List rules of the diagram editor: the validator's messages behind the error and
// warning counters and on one node, the links a duplication copies, the event
// nodes and execution successors that trace a diagram's flow, and where a pin's
// wire ends in the node layout of a frame. Pure; input order kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/diagram/catalogue.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"

namespace zub::editor {

using diagram::DiagramIssue;

std::vector<std::string> error_message_texts(const std::vector<DiagramIssue>& messages);
std::vector<std::string> warning_message_texts(const std::vector<DiagramIssue>& messages);
// The messages that name this node; one without a node belongs to none.
std::vector<const DiagramIssue*> node_messages(const std::vector<DiagramIssue>& messages, const diagram::Node& node);
// Copies of the links whose two end nodes are both being duplicated (keys of `copies`).
std::vector<diagram::Link> links_among_copied_nodes(const std::vector<diagram::Link>& links,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& copies);

// Ids of the nodes of the six event kinds (OnStart .. OnCustomEvent), node order.
std::vector<std::uint32_t> event_node_ids(const std::vector<diagram::Node>& nodes);
// The target nodes of the links out of `node` into an "exec" pin, link order, repeats kept.
std::vector<std::uint32_t> exec_successors(const std::vector<diagram::Link>& links, std::uint32_t node);
// The nodes reached from `start` along execution wires, depth-first with the first
// wire followed first, each once, `start` itself first.
std::vector<std::uint32_t> exec_flow(const std::vector<diagram::Link>& links, std::uint32_t start);

// --- pin anchors ---
inline constexpr float node_header_height = 26;
inline constexpr float node_row_height = 24;
inline constexpr float node_output_x = 230;

struct NodeLayoutEntry {
  std::uint32_t node = 0;
  Vec2 top_left;  // canvas units
};
// One row of a node's box: a pin on the left edge, one on the right, or both.
struct PinRow {
  std::optional<diagram::PinDef> input;
  std::optional<diagram::PinDef> output;
};
using PinRows = std::unordered_map<std::uint32_t, std::vector<PinRow>>;
enum class PinSide : std::uint8_t { Output, Input };

// The rows of a node's box: the first execution input beside the first execution
// output, then a row for each value input, then one for each remaining output.
// Execution inputs after the first get no row.
std::vector<PinRow> node_pin_rows(diagram::NodePins pins);
// The rows of every node under its id; a later node with the same id replaces the rows.
void fill_node_pin_rows(const std::vector<diagram::Node>& nodes, const diagram::Graph& graph,
                        const diagram::GameData& data, PinRows& rows);

// The row holding the pin on that side; none without one.
std::optional<std::size_t> pin_row(const std::vector<PinRow>& rows, std::string_view pin, PinSide side);
// Where a wire meets the pin on that side of row `row` of a node whose box has its
// top left at `top_left`.
Vec2 pin_anchor_at(Vec2 top_left, std::size_t row, PinSide side);

// The point where a wire meets the pin of a node whose box has its top left at
// `top_left`: the row's vertical middle, 2 units lower, at the box's left edge
// (inputs) or 230 units right of it (outputs). None without such a pin on that side.
std::optional<Vec2> pin_anchor_in_rows(const std::vector<PinRow>& rows, std::string_view pin, PinSide side,
                                       Vec2 top_left);
// The same for a node of the frame's layout; none when it is not laid out.
std::optional<Vec2> pin_anchor(const PinRows& rows, const diagram::PinRef& pin, PinSide side,
                               const std::vector<NodeLayoutEntry>& layout);

}  // namespace zub::editor
