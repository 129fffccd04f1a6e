/*
 * Feeds small graphs, messages and layouts built in memory to the functions that derive lists from
 * a diagram, and compares whole results, so order and duplicates count as much as content. The
 * helpers at the top build one issue, node, link or pin row each, and the tests combine them into
 * tables of cases. Nothing here opens a project or touches the disk. The last test covers pin
 * rows, the input that the anchor test writes by hand.
 */
#include "zub/editor/diagram_lists.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

using diagram::Link;
using diagram::Node;
using diagram::NodeKind;
using Ids = std::vector<std::uint32_t>;

DiagramIssue issue(std::string text, std::optional<std::uint32_t> node, bool warning) {
  DiagramIssue m;
  m.message = std::move(text);
  m.node = node;
  m.severity = warning ? diagram::IssueSeverity::Warning : diagram::IssueSeverity::Error;
  return m;
}

Node node(std::uint32_t id, NodeKind kind) {
  Node n;
  n.id = id;
  n.kind = std::move(kind);
  return n;
}

Link link(std::uint32_t from, std::string from_pin, std::uint32_t to, std::string to_pin) {
  return {{from, std::move(from_pin)}, {to, std::move(to_pin)}};
}

TEST(DiagramLists, MessagesByKindAndNode) {
  std::vector<DiagramIssue> messages = {issue("A", 3, false), issue("B", 3, true), issue("C", std::nullopt, false)};
  EXPECT_EQ(error_message_texts(messages), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(warning_message_texts(messages), (std::vector<std::string>{"B"}));
  auto on3 = node_messages(messages, node(3, diagram::kind::OnStart{}));
  ASSERT_EQ(on3.size(), 2u);
  // The result holds pointers into the vector passed in, so addresses are compared and the
  // messages must outlive the list. Errors and warnings come back together, in message order.
  EXPECT_EQ(on3[0], &messages[0]);
  EXPECT_EQ(on3[1], &messages[1]);
  EXPECT_TRUE(node_messages(messages, node(4, diagram::kind::OnStart{})).empty());
  // A message without a node belongs to no node, not even node 0.
  EXPECT_TRUE(node_messages({issue("D", std::nullopt, false)}, node(0, diagram::kind::OnStart{})).empty());
}

TEST(DiagramLists, LinksAmongCopiedNodes) {
  // A link is kept when both its ends were copied. With 1 and 2 copied, links[1] and links[2] drop
  // out because they touch 5. links[3] joins node 1 to itself, so it survives even when 1 is the
  // sole copy. The results carry the old ids, not 11 and 12.
  std::vector<Link> links = {link(1, "then", 2, "exec"), link(2, "then", 5, "exec"), link(5, "out", 1, "value"),
                             link(1, "out", 1, "in")};
  struct Case {
    std::unordered_map<std::uint32_t, std::uint32_t> copies;
    std::vector<Link> expected;
  } cases[] = {
      {{{1, 11}, {2, 12}}, {links[0], links[3]}},
      {{{1, 11}}, {links[3]}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(links_among_copied_nodes(links, c.copies), c.expected);
}

TEST(DiagramLists, EventNodesAndExecSuccessors) {
  std::vector<Node> values_only = {node(1, diagram::kind::Constant{}), node(2, diagram::kind::GetSelf{})};
  EXPECT_EQ(event_node_ids(values_only), Ids{});
  std::vector<Node> nodes = {node(9, diagram::kind::OnTimer{}), node(2, diagram::kind::Branch{}),
                             node(4, diagram::kind::OnCustomEvent{}), node(1, diagram::kind::OnStart{}),
                             node(1, diagram::kind::OnInteract{})};
  // Ids follow the order of the nodes, unsorted, and a repeated id is listed once per node.
  EXPECT_EQ(event_node_ids(nodes), (Ids{9, 4, 1, 1}));

  // The target pin decides: it must be exactly "exec", so the links into "value" and "Exec" are
  // left out, whatever pin they leave from. Node 7 appears twice for node 2 because two of its
  // links lead there.
  std::vector<Link> links = {link(2, "true", 7, "exec"), link(2, "false", 8, "exec"), link(2, "out", 9, "value"),
                             link(3, "then", 7, "exec"), link(2, "then", 7, "exec"), link(2, "x", 6, "Exec")};
  EXPECT_EQ(exec_successors(links, 2), (Ids{7, 8, 7}));
  EXPECT_EQ(exec_successors(links, 5), Ids{});
  EXPECT_EQ(exec_successors({}, 2), Ids{});

  // 1 branches to 2 and 3; 2 leads to 4, which loops back to 1; 3 also reaches 4.
  std::vector<Link> flow = {link(1, "true", 2, "exec"), link(1, "false", 3, "exec"), link(2, "then", 4, "exec"),
                            link(4, "then", 1, "exec"), link(3, "then", 4, "exec"), link(3, "out", 5, "value")};
  // The walk is depth first in link order, with the start included: 1, 2, 4, then back to 3.
  // Breadth first would give 1, 2, 3, 4. Visited nodes are skipped, which ends the loop from 4 to
  // 1, and 5 is missing because its link carries a value.
  EXPECT_EQ(exec_flow(flow, 1), (Ids{1, 2, 4, 3}));
  EXPECT_EQ(exec_flow(flow, 3), (Ids{3, 4, 1, 2}));
  EXPECT_EQ(exec_flow({}, 7), Ids{7});
}

// Every pin is made as an execution pin, even "value"; the anchor cases tell pins apart by id and
// side alone.
std::optional<diagram::PinDef> pin(std::optional<std::string> id) {
  if (!id) return std::nullopt;
  return diagram::exec_pin(*id, "");
}

PinRow row(std::optional<std::string> in, std::optional<std::string> out) { return {pin(in), pin(out)}; }

TEST(DiagramLists, PinAnchor) {
  PinRows rows;
  rows[1] = {row(std::nullopt, "then"), row("target", "value"), row("amount", "then")};
  rows[2] = {};
  // Node 1 stands at (100, 50). Inputs anchor at its left edge, x 100, and outputs 230 further
  // right, at 330. The first row is 40 below the top and each next one 24 lower: 90, 114, 138. The
  // second entry for node 1 must be ignored, or the anchors would land near 999.
  std::vector<NodeLayoutEntry> layout = {{1, {100, 50}}, {2, {0, 0}}, {1, {999, 999}}};
  struct Case {
    std::uint32_t node;
    const char* pin;
    PinSide side;
    std::optional<Vec2> anchor;
  } cases[] = {
      {1, "then", PinSide::Output, Vec2{330, 90}},  // the upper of two rows wins
      {1, "amount", PinSide::Input, Vec2{100, 138}},
      {1, "value", PinSide::Output, Vec2{330, 114}},
      {1, "target", PinSide::Output, std::nullopt},  // only on the other side
      {1, "Then", PinSide::Output, std::nullopt},
      {2, "then", PinSide::Output, std::nullopt},    // no rows
      {3, "then", PinSide::Output, std::nullopt},    // not laid out
  };
  for (const auto& c : cases)
    EXPECT_EQ(pin_anchor(rows, diagram::pin_ref_new(c.node, c.pin), c.side, layout), c.anchor)
        << c.node << " " << c.pin;
  EXPECT_EQ(pin_anchor({}, diagram::pin_ref_new(1, "then"), PinSide::Output, layout), std::nullopt);
}

TEST(DiagramPinRows, EveryNodeUnderItsId) {
  diagram::Graph graph;
  PinRows rows;
  fill_node_pin_rows(graph.nodes, graph, diagram::GameData{}, rows);
  EXPECT_TRUE(rows.empty());

  graph.nodes = {node(4, diagram::kind::Branch{}), node(7, diagram::kind::OnStart{}), node(4, diagram::kind::OnStart{})};
  rows[9] = {row("stale", std::nullopt)};
  fill_node_pin_rows(graph.nodes, graph, diagram::GameData{}, rows);
  using Rows = std::vector<PinRow>;
  // Writes each row as "input|output " with "-" for an empty side, so one string comparison checks
  // pins, sides and row order.
  auto text = [](const Rows& r) {
    std::string out;
    for (const PinRow& row : r)
      out += (row.input ? row.input->id : "-") + "|" + (row.output ? row.output->id : "-") + " ";
    return out;
  };
  ASSERT_EQ(rows.size(), 3u);  // 9 was there before and stays
  EXPECT_EQ(text(rows.at(7)), "-|then ");
  EXPECT_EQ(text(rows.at(4)), "-|then ");  // the later node of id 4 wins
  diagram::NodePins branch = diagram::node_pins(diagram::kind::Branch{}, diagram::GameData{}, graph);
  // The execution pins share the first row; every other pin has a row of its own.
  EXPECT_EQ(text(node_pin_rows(branch)), "exec|true condition|- -|false ");
  // With no execution pins there is no shared first row: the inputs come first, then the output on
  // its own row.
  diagram::NodePins values = diagram::node_pins(diagram::kind::Math{}, diagram::GameData{}, graph);
  EXPECT_EQ(text(node_pin_rows(values)), "a|- b|- -|result ");
}

}  // namespace
}  // namespace zub::editor
