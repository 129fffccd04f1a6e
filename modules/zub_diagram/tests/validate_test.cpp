/*
 * Builds small node graphs by hand, passes them to validate_graph and compares the issues it
 * returns, written as text, with the expected lists. The node and wire helpers make the parts of a
 * graph, game_data supplies the dataset and constant that some nodes refer to, and show flattens
 * an issue into one comparable line. Two further tests cover graphs of about 100,000 nodes and a
 * result that holds only a warning.
 */
#include <gtest/gtest.h>

#include "zub/diagram/validate.hpp"

namespace zub::diagram {
namespace {

using gamedata::GameData;

// Stored input values are keyed by pin name; left out, the node has none, so its pins depend on
// wires or defaults.
Node node(std::uint32_t id, NodeKind k, std::map<std::string, Value> inputs = {}) {
  return Node{id, std::move(k), {}, std::move(inputs), SelfObject{}};
}
// The direction matters: a and pa are the output end, b and pb the input end. wire(1, "then", 2,
// "exec") lets node 1 trigger node 2.
Link wire(std::uint32_t a, std::string pa, std::uint32_t b, std::string pb) {
  return Link{{a, std::move(pa)}, {b, std::move(pb)}};
}

// One issue written as "node/pin E|W message" (pin "-" when absent).
std::string show(const DiagramIssue& i) {
  // Any severity other than Error prints as W.
  return fmt::format("{}/{} {} {}", i.node ? std::to_string(*i.node) : "-", i.pin.value_or("-"),
                     i.severity == IssueSeverity::Error ? "E" : "W", i.message);
}

// The table relies on what is absent here as much as on what is present: "items" has the row
// "sword" but no "axe", and nothing is called "gone". The constant "speed" holds 1.0, a Float, so
// wiring it to an Int input must give a type error.
GameData game_data() {
  GameData d;
  d.datasets.push_back({"items", "Items", {{"power", "Power", ValueType::of(ValueKind::Int)}}, {{"sword", "Sword", {}}}});
  d.constants.push_back({"speed", "Speed", Value{1.0}});
  return d;
}

TEST(Validate, BrokenGraphsGiveTheirIssuesInOrder) {
  struct Row {
    std::string name;
    Graph graph;
    // In show's format and in the order expected from validate_graph. For nodes listed as 9, 2, 9,
    // 2, 9 the shared ids come back ascending, 2 before 9; for broken references the node errors
    // come first and the untriggered "exec" warnings after them.
    std::vector<std::string> issues;
  };
  const ValueType Int = ValueType::of(ValueKind::Int);
  // In "wire checks", input "a" of node 5 gets three wires. The first, from an execution pin,
  // gives only the kind error but still occupies the input, so the second and third each give a
  // type error and then the one-wire error. The repeated wire into "exec" of node 2 gives nothing,
  // as an execution input may take several.
  const Row rows[] = {
      {"empty", Graph{}, {}},
      {"sound chain",
       Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetVisible{}), node(3, kind::GetSelf{})},
             .links = {wire(1, "then", 2, "exec"), wire(3, "object", 2, "target")}},
       {}},
      {"ids held by several nodes",
       Graph{.nodes = {node(9, kind::OnStart{}), node(2, kind::OnStart{}), node(9, kind::OnStart{}),
                       node(2, kind::OnStart{}), node(9, kind::Delay{})},
             .links = {wire(2, "then", 9, "exec")}},
       {"2/- W 2 nodes have the id 2: wires and look-ups reach only the first.",
        "9/- W 3 nodes have the id 9: wires and look-ups reach only the first."}},
      {"links without nodes",
       Graph{.links = {wire(7, "then", 3, "exec"), wire(9, "x", 4, "y")}},
       {"3/- E A wire points to a node that no longer exists.", "4/- E A wire points to a node that no longer exists."}},
      {"names and references",
       Graph{.nodes = {node(1, kind::EmitEvent{"  ", std::nullopt}), node(2, kind::OnCustomEvent{" a ", std::nullopt}),
                       node(3, kind::RunScript{"\t", {}}), node(4, kind::Constant{"gone"}),
                       node(5, kind::GetVariable{"HP"}), node(6, kind::DatasetRow{"gone", std::nullopt}),
                       node(7, kind::DatasetRow{"items", std::nullopt}),
                       node(8, kind::DatasetRow{"items", std::string("axe")})},
             .variables = {{"hp", VariableScope::Object, Value{1.0}}}},
       {"1/- E Name the event.", "3/- E Name the script function to run.", "4/- E This constant was deleted.",
        "5/- E No variable named \"HP\". Add it in the graph's Variables.",
        "6/- E This dataset was deleted. Pick another or remove the node.",
        "7/row E Pick a row of Items or connect a Row input.", "8/row E The row picked here was deleted from Items.",
        "1/exec W Nothing triggers this node: connect an event's white wire.",
        "3/exec W Nothing triggers this node: connect an event's white wire."}},
      {"wired row needs no pick",
       Graph{.nodes = {node(1, kind::DatasetRow{"items", std::string("axe")}), node(2, kind::GetVariable{"r"})},
             .links = {wire(2, "value", 1, "row")},
             .variables = {{"r", VariableScope::Object, Value{gamedata::RowRef{"items", std::nullopt}}}}},
       {}},
      {"stored values of the wrong type",
       Graph{.nodes = {node(1, kind::Delay{}, {{"seconds", Value{std::int64_t{2}}}, {"exec", Value{true}},
                                               {"nope", Value{true}}}),
                       node(2, kind::OnStart{}), node(3, kind::DatasetRow{"items", std::string("sword")},
                                                      {{"row", Value{gamedata::RowRef{"other", std::nullopt}}}})},
             .links = {wire(2, "then", 1, "exec")}},
       {"1/seconds W Value is Int but seconds expects Float; using a default.",
        "3/row W Value is Row but row expects Row; using a default."}},
      {"wire checks",
       Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetTransform{}), node(3, kind::GetSelf{}),
                       node(4, kind::DatasetRow{"gone", std::nullopt}), node(5, kind::Math{MathOp::Add, NumberType::Int}),
                       node(6, kind::Constant{"speed"})},
             .links = {wire(1, "then", 2, "exec"), wire(1, "then", 2, "exec"), wire(3, "object", 2, "transform"),
                       wire(4, "power", 2, "target"), wire(3, "object", 2, "nope"), wire(1, "then", 5, "a"),
                       wire(6, "value", 5, "a"), wire(6, "value", 5, "a")}},
       {"4/- E This dataset was deleted. Pick another or remove the node.",
        "2/transform E Self gives Object but Transform needs Transform. Add a conversion node.",
        "4/power E That field was deleted from the dataset; Set Transform is no longer fed.",
        "2/nope E This input no longer exists.", "5/a E Execution and value pins can't be connected.",
        "5/a E Value gives Float but A needs Int. Add a conversion node.", "5/a E An input can only take one wire.",
        "5/a E Value gives Float but A needs Int. Add a conversion node.", "5/a E An input can only take one wire."}},
      {"two value nodes in a loop",
       Graph{.nodes = {node(5, kind::Math{MathOp::Add, NumberType::Int}), node(3, kind::Math{MathOp::Add, NumberType::Int}),
                       node(8, kind::Logic{LogicOp::Not})},
             .links = {wire(3, "result", 5, "a"), wire(5, "result", 3, "a"), wire(8, "result", 8, "a")}},
       {"3/- E These value nodes feed into each other in a loop; break the cycle."}},
  };
  GameData data = game_data();
  for (const Row& row : rows) {
    std::vector<std::string> got;
    for (const DiagramIssue& i : validate_graph(row.graph, data)) got.push_back(show(i));
    // Comparing whole vectors makes a missing, extra or reordered issue fail. EXPECT lets the
    // remaining rows run, and the name tells which row failed.
    EXPECT_EQ(got, row.issues) << row.name;
  }
  (void)Int;
}

TEST(Validate, LongChainsAreCheckedWithoutDeepOrRepeatedWalks) {
  const std::uint32_t n = 100000;
  // A loop of value nodes: the loop search must not recurse once per node.
  Graph values;
  for (std::uint32_t i = 1; i <= n; ++i) values.nodes.push_back(node(i, kind::Logic{LogicOp::Not}));
  // Node i takes its input from node i + 1, so a search starting at node 1 has to follow the whole
  // chain.
  for (std::uint32_t i = 1; i < n; ++i) values.links.push_back(wire(i + 1, "result", i, "a"));
  // Closes the loop: node n, which the lines above leave without an input, is fed by node 1.
  values.links.push_back(wire(1, "result", n, "a"));
  auto issues = validate_graph(values, GameData{});
  // ASSERT stops the test here on a wrong count, since issues[0] is read next.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "These value nodes feed into each other in a loop; break the cycle.");
  // One issue stands for the whole loop, placed on its lowest id.
  EXPECT_EQ(issues[0].node, 1u);

  // A chain of actions: each "exec" input is found wired without a walk over every
  // link (that took minutes at this length); only the node left unwired is reported.
  Graph actions{.nodes = {node(1, kind::OnStart{})}};
  // Starts at 2 because node 1 is the OnStart that triggers the chain; the last link made is 99999
  // to 100000.
  for (std::uint32_t i = 2; i <= n; ++i) {
    actions.nodes.push_back(node(i, kind::SetVisible{}));
    actions.links.push_back(wire(i - 1, "then", i, "exec"));
  }
  // Node 100001 gets no link, so it alone must be reported.
  actions.nodes.push_back(node(n + 1, kind::SetVisible{}));
  issues = validate_graph(actions, GameData{});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(show(issues[0]), fmt::format("{}/exec W Nothing triggers this node: connect an event's white wire.", n + 1));
}

TEST(Validate, OnlyWarningsDoNotCountAsErrors) {
  Graph g{.nodes = {node(1, kind::Delay{})}};
  auto issues = validate_graph(g, GameData{});
  // Without this count an empty list would also pass the check below, and has_errors would never
  // have met a warning.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_FALSE(has_errors(issues));
}

}  // namespace
}  // namespace zub::diagram
