/*
 * Compares the cached diagram layout with answers worked out the slow way: pin rows of every node,
 * a fresh validation and a plain search through the wires. The layout gives each node id a slot,
 * and rows, wire ends, problems and wired pins are then read through it. It must be updated before
 * use, and is rebuilt only when counted edits, the game data or the number of nodes or wires say
 * so. The cell index, which finds canvas items near a rectangle, and the list of problems with
 * shared messages are tested separately.
 */
#include "zub/editor/diagram_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace zub::editor {
namespace {

using diagram::Graph;
using diagram::Link;
using diagram::Node;
namespace kind = diagram::kind;

// Short form for the tables below, which need only an id, a kind and a position.
Node node(std::uint32_t id, diagram::NodeKind k, Vec2 pos) {
  Node n;
  n.id = id;
  n.kind = std::move(k);
  n.pos = pos;
  return n;
}

// Runs from an output pin to an input pin. Neither end is checked, so a case can name nodes or
// pins that do not exist.
Link link(std::uint32_t from, std::string from_pin, std::uint32_t to, std::string to_pin) {
  return {{from, std::move(from_pin)}, {to, std::move(to_pin)}};
}

// Every graph gets the variable "hp", so nodes that use it are valid, while those that name "gone"
// produce problems.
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
      // Row counts and rows past what a byte holds are kept aside.
      {"a node of many rows",
       graph_of({node(1, kind::GetVariable{"hp"}, {0, 0}),
                 node(2, kind::RunScript{"f", std::vector(300, gamedata::ValueType::of(gamedata::ValueKind::Float))},
                      {300, 0})},
                {link(1, "value", 2, "arg3"), link(1, "value", 2, "arg253"), link(1, "value", 2, "arg299")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graph& g = c.graph;
    // Starts empty, so this first update builds everything from the graph.
    DiagramLayout layout;
    update_diagram_layout(layout, g, {}, {});
    PinRows rows;
    // The reference: rows by node id. When two nodes share an id, one entry serves both, so the
    // layout has to report the same number of rows for each of them.
    fill_node_pin_rows(g.nodes, g, {}, rows);
    std::vector<NodeLayoutEntry> places;
    for (const Node& n : g.nodes) places.push_back({n.id, n.pos});

    for (std::size_t i = 0; i < g.nodes.size(); ++i) EXPECT_EQ(layout.rows_of_node(i), rows.at(g.nodes[i].id).size());
    // Runs past the ids in use at both ends, so 0, the gaps and 10 also check that an unknown id
    // gives none and not a neighbour's slot.
    for (std::uint32_t id = 0; id <= 10; ++id) {
      const std::uint32_t slot = layout.slot(g, id);
      // A linear search from the front, which settles that the first node with an id is the one
      // that counts for its place.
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
      // Turns a row from the layout back into a point, so that it can be compared with the
      // reference. A missing row becomes an empty value, the same answer pin_anchor gives for a
      // wire end that is not there.
      auto anchor = [&](std::uint32_t row, std::uint32_t id, PinSide side) -> std::optional<Vec2> {
        if (row == DiagramLayout::none) return std::nullopt;
        return pin_anchor_at(g.nodes[layout.first(layout.slot(g, id))].pos, row, side);
      };
      const std::optional<Vec2> from = pin_anchor(rows, l.from, PinSide::Output, places);
      const std::uint32_t from_row = layout.wire_row(i, PinSide::Output);
      EXPECT_EQ(anchor(from_row, l.from.node, PinSide::Output), from) << i;
      EXPECT_EQ(anchor(layout.wire_row(i, PinSide::Input), l.to.node, PinSide::Input),
                pin_anchor(rows, l.to, PinSide::Input, places))
          << i;
      // Without an output pin there is no row to index below and no type to compare.
      if (!from) continue;
      const diagram::PinKind& out = rows.at(l.from.node)[from_row].output->kind;
      // A wire takes its kind from the pin it starts at: a marker of its own for execution,
      // otherwise the kind of value it carries.
      EXPECT_EQ(layout.wire_kind[i], out.exec ? DiagramLayout::wire_exec : std::uint8_t(out.type.kind)) << i;
    }
  }
}

// Positions are read afresh each frame; an edit the document counts, a change of the
// game data, or one of the node or wire count builds it again.
TEST(DiagramLayout, BuiltAgainWhenTheDocumentCountsAnEditOrTheDataChanges) {
  const Graph base = graph_of({node(1, kind::OnStart{}, {0, 0}), node(2, kind::SetVariable{"hp"}, {300, 0}),
                               node(3, kind::DatasetRow{"enemies", std::nullopt}, {0, 200})},
                              {link(1, "then", 2, "exec")});
  // The base graph has a node that uses this dataset, so removing the dataset or adding a field to
  // it changes what the layout has to hold.
  gamedata::GameData with_dataset;
  with_dataset.datasets.push_back({"enemies", "Enemies", {}, {}});
  struct Case {
    const char* name;
    std::function<void(Graph&, gamedata::GameData&, DiagramEdits&)> change;
    // Whether the second update is expected to throw away what was built. Moving a node does not
    // count; its position is read from the graph when needed.
    bool rebuilt;
  } cases[] = {
      {"a node moved", [](Graph& g, auto&, auto&) { g.nodes[1].pos = {320, 16}; }, false},
      {"nodes set down", [](Graph& g, auto&, DiagramEdits& e) { g.nodes[1].pos = {320, 16}, ++e.places; }, false},
      {"nothing", [](Graph&, auto&, auto&) {}, false},
      {"a variable renamed", [](Graph& g, auto&, DiagramEdits& e) { g.variables[0].name = "mp", ++e.graph; }, true},
      {"a node's setting",
       [](Graph& g, auto&, DiagramEdits& e) { std::get<kind::SetVariable>(g.nodes[1].kind).name = "x", ++e.graph; },
       true},
      {"a node's id", [](Graph& g, auto&, DiagramEdits& e) { g.nodes[2].id = 7, ++e.graph; }, true},
      {"a wire's pin", [](Graph& g, auto&, DiagramEdits& e) { g.links[0].to.pin = "exed", ++e.graph; }, true},
      // Counted or not, a node or wire more or less never leaves the layout short.
      {"a wire removed, not counted", [](Graph& g, auto&, auto&) { g.links.clear(); }, true},
      {"a node added, not counted", [](Graph& g, auto&, auto&) { g.nodes.push_back(node(4, kind::Branch{}, {0, 0})); },
       true},
      {"the dataset gone", [](Graph&, gamedata::GameData& d, auto&) { d.datasets.clear(); }, true},
      {"a dataset field", [](Graph&, gamedata::GameData& d, auto&) {
         d.datasets[0].fields.push_back({"hp", "HP", gamedata::ValueType::of(gamedata::ValueKind::Int)});
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiagramLayout layout;
    // Counts other than zero, so the layout has to compare with what it stored and cannot rely on
    // a fresh start.
    DiagramEdits edits{3, 5};
    update_diagram_layout(layout, base, edits, with_dataset);
    // What the canvas adds to the layout goes with a rebuild; the places go when nodes are set down.
    layout.text_reach[1] = {0, 0, 0};
    // Together with the text entry above, this serves as a mark: whether it is still there after
    // the next update tells if the layout was rebuilt.
    layout.places.laid = true;
    // Works on copies, so that one case's change does not reach the next.
    Graph g = base;
    gamedata::GameData data = with_dataset;
    c.change(g, data, edits);
    update_diagram_layout(layout, g, edits, data);
    EXPECT_EQ(layout.text_reach.empty(), c.rebuilt);
    // Two ways to lose the places: a rebuild, or a counted edit of either sort. Setting nodes down
    // raises the places count alone, so the text entry survives but the places are laid again.
    EXPECT_EQ(layout.places.laid, (edits == DiagramEdits{3, 5}) && !c.rebuilt);
    // The counts are stored without a rebuild too; otherwise the same edit would look new at every
    // update.
    EXPECT_EQ(layout.edits, edits);
    // Validated from scratch after the change. The layout's own problems must match this even in
    // the cases where it was not rebuilt.
    const std::vector<diagram::DiagramIssue> issues = diagram::validate_graph(g, data);
    EXPECT_EQ(layout.problems.texts(diagram::IssueSeverity::Error), error_message_texts(issues));
    EXPECT_EQ(layout.problems.texts(diagram::IssueSeverity::Warning), warning_message_texts(issues));
    PinRows rows;
    fill_node_pin_rows(g.nodes, g, data, rows);
    for (std::size_t i = 0; i < g.nodes.size(); ++i) EXPECT_EQ(layout.rows_of_node(i), rows.at(g.nodes[i].id).size());
  }
}

// Each node's problems and wired pins come from the layout by its slot, however the
// problems and ids are ordered.
TEST(DiagramLayout, ProblemsAndWiredPinsByNode) {
  struct Case {
    const char* name;
    Graph graph;
  } cases[] = {
      {"ids in order",
       graph_of({node(1, kind::SetVariable{"gone"}, {0, 0}), node(2, kind::SetVariable{"hp"}, {300, 0}),
                 node(3, kind::GetVariable{"gone"}, {0, 200})},
                {link(1, "then", 2, "exec"), link(3, "value", 2, "value")})},
      {"ids out of order",
       graph_of({node(9, kind::GetVariable{"gone"}, {0, 200}), node(2, kind::SetVariable{"gone"}, {0, 0}),
                 node(5, kind::SetVariable{"hp"}, {300, 0})},
                {link(2, "then", 5, "exec"), link(9, "value", 5, "value"), link(9, "value", 2, "value")})},
      {"wires to pins that are not there",
       graph_of({node(1, kind::OnStart{}, {0, 0}), node(2, kind::SetVariable{"gone"}, {300, 0})},
                {link(1, "gone", 2, "exec"), link(1, "then", 2, "gone"), link(1, "then", 8, "exec")})},
      {"wires to late rows",
       graph_of({node(1, kind::GetVariable{"gone"}, {0, 0}),
                 node(2, kind::RunScript{"f", std::vector(8, gamedata::ValueType::of(gamedata::ValueKind::Float))},
                      {300, 0})},
                {link(1, "value", 2, "arg2"), link(1, "value", 2, "arg6")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graph& g = c.graph;
    DiagramLayout layout;
    // The empty game data is enough, as the problems wanted here come from the unknown variable
    // and from bad wires.
    update_diagram_layout(layout, g, {}, {});
    const std::vector<diagram::DiagramIssue> issues = diagram::validate_graph(g, {});
    for (const Node& n : g.nodes) {
      SCOPED_TRACE(n.id);
      const std::uint32_t slot = layout.slot(g, n.id);
      std::vector<std::string> expected, got;
      // Both lists are compared in order, so the layout must keep a node's problems in the
      // sequence in which validation found them.
      for (const diagram::DiagramIssue* issue : node_messages(issues, n)) expected.push_back(issue->message);
      for (std::uint32_t i : layout.problems_of(g, slot)) got.push_back(layout.problems.message(layout.problems.at(i)));
      EXPECT_EQ(got, expected);
      const std::vector<PinRow> rows = slot_pin_rows(layout, slot, g, {});
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (PinSide side : {PinSide::Input, PinSide::Output}) {
          const auto& pin = side == PinSide::Input ? rows[r].input : rows[r].output;
          // The slow answer: a pin is wired if some link ends on this node and names this pin on
          // the matching side. A link that names a pin without a row therefore marks nothing.
          const bool wired = pin && std::any_of(g.links.begin(), g.links.end(), [&](const Link& l) {
                               const diagram::PinRef& end = side == PinSide::Input ? l.to : l.from;
                               return end.node == n.id && end.pin == pin->id;
                             });
          EXPECT_EQ(layout.wired_row(slot, r, side), wired) << r;
        }
    }
  }
}

// Whatever the boxes and the rectangle asked about, every item whose box overlaps it is found.
TEST(CellIndex, FindsEveryItemOverlappingTheRectangle) {
  // Infinity and NaN are put in both the boxes and the questions, since turning such a value into
  // a cell number is not defined in C++.
  constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Does not sort the corners, so a rectangle that is inside out, like the last one asked about,
  // can be passed as it is.
  auto box = [](float x0, float y0, float x1, float y1) { return CanvasRect{{x0, y0}, {x1, y1}}; };
  const std::vector<CanvasRect> boxes = {
      box(0, 0, 230, 80),  box(1000, 1000, 1230, 1080), box(-5000, -20, -4770, 60),  // small, one cell
      box(0, 2000, 30000, 2160),                                                     // a long wire
      box(-1e30f, 0, 1e30f, 10),                                                     // too many cells
      box(1e30f, 1e30f, 1e30f + 230, 1e30f + 80),                                    // very far out
      box(nan, 0, 230, 80),       box(0, -inf, 230, 80),                              // not usable
      box(1023, 1023, 1025, 1025), box(-1, -1, 0, 0),                                 // on cell corners
  };
  const std::vector<CanvasRect> asked = {
      box(-100, -100, 100, 100), box(1100, 1050, 1200, 1060), box(20000, 2100, 20001, 2101),
      box(-10000, -10000, 10000, 10000), box(1024, 1024, 1024, 1024), box(5e29f, 5e29f, 2e30f, 2e30f),
      box(-inf, -inf, inf, inf), box(nan, nan, nan, nan), box(-4800, 0, -4790, 1), box(50, 50, 40, 40)};
  CellIndex index;
  // The callback fills in the box of item i and returns true, so every item takes part, the
  // unusable ones included.
  index.lay(boxes.size(), [&](std::size_t i, CanvasRect& b) {
    b = boxes[i];
    return true;
  });
  // Edges that touch count as overlapping, which matters for the boxes on cell corners. A
  // comparison with NaN is false, so a NaN box is never required to be found.
  auto overlap = [](const CanvasRect& a, const CanvasRect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
  };
  for (const CanvasRect& r : asked) {
    SCOPED_TRACE(::testing::Message() << r.min.x << "," << r.min.y << " " << r.max.x << "," << r.max.y);
    std::vector<std::uint32_t> found;
    // The index may return more than what overlaps, so the loop below fails only for an
    // overlapping item that is missing.
    index.find(r, found);
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
      EXPECT_TRUE(!overlap(boxes[i], r) || std::find(found.begin(), found.end(), i) != found.end()) << i;
  }
  // Far from the placed ones, only those listed everywhere come: that is what the cells are for.
  std::vector<std::uint32_t> found;
  // The four expected are the box too wide for cells, the one very far out, and the two with NaN
  // or infinity. The long wire, item 3, is not among them, as it is kept in the cells it crosses.
  index.find(box(200000, 200000, 200100, 200100), found);
  // Sorted first, so the check does not depend on the order in which items are returned.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::uint32_t>{4, 5, 6, 7}));
}

TEST(DiagramLayout, ProblemsKeepTheirOrderAndShareMessages) {
  auto issue = [](std::optional<std::uint32_t> node, diagram::IssueSeverity severity, std::string message) {
    return diagram::DiagramIssue{node, std::nullopt, severity, std::move(message)};
  };
  using S = diagram::IssueSeverity;
  // Five problems with three different texts. Nodes 3 and 0 share "A", nodes 4 and 6 share "C",
  // and one has no node.
  const DiagramProblems p =
      diagram_problems({issue(3, S::Error, "A"), issue(std::nullopt, S::Warning, "B"), issue(0, S::Error, "A"),
                        issue(4, S::Warning, "C"), issue(6, S::Warning, "C")});
  // Each text is stored once, in the order of first use.
  EXPECT_EQ(p.messages, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(p.errors, 2u);
  EXPECT_EQ(p.warnings, 3u);
  // Asked for by severity, a shared text comes back once for each problem, so these lengths match
  // the counts of 2 and 3 above.
  EXPECT_EQ(p.texts(S::Error), (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(p.texts(S::Warning), (std::vector<std::string>{"B", "C", "C"}));
  ASSERT_EQ(p.size(), 5u);
  // Sharing "C" with the problem before it does not merge the two: the entry keeps its own node.
  EXPECT_EQ(p.at(4).node, 6u);
  EXPECT_EQ(p.message(p.at(4)), "C");
  EXPECT_EQ(p.message(p.at(2)), "A");
  // A problem without a node belongs to none, not to node 0.
  EXPECT_FALSE(p.at(1).has_node);
  EXPECT_TRUE(p.at(2).has_node);
  // Node 0 is a real id, so the number alone cannot tell it from no node. The flag has to be read
  // first.
  EXPECT_EQ(p.at(2).node, 0u);
}

}  // namespace
}  // namespace zub::editor
