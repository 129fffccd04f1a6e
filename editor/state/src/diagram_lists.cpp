/*
 * Filters a diagram's issues, links and nodes into lists, and works out where a pin sits on a
 * drawn node. Rows are built from a node's pins and stored by node id; anchor lookups then combine
 * them with the node's place in the layout. No state is kept here, so the caller must fill the
 * rows before asking for anchors and refill them when a node's pins change.
 */
#include "zub/editor/diagram_lists.hpp"

#include <algorithm>
#include <unordered_set>

namespace zub::editor {

namespace {
std::vector<std::string> texts_with(const std::vector<DiagramIssue>& messages, diagram::IssueSeverity severity) {
  std::vector<std::string> out;
  for (const DiagramIssue& m : messages)
    if (m.severity == severity) out.push_back(m.message);
  return out;
}
}  // namespace

std::vector<std::string> error_message_texts(const std::vector<DiagramIssue>& messages) {
  return texts_with(messages, diagram::IssueSeverity::Error);
}

std::vector<std::string> warning_message_texts(const std::vector<DiagramIssue>& messages) {
  return texts_with(messages, diagram::IssueSeverity::Warning);
}

// The pointers refer to elements of `messages`, so they hold only while that vector lives and is
// not changed. Issues without a node are skipped.
std::vector<const DiagramIssue*> node_messages(const std::vector<DiagramIssue>& messages, const diagram::Node& node) {
  std::vector<const DiagramIssue*> out;
  for (const DiagramIssue& m : messages)
    if (m.node && *m.node == node.id) out.push_back(&m);
  return out;
}

// Both ends must be keys of `copies`. The links come back with their old node ids; mapping them to
// the new ones is left to the caller.
std::vector<diagram::Link> links_among_copied_nodes(const std::vector<diagram::Link>& links,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& copies) {
  std::vector<diagram::Link> out;
  if (copies.empty()) return out;
  for (const diagram::Link& link : links)
    if (copies.contains(link.from.node) && copies.contains(link.to.node)) out.push_back(link);
  return out;
}

std::vector<std::uint32_t> event_node_ids(const std::vector<diagram::Node>& nodes) {
  // The event kinds are the first six alternatives of NodeKind.
  static_assert(std::is_same_v<std::variant_alternative_t<5, diagram::NodeKind>, diagram::kind::OnCustomEvent>);
  // With both ends pinned, a kind inserted before or among these six stops the build instead of
  // shifting the index test below.
  static_assert(std::is_same_v<std::variant_alternative_t<0, diagram::NodeKind>, diagram::kind::OnStart>);
  std::vector<std::uint32_t> out;
  for (const diagram::Node& n : nodes)
    if (n.kind.index() < 6) out.push_back(n.id);
  return out;
}

std::vector<std::uint32_t> exec_successors(const std::vector<diagram::Link>& links, std::uint32_t node) {
  std::vector<std::uint32_t> out;
  for (const diagram::Link& link : links)
    if (link.from.node == node && link.to.pin == "exec") out.push_back(link.to.node);
  return out;
}

// Depth-first walk that lists `start` first, even when it has no links. With links 1->2, 1->3 and
// 2->4, starting at 1 gives 1, 2, 4, 3.
std::vector<std::uint32_t> exec_flow(const std::vector<diagram::Link>& links, std::uint32_t start) {
  std::vector<std::uint32_t> order;
  std::unordered_set<std::uint32_t> seen;
  std::vector<std::uint32_t> stack{start};
  while (!stack.empty()) {
    std::uint32_t id = stack.back();
    stack.pop_back();
    // A node can be stacked more than once before it is visited; skipping repeats also ends loops
    // in the graph.
    if (!seen.insert(id).second) continue;
    order.push_back(id);
    auto next = exec_successors(links, id);
    // Pushed in reverse so the first link's target is on top and is followed first.
    stack.insert(stack.end(), next.rbegin(), next.rend());
  }
  return order;
}

std::optional<std::size_t> pin_row(const std::vector<PinRow>& rows, std::string_view pin, PinSide side) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& slot = side == PinSide::Output ? rows[i].output : rows[i].input;
    if (slot && slot->id == pin) return i;
  }
  return std::nullopt;
}

Vec2 pin_anchor_at(Vec2 top_left, std::size_t row, PinSide side) {
  float x = top_left.x + (side == PinSide::Output ? node_output_x : 0.0f);
  // The middle of the row, 2 lower: row 2 lies two and a half row heights plus 2 below the header.
  float y = top_left.y + node_header_height + node_row_height * static_cast<float>(row) + node_row_height / 2 + 2;
  return Vec2{x, y};
}

std::optional<Vec2> pin_anchor_in_rows(const std::vector<PinRow>& rows, std::string_view pin, PinSide side,
                                       Vec2 top_left) {
  std::optional<std::size_t> row = pin_row(rows, pin, side);
  if (!row) return std::nullopt;
  return pin_anchor_at(top_left, *row, side);
}

// Gives nothing when the node has no layout entry, no stored rows, or no such pin on that side.
std::optional<Vec2> pin_anchor(const PinRows& rows, const diagram::PinRef& pin, PinSide side,
                               const std::vector<NodeLayoutEntry>& layout) {
  const NodeLayoutEntry* entry = nullptr;
  for (const NodeLayoutEntry& e : layout)
    if (e.node == pin.node) {
      entry = &e;
      break;
    }
  if (!entry) return std::nullopt;
  auto it = rows.find(pin.node);
  if (it == rows.end()) return std::nullopt;
  return pin_anchor_in_rows(it->second, pin.pin, side, entry->top_left);
}

std::vector<PinRow> node_pin_rows(diagram::NodePins pins) {
  std::vector<PinRow> rows;
  rows.reserve(pins.inputs.size() + pins.outputs.size());
  auto first_exec = [](std::vector<diagram::PinDef>& list) -> std::optional<diagram::PinDef> {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->kind.exec) {
        diagram::PinDef pin = std::move(*it);
        // Taken out of the list so that the loops below don't give this pin a second row.
        list.erase(it);
        return pin;
      }
    return std::nullopt;
  };
  std::optional<diagram::PinDef> exec_in = first_exec(pins.inputs);
  std::optional<diagram::PinDef> exec_out = first_exec(pins.outputs);
  // The first exec input and output share the top row; either side may be empty.
  if (exec_in || exec_out) rows.push_back(PinRow{std::move(exec_in), std::move(exec_out)});
  // Further exec inputs get no row, while further exec outputs get their own below.
  for (diagram::PinDef& pin : pins.inputs)
    if (!pin.kind.exec) rows.push_back(PinRow{std::move(pin), std::nullopt});
  for (diagram::PinDef& pin : pins.outputs) rows.push_back(PinRow{std::nullopt, std::move(pin)});
  return rows;
}

// Replaces the rows of the given nodes; entries for other ids stay in the map.
void fill_node_pin_rows(const std::vector<diagram::Node>& nodes, const diagram::Graph& graph,
                        const diagram::GameData& data, PinRows& rows) {
  for (const diagram::Node& node : nodes)
    rows.insert_or_assign(node.id, node_pin_rows(diagram::node_pins(node.kind, data, graph)));
}

}  // namespace zub::editor
