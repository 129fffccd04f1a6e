/*
 * Checks how input pins get their values and how nodes find their target object, calling
 * evaluate_pin and resolve_target directly without running frames. Fixture builds the world, game
 * data and runtime by hand. probe_value adds a SetVariable node to the graph, installs the graph
 * as instance 0 and evaluates one pin of that node, which pulls in the value nodes wired to it. An
 * Outcome is a value or an error text, so failures are compared like results.
 */
#include <gtest/gtest.h>

#include <limits>

#include "exec/compiled.hpp"
#include "zub/ecs/world.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::diagram {
namespace {

Node node(std::uint32_t id, NodeKind k, std::map<std::string, Value> inputs = {}) {
  return Node{id, std::move(k), {}, std::move(inputs), SelfObject{}};
}
Link wire(std::uint32_t a, std::string pa, std::uint32_t b, std::string pb) {
  return Link{{a, std::move(pa)}, {b, std::move(pb)}};
}

// The id must stay clear of those the tests use, whose chains reach 65.
constexpr std::uint32_t probe = 100;  // a SetVariable whose "value" input is evaluated

struct Fixture {
  ecs::World world;
  gamedata::GameData data;
  DiagramRuntime rt;

  Fixture() {
    data.datasets.push_back({"items", "Items", {{"power", "Power", ValueType::of(ValueKind::Int)}},
                             {{"sword", "Sword", {{"power", Value{std::int64_t{7}}}}}}});
  }

  Outcome probe_value(Graph g, std::string pin = "value") {
    // The probe and the variables go in before the graph becomes const and is compiled. f and
    // three hold Floats, so wiring them to an Int pin brings in a value of another type.
    g.nodes.push_back(node(probe, kind::SetVariable{"v"}));
    g.variables.push_back({"v", VariableScope::Object, Value{0.0}});
    g.variables.push_back({"f", VariableScope::Object, Value{2.9}});
    g.variables.push_back({"three", VariableScope::Object, Value{3.0}});
    DiagramInstance inst;
    inst.graph_path = "t.zdiagram";
    inst.owner = scene::spawn_with_transform(world, "self", scene::Transform{});
    inst.diagram = std::make_shared<const Graph>(std::move(g));
    inst.compiled = std::make_shared<const CompiledGraph>(compile_graph(*inst.diagram, data));
    for (const Variable& v : inst.diagram->variables) inst.object_variables.insert_or_assign(v.name, v.default_);
    prepare_instance(inst);
    // Replaces the previous instance, so index 0 is the one just built even when a Fixture serves
    // several probes.
    rt.instances = {std::move(inst)};
    return evaluate_pin(rt, world, data, 0, probe, pin);
  }
};

// Node 1's output `out` wired into the probe.
Graph feeding(std::vector<Node> nodes, std::vector<Link> links, std::string out = "result") {
  links.push_back(wire(1, std::move(out), probe, "value"));
  return Graph{.nodes = std::move(nodes), .links = std::move(links)};
}

using I = std::int64_t;
constexpr I i64_max = std::numeric_limits<I>::max();
constexpr I i64_min = std::numeric_limits<I>::min();

// In the And and Or rows a is unwired and reads false. That decides And without reading b, while
// Or has to read b and so meets the error of 0 / 0. The event that hasn't fired gives the Float
// 0.0, though its payload is declared Int.
TEST(Evaluate, ValueNodesComputeTheirOutputs) {
  struct Row {
    std::string name;
    Graph graph;
    Outcome expected;
  };
  // Integer division drops the fraction, so 7 / -2 = -3.5 gives -3. The least value over -1 would
  // be 2^63, one more than the largest, and is reported with the same error as a zero divisor. An
  // addition past the largest value wraps to the least.
  auto math_int = [](MathOp op, I a, I b) {
    return feeding({node(1, kind::Math{op, NumberType::Int}, {{"a", Value{a}}, {"b", Value{b}}})}, {});
  };
  // How a value of another type counts depends on the node and on where it comes from. f (2.9)
  // wired into Int math counts as 0, giving 0 + 3 = 3, yet Int to Text reads it as 2, and an Int
  // Compare finds the Float 3.0 equal to 3. An Int stored on a Float pin is dropped for the
  // default, giving 0 + 1.5.
  const Row rows[] = {
      {"int divide", math_int(MathOp::Divide, 7, -2), Value{I{-3}}},
      {"int divide by zero", math_int(MathOp::Divide, 7, 0), std::unexpected("divided by zero")},
      {"int min over -1", math_int(MathOp::Divide, i64_min, -1), std::unexpected("divided by zero")},
      {"int add wraps", math_int(MathOp::Add, i64_max, 1), Value{i64_min}},
      {"float operand of int math counts 0",
       feeding({node(1, kind::Math{MathOp::Add, NumberType::Int}, {{"b", Value{I{3}}}}), node(2, kind::GetVariable{"f"})},
               {wire(2, "value", 1, "a")}),
       Value{I{3}}},
      {"stored value of another type is ignored",
       feeding({node(1, kind::Math{MathOp::Add, NumberType::Float}, {{"a", Value{I{5}}}, {"b", Value{1.5}}})}, {}),
       Value{1.5}},
      {"float divide by -0",
       feeding({node(1, kind::Math{MathOp::Divide, NumberType::Float}, {{"a", Value{1.0}}, {"b", Value{-0.0}}})}, {}),
       std::unexpected("divided by zero")},
      {"vector divide", feeding({node(1, kind::Math{MathOp::Divide, NumberType::Vector3},
                                      {{"a", Value{Vec3{2, 4, 6}}}, {"b", Value{Vec3{2, 2, 0}}}})}, {}),
       std::unexpected("divided by zero")},
      {"compare int with a float operand",
       feeding({node(1, kind::Compare{CompareOp::Equal, NumberType::Int}, {{"a", Value{I{3}}}}),
                node(2, kind::GetVariable{"three"})},
               {wire(2, "value", 1, "b")}),
       Value{true}},
      {"vectors are not ordered",
       feeding({node(1, kind::Compare{CompareOp::Less, NumberType::Vector3},
                     {{"a", Value{Vec3{0, 0, 0}}}, {"b", Value{Vec3{1, 1, 1}}}})}, {}),
       Value{false}},
      {"vectors within 1e-5 are equal",
       feeding({node(1, kind::Compare{CompareOp::Equal, NumberType::Vector3},
                     {{"a", Value{Vec3{1, 1, 1}}}, {"b", Value{Vec3{1.000001f, 1.000001f, 1.000001f}}}})}, {}),
       Value{true}},
      {"float to int rounds half away",
       feeding({node(1, kind::Convert{Conversion::FloatToInt}, {{"value", Value{-2.5}}})}, {}), Value{I{-3}}},
      {"float to int saturates",
       feeding({node(1, kind::Convert{Conversion::FloatToInt}, {{"value", Value{1e300}}})}, {}), Value{i64_max}},
      {"float to int of NaN",
       feeding({node(1, kind::Convert{Conversion::FloatToInt},
                     {{"value", Value{std::numeric_limits<double>::quiet_NaN()}}})}, {}),
       Value{I{0}}},
      {"int to text truncates",
       feeding({node(1, kind::Convert{Conversion::IntToText}), node(2, kind::GetVariable{"f"})},
               {wire(2, "value", 1, "value")}),
       Value{std::string("2")}},
      {"float to text", feeding({node(1, kind::Convert{Conversion::FloatToText}, {{"value", Value{2.0}}})}, {}),
       Value{std::string("2.00")}},
      {"break vector", feeding({node(1, kind::BreakVector3{}, {{"vector", Value{Vec3{1, 2, 3}}}})}, {}, "y"), Value{2.0}},
      {"and skips b", feeding({node(1, kind::Logic{LogicOp::And}), node(2, kind::Math{MathOp::Divide, NumberType::Int})},
                              {wire(2, "result", 1, "b")}),
       Value{false}},
      {"or reads b", feeding({node(1, kind::Logic{LogicOp::Or}), node(2, kind::Math{MathOp::Divide, NumberType::Int})},
                             {wire(2, "result", 1, "b")}),
       std::unexpected("divided by zero")},
      {"ring of two",
       feeding({node(1, kind::Math{MathOp::Add, NumberType::Float}), node(2, kind::Math{MathOp::Add, NumberType::Float})},
               {wire(2, "result", 1, "a"), wire(1, "result", 2, "a")}),
       std::unexpected("value nodes feed into each other in a loop")},
      {"dataset row field", feeding({node(1, kind::DatasetRow{"items", std::string("sword")})}, {}, "power"), Value{I{7}}},
      {"dataset without a row", feeding({node(1, kind::DatasetRow{"items", std::nullopt})}, {}, "power"),
       std::unexpected("pick a row")},
      {"dataset row gone", feeding({node(1, kind::DatasetRow{"items", std::string("axe")})}, {}, "power"),
       std::unexpected("row not found in Items")},
      {"missing variable", Graph{.nodes = {node(1, kind::GetVariable{"nope"})}, .links = {wire(1, "value", probe, "value")}},
       std::unexpected("no variable \"nope\"")},
      {"event output that never fired",
       Graph{.nodes = {node(1, kind::OnCustomEvent{"e", ValueType::of(ValueKind::Int)})},
             .links = {wire(1, "payload", probe, "value")}},
       Value{0.0}},
      {"wire from a missing node", Graph{.links = {wire(9, "x", probe, "value")}},
       std::unexpected("a wire points to a missing node")},
      {"unwired pin default", Graph{}, Value{0.0}},
  };
  for (const Row& row : rows) {
    Fixture f;
    Outcome got = f.probe_value(row.graph);
    EXPECT_EQ(got, row.expected) << row.name << ": " << (got ? "value" : got.error());
  }
}

TEST(Evaluate, ChainsOf64ValueNodesComputeAnd65Fail) {
  for (std::uint32_t length : {64u, 65u}) {
    Graph g;
    for (std::uint32_t i = 1; i <= length; ++i) {
      // Node i feeds node i - 1 and node 1 feeds the probe, so the last node is the deepest, and
      // its unwired input reads the default false.
      g.nodes.push_back(node(i, kind::Logic{LogicOp::Not}));
      if (i > 1) g.links.push_back(wire(i, "result", i - 1, "a"));
    }
    g.links.push_back(wire(1, "result", probe, "value"));
    Fixture f;
    Outcome got = f.probe_value(std::move(g));
    // 65 negations would give true, but the depth limit answers first, with the same text as for a
    // real loop although this chain has none.
    if (length == 64) EXPECT_EQ(got, Value{false});  // 64 negations of the default false
    else EXPECT_EQ(got, std::unexpected(std::string("value nodes feed into each other in a loop")));
  }
}

TEST(Evaluate, TargetsResolveByWireOrByPickedPath) {
  Fixture f;
  ecs::Entity root = scene::spawn_with_transform(f.world, "Door", scene::Transform{});
  ecs::Entity handle = scene::spawn_with_transform(f.world, "Handle", scene::Transform{});
  scene::set_parent(f.world, handle, root, 0);
  // This object's own name holds a slash. The path "Door/Knob" is taken as a Knob under Door,
  // which doesn't exist, so the object isn't found by it.
  ecs::Entity other = scene::spawn_with_transform(f.world, "Door/Knob", scene::Transform{});
  (void)other;
  struct Row {
    std::string path;
    std::optional<ecs::Entity> found;
  };
  // A path need not start at a root: "Handle" alone finds the child of Door.
  const Row rows[] = {{"Door/Handle", handle}, {"Handle", handle}, {"Door", root}, {"Door/Knob", std::nullopt}};
  for (const Row& row : rows) {
    Graph g{.nodes = {Node{1, kind::GetPosition{}, {}, {}, Picked{row.path}}}};
    g.links.push_back(wire(1, "position", probe, "value"));
    // Called for its effect: it installs the graph as instance 0, where resolve_target then looks
    // up node 1. The value is dropped.
    f.probe_value(g);
    auto t = resolve_target(f.rt, f.world, f.data, 0, 1);
    if (row.found) {
      EXPECT_EQ(t, *row.found) << row.path;
    } else {
      ASSERT_FALSE(t) << row.path;
      // One row has no object to find, so the message is written out with that row's path.
      EXPECT_EQ(t.error(), "the picked object \"Door/Knob\" isn't in the scene");
    }
  }
}

}  // namespace
}  // namespace zub::diagram
