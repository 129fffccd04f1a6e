#include "zub/editor/diagram_layout.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace zub::editor {
namespace {

using diagram::Graph;
using diagram::Link;
using diagram::Node;
namespace kind = diagram::kind;

Node node(std::uint32_t id, diagram::NodeKind k, Vec2 pos) {
  Node n;
  n.id = id;
  n.kind = std::move(k);
  n.pos = pos;
  return n;
}

Link link(std::uint32_t from, std::string from_pin, std::uint32_t to, std::string to_pin) {
  return {{from, std::move(from_pin)}, {to, std::move(to_pin)}};
}

Graph graph_of(std::vector<Node> nodes, std::vector<Link> links) {
  Graph g;
  g.nodes = std::move(nodes);
  g.links = std::move(links);
  g.variables.push_back({"hp", diagram::VariableScope::Object, diagram::Value{0.0}});
  return g;
}

// The layout against the rows and places every node gets when all are laid out.
TEST(DiagramLayout, AgreesWithTheRowsOfEveryNode) {
  struct Case {
    const char* name;
    Graph graph;
  } cases[] = {
      {"ids in order",
       graph_of({node(1, kind::OnStart{}, {0, 0}), node(2, kind::SetVariable{"hp"}, {300, 0}),
                 node(3, kind::GetVariable{"hp"}, {0, 200}), node(4, kind::Branch{}, {600, 0})},
                {link(1, "then", 2, "exec"), link(3, "value", 2, "value"), link(2, "then", 4, "exec")})},
      {"ids with gaps and out of order",
       graph_of({node(9, kind::Branch{}, {600, 0}), node(2, kind::OnStart{}, {0, 0}),
                 node(5, kind::SetVariable{"hp"}, {300, 0}), node(7, kind::GetVariable{"hp"}, {0, 200})},
                {link(2, "then", 5, "exec"), link(7, "value", 5, "value"), link(5, "then", 9, "exec")})},
      // The first node of an id places it, the last gives its rows.
      {"an id held twice",
       graph_of({node(1, kind::OnStart{}, {0, 0}), node(2, kind::Branch{}, {300, 0}),
                 node(2, kind::SetVariable{"hp"}, {300, 400}), node(3, kind::GetVariable{"hp"}, {0, 200})},
                {link(1, "then", 2, "exec"), link(3, "value", 2, "value"), link(2, "true", 1, "exec")})},
      {"wires to what is not there",
       graph_of({node(1, kind::OnStart{}, {0, 0}), node(2, kind::SetVariable{"hp"}, {300, 0})},
                {link(1, "then", 8, "exec"), link(8, "then", 2, "exec"), link(1, "gone", 2, "exec"),
                 link(1, "then", 2, "gone"), link(2, "exec", 1, "then")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graph& g = c.graph;
    DiagramLayout layout;
    update_diagram_layout(layout, g, {});
    PinRows rows;
    fill_node_pin_rows(g.nodes, g, {}, rows);
    std::vector<NodeLayoutEntry> places;
    for (const Node& n : g.nodes) places.push_back({n.id, n.pos});

    for (std::size_t i = 0; i < g.nodes.size(); ++i) EXPECT_EQ(layout.rows_of_node(i), rows.at(g.nodes[i].id).size());
    for (std::uint32_t id = 0; id <= 10; ++id) {
      const std::uint32_t slot = layout.slot(g, id);
      auto first = std::find_if(g.nodes.begin(), g.nodes.end(), [&](const Node& n) { return n.id == id; });
      if (first == g.nodes.end()) {
        EXPECT_EQ(slot, DiagramLayout::none) << id;
        continue;
      }
      ASSERT_NE(slot, DiagramLayout::none) << id;
      EXPECT_EQ(layout.first(slot), std::size_t(first - g.nodes.begin())) << id;
      EXPECT_EQ(slot_pin_rows(layout, slot, g, {}).size(), rows.at(id).size()) << id;
    }
    for (std::size_t i = 0; i < g.links.size(); ++i) {
      const Link& l = g.links[i];
      const DiagramLayout::WireRows& w = layout.wire_rows[i];
      auto anchor = [&](std::uint32_t row, std::uint32_t id, PinSide side) -> std::optional<Vec2> {
        if (row == DiagramLayout::none) return std::nullopt;
        return pin_anchor_at(g.nodes[layout.first(layout.slot(g, id))].pos, row, side);
      };
      const std::optional<Vec2> from = pin_anchor(rows, l.from, PinSide::Output, places);
      EXPECT_EQ(anchor(w.from, l.from.node, PinSide::Output), from) << i;
      EXPECT_EQ(anchor(w.to, l.to.node, PinSide::Input), pin_anchor(rows, l.to, PinSide::Input, places)) << i;
      if (!from) continue;
      const diagram::PinKind& out = rows.at(l.from.node)[w.from].output->kind;
      EXPECT_EQ(layout.wire_kind[i], out.exec ? DiagramLayout::wire_exec : std::uint8_t(out.type.kind)) << i;
    }
  }
}

// Positions are read afresh each frame; anything else that changes builds it again.
TEST(DiagramLayout, BuiltAgainWhenMoreThanPositionsChange) {
  const Graph base = graph_of({node(1, kind::OnStart{}, {0, 0}), node(2, kind::SetVariable{"hp"}, {300, 0}),
                               node(3, kind::DatasetRow{"enemies", std::nullopt}, {0, 200})},
                              {link(1, "then", 2, "exec")});
  gamedata::GameData with_dataset;
  with_dataset.datasets.push_back({"enemies", "Enemies", {}, {}});
  struct Case {
    const char* name;
    std::function<void(Graph&, gamedata::GameData&)> change;
    bool rebuilt;
  } cases[] = {
      {"a node moved", [](Graph& g, auto&) { g.nodes[1].pos = {320, 16}; }, false},
      {"nothing", [](Graph&, auto&) {}, false},
      {"a variable renamed", [](Graph& g, auto&) { g.variables[0].name = "mp"; }, true},
      {"a node's setting", [](Graph& g, auto&) { std::get<kind::SetVariable>(g.nodes[1].kind).name = "x"; }, true},
      {"an input value", [](Graph& g, auto&) { g.nodes[1].inputs["value"] = diagram::Value{2.0}; }, true},
      {"a node's target", [](Graph& g, auto&) { g.nodes[1].target = diagram::Picked{"Root/Door"}; }, true},
      {"a node's id", [](Graph& g, auto&) { g.nodes[2].id = 7; }, true},
      {"a wire removed", [](Graph& g, auto&) { g.links.clear(); }, true},
      {"a wire's pin", [](Graph& g, auto&) { g.links[0].to.pin = "exed"; }, true},
      {"the next id", [](Graph& g, auto&) { g.next_id = 9; }, true},
      {"the dataset gone", [](Graph&, gamedata::GameData& d) { d.datasets.clear(); }, true},
      {"a dataset field", [](Graph&, gamedata::GameData& d) {
         d.datasets[0].fields.push_back({"hp", "HP", gamedata::ValueType::of(gamedata::ValueKind::Int)});
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiagramLayout layout;
    update_diagram_layout(layout, base, with_dataset);
    Graph g = base;
    gamedata::GameData data = with_dataset;
    c.change(g, data);
    EXPECT_EQ(diagram_layout_key(g, data) != layout.key, c.rebuilt);
    update_diagram_layout(layout, g, data);
    const std::vector<diagram::DiagramIssue> issues = diagram::validate_graph(g, data);
    EXPECT_EQ(layout.problems.texts(diagram::IssueSeverity::Error), error_message_texts(issues));
    EXPECT_EQ(layout.problems.texts(diagram::IssueSeverity::Warning), warning_message_texts(issues));
    PinRows rows;
    fill_node_pin_rows(g.nodes, g, data, rows);
    for (std::size_t i = 0; i < g.nodes.size(); ++i) EXPECT_EQ(layout.rows_of_node(i), rows.at(g.nodes[i].id).size());
  }
}

TEST(DiagramLayout, ProblemsKeepTheirOrderAndShareMessages) {
  auto issue = [](std::optional<std::uint32_t> node, diagram::IssueSeverity severity, std::string message) {
    return diagram::DiagramIssue{node, std::nullopt, severity, std::move(message)};
  };
  using S = diagram::IssueSeverity;
  const DiagramProblems p = diagram_problems(
      {issue(3, S::Error, "A"), issue(std::nullopt, S::Warning, "B"), issue(0, S::Error, "A"), issue(4, S::Warning, "C")});
  EXPECT_EQ(p.messages, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(p.errors, 2u);
  EXPECT_EQ(p.warnings, 2u);
  EXPECT_EQ(p.texts(S::Error), (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(p.texts(S::Warning), (std::vector<std::string>{"B", "C"}));
  ASSERT_EQ(p.list.size(), 4u);
  EXPECT_EQ(p.message(p.list[2]), "A");
  // A problem without a node belongs to none, not to node 0.
  EXPECT_FALSE(p.list[1].has_node);
  EXPECT_TRUE(p.list[2].has_node);
  EXPECT_EQ(p.list[2].node, 0u);
}

}  // namespace
}  // namespace zub::editor
