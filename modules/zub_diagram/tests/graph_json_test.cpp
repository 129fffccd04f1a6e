/*
 * Checks how diagram graphs turn into JSON text and back, and how nodes and wires are added to a
 * graph in memory. The reader accepts several spellings of the same thing while the writer
 * produces one. So text already in the written form has to survive a round trip byte for byte, and
 * looser text has to come back in that form. Refusals are checked through the error's text, which
 * makes its wording part of the tested behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "zub/diagram/graph.hpp"

namespace zub::diagram {
namespace {

// The layout itself is under test: two spaces per level, `.0` on whole floats, empty containers
// closed on the same line, and a newline after the last brace. That newline is the line break
// before the raw string's closing delimiter, so moving the delimiter up would change the expected
// bytes. `next_id` is 1 while node 1 exists, because it holds the highest id handed out and not
// the next free one.
constexpr std::string_view starter_text = R"({
  "version": 0,
  "nodes": [
    {
      "id": 1,
      "kind": {
        "type": "OnStart"
      },
      "pos": [
        0.0,
        0.0
      ],
      "inputs": {},
      "target": "SelfObject"
    }
  ],
  "links": [],
  "variables": [],
  "next_id": 1
}
)";

// Binary mode keeps line endings as they are on disk, which the byte comparison depends on. A file
// that can't be opened yields an empty string and no error, so the caller has to check for that.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GraphJson, StarterDocumentIsWrittenByteForByteAndReadsBack) {
  auto text = graph_to_json(starter_graph());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, starter_text);
  // Reading starts from the literal and not from the text just written, so a mistake shared by
  // writer and reader can't cancel itself out.
  auto back = graph_from_json(starter_text);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(*back, starter_graph());
}

TEST(GraphJson, EmptyObjectTakesTheDefaults) {
  // Whitespace around the document is skipped. A missing `version` becomes 1, whereas the starter
  // graph carries 0, so the two graphs differ in more than their nodes.
  auto g = graph_from_json(" \t\r\n{}\n ");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->version, 1u);
  EXPECT_TRUE(g->nodes.empty() && g->links.empty() && g->variables.empty());
  EXPECT_EQ(g->next_id, 0u);
}

TEST(GraphJson, FixturesRoundTripByteIdentical) {
  // The fixtures have to be stored exactly as the writer lays them out. A looser spelling would
  // still read but fail the comparison.
  for (const char* name : {"every_kind.zdiagram", "values.zdiagram"}) {
    std::string text = read_file(std::string(ZUB_TEST_DATA) + "/" + name);
    // Without this check a missing fixture would show up as a parse error on empty text, which
    // hides the real cause.
    ASSERT_FALSE(text.empty()) << name;
    auto g = graph_from_json(text);
    ASSERT_TRUE(g) << name << ": " << g.error().chain();
    auto again = graph_to_json(*g);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, text) << name;
  }
}

// Texts that read, and how they are written back (a fragment of the output).
TEST(GraphJson, LenientFormsAreWrittenInTheirOneForm) {
  struct Row {
    std::string_view text;
    std::string_view written;  // must appear in the output
  };
  // Struct fields may come as an array in order, so `[1,["Compare","Equal","Int"]]` is node 1 with
  // its last three fields left at their defaults. A variant without content may be spelled
  // `{"Less":null}`. Inputs are keyed by name: given `b`=1, `a`=2, `b`=3, the later `b` wins and
  // the output lists `a` before `b`. A struct field given twice is an error instead, as the
  // `nodes` row of the reader errors shows.
  const Row rows[] = {
      {R"({"nodes":[{"id":3,"kind":{"type":"OnStart"}}]})", "\"pos\": [\n        0.0,\n        0.0\n      ],\n      \"inputs\": {},\n      \"target\": \"SelfObject\""},
      {R"({"nodes":[{"id":3,"kind":{"type":"OnStart"},"pos":[1,2]}]})", "        1.0,\n        2.0\n"},
      {R"({"version":7})", "\"version\": 7,"},
      {R"({"extra":[1,{"a":null}],"next_id":4})", "\"next_id\": 4\n"},
      {R"({"nodes":[{"id":1,"kind":{"type":"OnStart"},"inputs":{"b":{"Int":1},"a":{"Int":2},"b":{"Int":3}}}]})",
       "\"a\": {\n          \"Int\": 2\n        },\n        \"b\": {\n          \"Int\": 3\n        }"},
      {R"({"nodes":[{"id":1,"kind":{"type":"OnStart"},"target":{"SelfObject":null}}]})", "\"target\": \"SelfObject\""},
      {R"({"nodes":[{"id":1,"kind":{"type":"OnStart"},"target":{"Picked":"Door/Handle"}}]})",
       "\"target\": {\n        \"Picked\": \"Door/Handle\"\n      }"},
      {R"({"nodes":[[1,["Compare","Equal","Int"]]]})", "\"type\": \"Compare\",\n        \"op\": \"Equal\",\n        \"number\": \"Int\""},
      {R"({"nodes":[{"id":1,"kind":{"number":"Float","op":{"Less":null},"type":"Compare"}}]})", "\"op\": \"Less\""},
      {R"({"nodes":[{"id":1,"kind":{"type":"OnStart","event":5}}]})", "\"type\": \"OnStart\"\n"},
      {R"({"nodes":[{"id":1,"kind":{"type":"EmitEvent","event":"E"}}]})", "\"event\": \"E\",\n        \"payload\": null"},
      {R"({"nodes":[{"id":1,"kind":{"type":"DatasetRow","dataset":"d"}}]})", "\"row\": null"},
      {R"({"nodes":[{"id":1,"kind":{"type":"Sequence","outputs":255}}]})", "\"outputs\": 255"},
      {R"({"nodes":[{"id":1,"kind":{"type":"GetScriptField","field":"f","value_type":{"Bool":{}}}}]})", "\"value_type\": \"Bool\""},
      {R"({"variables":[{"name":"v","scope":"Scene","default":{"Float":3}}]})", "\"Float\": 3.0"},
      {R"({"variables":[{"name":"v","scope":"Object","default":{"Transform":[[1,2,3],[0,90,0],[1,1,1]]}}]})",
       "\"position\": [\n"},
      {R"({"variables":[{"name":"v","scope":"Object","default":{"Row":{"dataset":"d"}}}]})", "\"row\": null"},
      {R"({"variables":[{"name":"v","scope":"Object","default":{"Entity":null}}]})", "\"Entity\": null"},
  };
  for (const Row& row : rows) {
    auto g = graph_from_json(row.text);
    ASSERT_TRUE(g) << row.text << ": " << g.error().chain();
    auto text = graph_to_json(*g);
    ASSERT_TRUE(text) << row.text << ": " << text.error().chain();  // what reads, writes
    EXPECT_NE(text->find(row.written), std::string::npos) << row.text << "\n" << *text;
  }
}

// A sequence that ends too early is blamed at its closing bracket.
TEST(GraphJson, ShortSequencesPointAtTheirBracket) {
  // Columns count from 1. In the first text the inner `[` is at 11, the `1` at 12 and the `]` at
  // 13, which is the column reported. The message asks for 5 elements although an id and a kind
  // are enough, because it counts the optional ones too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\"nodes\":[[1]]}", "invalid length 1, expected struct Node with 5 elements at line 1 column 13"},
      {"{\"variables\":[[\"v\",\"Object\",{\"Vector2\":[1]}]]}",
       "invalid length 1, expected an array of length 2 at line 1 column 42"},
  };
  for (const auto& [text, message] : cases) {
    auto g = graph_from_json(text);
    ASSERT_FALSE(g) << text;
    EXPECT_EQ(g.error().message(), message) << text;
  }
}

TEST(GraphJson, ReaderErrorsNameWhatIsWrong) {
  // The rows hold prefixes because the error goes on with its position, which the loop checks for
  // separately. Changing the wording of an error, or the list of names it offers, means changing
  // the row here.
  struct Row {
    std::string_view text;
    std::string_view message;  // the start of the error
  };
  // An array that is too short gives `invalid length`, one that is too long gives `trailing
  // characters`. Integer limits are tried one past the end: 256 for u8 (255 is accepted above) and
  // 9223372036854775808, or 2^63, for i64. Positions are also limited as a pair: -3e38 and 3e38
  // each fit a 32-bit float, whose largest value is about 3.4e38, but the 6e38 between them
  // doesn't. In both such rows the node with the larger coordinate is named first.
  const Row rows[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{} x", "trailing characters"},
      {"{\"nodes\":[{\"id\":1}]}", "missing field `kind`"},
      {"{\"nodes\":[{\"pos\":[0,0]}]}", "missing field `id`"},
      {"{\"version\":-1}", "invalid value: integer `-1`, expected u32"},
      {"{\"version\":1.0}", "invalid type: floating point `1.0`, expected u32"},
      {"{\"nodes\":[],\"nodes\":[]}", "duplicate field `nodes`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnStart\"},\"pos\":[1]}]}", "invalid length 1, expected an array of length 2"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnStart\"},\"pos\":[1,2,3]}]}", "trailing characters"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnStart\"},\"pos\":[1e39,0]}]}",
       "node 1: its position is beyond the range of a 32-bit float"},
      {"{\"nodes\":[[1,{\"type\":\"OnStart\"},[0,-4e38]]]}", "node 1: its position is beyond the range of a 32-bit float"},
      {"{\"nodes\":[{\"pos\":[0,0],\"id\":4,\"kind\":{\"type\":\"SetPosition\",\"space\":\"World\"},"
       "\"inputs\":{\"position\":{\"Vector3\":[1e39,0,0]}}}]}",
       "node 4: the value of input `position` is beyond the range of a 32-bit float"},
      {"{\"nodes\":[{\"id\":5,\"kind\":{\"type\":\"SetTint\"},\"inputs\":{\"tint\":{\"Color\":[1,1,1,-1e40]}}}]}",
       "node 5: the value of input `tint` is beyond the range of a 32-bit float"},
      {"{\"nodes\":[{\"id\":6,\"kind\":{\"type\":\"OnStart\"},\"inputs\":{\"t\":{\"Transform\":"
       "{\"position\":[0,0,0],\"rotation\":[0,0,0],\"scale\":[1,4e38,1]}}}}]}",
       "node 6: the value of input `t` is beyond the range of a 32-bit float"},
      {"{\"nodes\":[{\"id\":2,\"kind\":{\"type\":\"OnStart\"},\"pos\":[-3e38,0]},"
       "{\"id\":3,\"kind\":{\"type\":\"OnStart\"},\"pos\":[3e38,0]}]}",
       "node 3: it lies too far from node 2 for the canvas to show both"},
      {"{\"nodes\":[{\"id\":2,\"kind\":{\"type\":\"OnStart\"},\"pos\":[0,2e38]},"
       "{\"id\":3,\"kind\":{\"type\":\"OnStart\"},\"pos\":[0,-2e38]}]}",
       "node 2: it lies too far from node 3 for the canvas to show both"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Vector2\":[0,1e39]}}]}",
       "variable \"v\": its default is beyond the range of a 32-bit float"},
      {"{\"variables\":[{\"name\":\"c\",\"scope\":\"Object\",\"default\":{\"Color\":[0.1,1e39,0,1]}}]}",
       "variable \"c\": its default is beyond the range of a 32-bit float"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnStart\"},\"target\":\"Picked\"}]}",
       "invalid type: unit variant, expected newtype variant"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"object\",\"default\":{\"Int\":1}}]}",
       "unknown variant `object`, expected `Object` or `Scene`"},
      {"{\"nodes\":[[1]]}", "invalid length 1, expected struct Node with 5 elements"},
      {"{\"links\":[[{\"node\":1,\"pin\":\"a\"}]]}", "invalid length 1, expected struct Link with 2 elements"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"onStart\"}}]}",
       "unknown variant `onStart`, expected one of `OnStart`, `OnInteract`, `OnTriggerEnter`, `OnTriggerExit`, "
       "`OnTimer`, `OnCustomEvent`, `GetSelf`, `GetPosition`, `SetPosition`, `MoveOverTime`, `SetRotation`, "
       "`SetScale`, `SetTransform`, `SetVisible`, `SetTint`, `SetGravityScale`, `SetSceneGravity`, `ApplyImpulse`, "
       "`SetVelocity`, `GetVelocity`, `DatasetRow`, `Constant`, `GetVariable`, `SetVariable`, `Compare`, `Branch`, "
       "`Sequence`, `Delay`, `Math`, `Logic`, `Convert`, `MakeVector3`, `BreakVector3`, `GetScriptField`, "
       "`SetScriptField`, `PlaySound`, `StopSound`, `EmitEvent`, `RunScript` at"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{}}]}", "missing field `type`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":[]}]}", "missing field `type`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":\"OnStart\"}]}", "invalid type: string \"OnStart\", expected internally tagged enum NodeKind"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":1}}]}", "invalid type: integer `1`, expected variant identifier"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnStart\",\"type\":\"OnStart\"}}]}", "duplicate field `type`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"DatasetRow\"}}]}", "missing field `dataset`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"RunScript\",\"function\":\"f\"}}]}", "missing field `args`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"Sequence\",\"outputs\":256}}]}", "invalid value: integer `256`, expected u8"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"Sequence\",\"outputs\":-1}}]}", "invalid value: integer `-1`, expected u8"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"Sequence\",\"outputs\":2.0}}]}", "invalid type: floating point `2.0`, expected u8"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"Math\",\"op\":\"And\",\"number\":\"Int\"}}]}",
       "unknown variant `And`, expected one of `Add`, `Subtract`, `Multiply`, `Divide`"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"Math\",\"op\":{},\"number\":\"Int\"}}]}",
       "invalid value: map, expected map with a single key"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"Math\",\"op\":3,\"number\":\"Int\"}}]}",
       "invalid type: integer `3`, expected string or map"},
      {"{\"nodes\":[{\"id\":1,\"kind\":[\"Compare\",\"Equal\"]}]}",
       "invalid length 1, expected struct variant NodeKind::Compare with 2 elements"},
      {"{\"nodes\":[{\"id\":1,\"kind\":[\"OnStart\",1]}]}", "invalid length 1, expected 0 elements in sequence"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"RunScript\",\"function\":\"f\",\"args\":[\"Row\"]}}]}",
       "invalid type: unit variant, expected newtype variant"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"EmitEvent\",\"event\":\"e\",\"payload\":7}}]}",
       "invalid type: integer `7`, expected string or map"},
      {"{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"EmitEvent\",\"event\":\"e\",\"payload\":{\"Int\":1,\"Bool\":null}}}]}",
       "invalid"},
      // values
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Int\":9223372036854775808}}]}",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Int\":3.0}}]}",
       "invalid type: floating point `3.0`, expected i64"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Color\":[1,0,0]}}]}",
       "invalid length 3, expected an array of length 4"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Color\":[1,0,0,1,1]}}]}",
       "trailing characters"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Vector3\":[1,\"a\",0]}}]}",
       "invalid type: string \"a\", expected f32"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Entity\":-1}}]}",
       "invalid value: integer `-1`, expected u64"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":\"Bool\"}]}",
       "invalid type: unit variant, expected newtype variant"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":\"Row\"}]}",
       "invalid type: unit variant, expected struct variant"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"int\":1}}]}",
       "unknown variant `int`, expected one of `Bool`, `Int`, `Float`, `Text`, `Color`, `Vector2`, `Vector3`, "
       "`Transform`, `Entity`, `Row`"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{}}]}", "expected value"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Int\":1,\"Int\":2}}]}", "expected value"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":5}]}", "expected value"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Transform\":{\"position\":[0,0,0]}}}]}",
       "missing field `rotation`"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Transform\":[[0,0,0]]}}]}",
       "invalid length 1, expected struct TransformValue with 3 elements"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Row\":{\"row\":null}}}]}",
       "missing field `dataset`"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Row\":[\"d\"]}}]}",
       "invalid length 1, expected struct variant Value::Row with 2 elements"},
      {"{\"variables\":[{\"name\":\"v\",\"scope\":\"Object\",\"default\":{\"Row\":{\"dataset\":\"a\",\"dataset\":\"b\"}}}]}",
       "duplicate field `dataset`"},
  };
  for (const Row& row : rows) {
    auto g = graph_from_json(row.text);
    ASSERT_FALSE(g) << row.text;
    EXPECT_TRUE(g.error().chain().starts_with(row.message)) << row.text << "\n" << g.error().chain();
    // Errors about a value, such as a position out of range, must carry a place in the text just
    // as syntax errors do.
    EXPECT_NE(g.error().chain().find(" at line "), std::string::npos) << g.error().chain();
  }
  // The 130 brackets are never closed, so a reader without a depth limit would run to the end of
  // the text and complain about that. The recursion error shows that it gave up on the nesting
  // first, even inside a field that `OnStart` doesn't have.
  std::string deep = "{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnStart\",\"x\":" + std::string(130, '[');
  auto g = graph_from_json(deep);
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().chain().starts_with("recursion limit exceeded")) << g.error().chain();
}

TEST(GraphJson, NonFiniteNumbersAreRefusedInsteadOfWrittenAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One bad number goes into each place tried: a node position, an input value and a variable
  // default. The vector has its infinity in the middle component, so looking at the first
  // component alone isn't enough.
  Graph with_pos = starter_graph();
  with_pos.nodes[0].pos.x = inf;
  Graph with_input = starter_graph();
  with_input.nodes[0].inputs["x"] = Value{nan};
  Graph with_variable;
  with_variable.variables.push_back({"v", VariableScope::Object, Value{Vec3{0, inf, 0}}});
  for (const Graph* g : {&with_pos, &with_input, &with_variable}) {
    auto text = graph_to_json(*g);
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().chain().find("has no JSON form"), std::string::npos) << text.error().chain();
  }
  // The error leads with the node's id, 1, and not with its index in the list, 0.
  EXPECT_TRUE(graph_to_json(with_pos).error().chain().starts_with("node 1"));
}

TEST(GraphEdit, AddNodeHandsOutFreshIdsAndStopsAtTheLastOne) {
  Graph g = starter_graph();
  // The starter graph has `next_id` 1, so the first new node gets 2: the counter goes up before it
  // is used.
  EXPECT_EQ(add_node(g, kind::Delay{}, {}).value(), 2u);
  EXPECT_EQ(add_node(g, kind::Delay{}, {}).value(), 3u);

  // Here the counter is behind the nodes: it says 3 but id 5 is taken. The new id is one above the
  // larger of the two, and the counter catches up. Going by `next_id` alone would give 4 now and a
  // second 5 on the next call.
  Graph lagging;
  lagging.nodes = {Node{1, kind::OnStart{}}, Node{5, kind::OnStart{}}};
  lagging.next_id = 3;
  EXPECT_EQ(add_node(lagging, kind::Branch{}, {}).value(), 6u);
  EXPECT_EQ(lagging.next_id, 6u);

  // Ids end at 4294967295, the largest 32-bit unsigned number. The first graph reaches it through
  // its counter, the second through an existing node while its counter is still at the default.
  // One more step would wrap to 0, so both calls have to fail.
  for (Graph full : {Graph{.next_id = 4294967295u}, Graph{.nodes = {Node{4294967295u, kind::OnStart{}}}}}) {
    auto id = add_node(full, kind::Branch{}, {});
    ASSERT_FALSE(id);
    EXPECT_NE(id.error().chain().find("4294967295"), std::string::npos);
    // The counter tells the two graphs apart, which also checks that the failed call left it
    // alone: had the second graph's `next_id` been raised to the limit, 0 nodes would be expected
    // where there is 1.
    EXPECT_EQ(full.nodes.size(), full.next_id == 4294967295u ? 0u : 1u);  // nothing appended
  }
}

TEST(GraphEdit, ConnectKeepsOneWirePerExecOutputAndPerValueInput) {
  Graph g;
  // The last argument says whether the wire carries execution or a value, which decides the end
  // that can hold only one wire. The graph has no nodes at all, so wiring doesn't depend on the
  // named nodes being there.
  connect_pins(g, {1, "then"}, {2, "exec"}, true);
  connect_pins(g, {5, "value"}, {2, "x"}, false);
  connect_pins(g, {1, "then"}, {3, "exec"}, true);  // replaces the first wire
  connect_pins(g, {6, "value"}, {2, "x"}, false);   // replaces the source of x
  ASSERT_EQ(g.links.size(), 2u);
  EXPECT_EQ(g.links[0], (Link{{1, "then"}, {3, "exec"}}));
  EXPECT_EQ(g.links[1], (Link{{6, "value"}, {2, "x"}}));
  // The lookup goes by the input end and gives a pointer into `g.links`, so don't keep it across a
  // change to that list.
  EXPECT_EQ(find_by_pin_ref(g, {2, "x"}), &g.links[1]);
  EXPECT_EQ(find_by_pin_ref(g, {2, "y"}), nullptr);
}

}  // namespace
}  // namespace zub::diagram
