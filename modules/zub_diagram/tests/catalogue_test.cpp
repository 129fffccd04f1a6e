/*
 * Checks the pins, titles and defaults that the catalogue derives from a node kind, and the nodes
 * the palette offers. kind_pins works from the kind and the game data; node_pins also gets the
 * graph, which it needs for the type of a variable. The table test turns pin lists into strings
 * through ids, so a row states ids, types and order together. The palette tests compare entries by
 * position, so order is part of what they check.
 */
#include <gtest/gtest.h>

#include "zub/diagram/catalogue.hpp"
#include "zub/diagram/palette.hpp"

namespace zub::diagram {
namespace {

using gamedata::GameData;

// Joins the pins in order, separated by spaces. A value pin gets its type label after a colon and
// an execution pin has none, as in "exec target:Object clip:Text volume:Float".
std::string ids(const std::vector<PinDef>& pins) {
  std::string out;
  for (const PinDef& p : pins) {
    if (!out.empty()) out += ' ';
    out += p.id;
    if (!p.kind.exec) out += fmt::format(":{}", gamedata::value_type_label(p.kind.type));
  }
  return out;
}

GameData game_data() {
  GameData d;
  // Two columns and one row, "sword", that stores no cells. The columns become the outputs of a
  // DatasetRow node, and the row is the one the palette picks.
  d.datasets.push_back({"items", "Items", {{"power", "Power", ValueType::of(ValueKind::Int)},
                                          {"label", "Label", ValueType::of(ValueKind::Text)}},
                        {{"sword", "Sword", {}}}});
  d.constants.push_back({"speed", "Speed", Value{std::int64_t{4}}});
  return d;
}

TEST(Catalogue, PinsOfEveryKindFollowTheTable) {
  struct Row {
    NodeKind kind;
    std::string inputs;
    std::string outputs;
    std::string title;
  };
  // A missing dataset keeps its row input but has no outputs, and a missing constant falls back to
  // Float. A Sequence count of 0 still gives two outputs, then0 and then1, while 5 gives then0 to
  // then4. RunScript adds one input per argument type, and EmitEvent has a payload pin when a type
  // is set. GetVariable shows Float because kind_pins has no graph to look the variable up in.
  const Row rows[] = {
      {kind::OnStart{}, "", "then", "On Start"},
      {kind::OnInteract{}, "", "then interactor:Object", "On Interact"},
      {kind::OnTimer{}, "interval:Float repeat:Bool", "then", "On Timer"},
      {kind::OnCustomEvent{"", ValueType::of(ValueKind::Vector3)}, "", "then sender:Object payload:Vector3",
       "On Event: "},
      {kind::GetSelf{}, "", "object:Object", "Self"},
      {kind::MoveOverTime{}, "exec target:Object destination:Vector3 duration:Float", "then completed",
       "Move Over Time"},
      {kind::SetSceneGravity{}, "exec gravity:Vector3", "then", "Set Scene Gravity"},
      {kind::DatasetRow{"items", std::nullopt}, "row:Row", "power:Int label:Text", "Items"},
      {kind::DatasetRow{"gone", std::nullopt}, "row:Row", "", "Missing dataset"},
      {kind::Constant{"speed"}, "", "value:Int", "Speed"},
      {kind::Constant{"gone"}, "", "value:Float", "Missing constant"},
      {kind::GetVariable{"hp"}, "", "value:Float", "Get hp"},
      {kind::Compare{CompareOp::LessOrEqual, NumberType::Vector3}, "a:Vector3 b:Vector3", "result:Bool",
       "Compare ≤"},
      {kind::Math{MathOp::Subtract, NumberType::Vector3}, "a:Vector3 b:Vector3", "result:Vector3", "Math −"},
      {kind::Logic{LogicOp::Not}, "a:Bool", "result:Bool", "Not"},
      {kind::Logic{LogicOp::And}, "a:Bool b:Bool", "result:Bool", "And"},
      {kind::Convert{Conversion::FloatToText}, "value:Float", "result:Text", "Float → Text"},
      {kind::Sequence{0}, "exec", "then0 then1", "Sequence"},
      {kind::Sequence{5}, "exec", "then0 then1 then2 then3 then4", "Sequence"},
      {kind::RunScript{"f", {}}, "exec target:Object", "then failed result:Text error:Text", "Run Script: f"},
      {kind::RunScript{"f", {ValueType::of(ValueKind::Int), ValueType::of(ValueKind::Text)}},
       "exec target:Object arg0:Int arg1:Text", "then failed result:Text error:Text", "Run Script: f"},
      {kind::EmitEvent{"e", std::nullopt}, "exec", "then", "Emit Event: e"},
      {kind::EmitEvent{"e", ValueType::of(ValueKind::Vector3)}, "exec payload:Vector3", "then", "Emit Event: e"},
      {kind::GetScriptField{"hp", ValueType::of(ValueKind::Int)}, "target:Object", "value:Int", "Get hp"},
      {kind::PlaySound{}, "exec target:Object clip:Text volume:Float", "then", "Play Sound"},
  };
  GameData data = game_data();
  for (const Row& row : rows) {
    NodePins pins = kind_pins(row.kind, data);
    EXPECT_EQ(ids(pins.inputs), row.inputs) << row.title;
    EXPECT_EQ(ids(pins.outputs), row.outputs) << row.title;
    EXPECT_EQ(node_title(row.kind, data), row.title);
  }
}

TEST(Catalogue, DefaultsAndLabels) {
  GameData data;
  // Indexes count execution pins too. OnTimer has no exec input, so the interval is inputs[0]; for
  // SetRotation exec is 0, target 1 and rotation 2.
  NodePins timer = kind_pins(kind::OnTimer{}, data);
  EXPECT_EQ(timer.inputs[0].label, "Interval (s)");
  EXPECT_EQ(timer.inputs[0].default_value, Value{1.0});
  EXPECT_EQ(timer.inputs[1].default_value, Value{true});
  NodePins gravity = kind_pins(kind::SetSceneGravity{}, data);
  EXPECT_EQ(gravity.inputs[1].default_value, (Value{Vec3{0, -9.81f, 0}}));
  NodePins rotation = kind_pins(kind::SetRotation{}, data);
  EXPECT_EQ(rotation.inputs[2].label, "Rotation (°)");
  EXPECT_FALSE(rotation.inputs[1].default_value);  // target
  EXPECT_EQ(kind_pins(kind::Branch{}, data).inputs[1].default_value, Value{false});
  EXPECT_EQ(kind_pins(kind::PlaySound{}, data).inputs[2].default_value, Value{std::string()});
  EXPECT_EQ(kind_pins(kind::Sequence{5}, data).outputs[4].label, "Then 4");
  EXPECT_EQ(kind_pins(kind::RunScript{"f", {ValueType::of(ValueKind::Int)}}, data).inputs[2].label, "Arg 0");
}

TEST(Catalogue, VariablePinsTakeTheFirstVariablesType) {
  GameData data;
  Graph g;
  // Both variables are named hp. The first holds a row reference and the second an Int, so the pin
  // type below tells which one was used.
  g.variables = {{"hp", VariableScope::Object, Value{gamedata::RowRef{"items", "sword"}}},
                 {"hp", VariableScope::Scene, Value{std::int64_t{1}}}};
  EXPECT_FALSE(kind_pins(kind::GetVariable{"hp"}, data).outputs[0].default_value);
  NodePins get = node_pins(kind::GetVariable{"hp"}, data, g);
  EXPECT_EQ(get.outputs[0].kind, PinKind::value(ValueType::row("items")));
  // The default is a reference into the same dataset with no row picked, not the variable's stored
  // "sword".
  EXPECT_EQ(get.outputs[0].default_value, (Value{gamedata::RowRef{"items", std::nullopt}}));
  NodePins set = node_pins(kind::SetVariable{"missing"}, data, g);
  EXPECT_EQ(set.inputs[1].kind, PinKind::value(ValueType::of(ValueKind::Float)));
  EXPECT_EQ(set.inputs[1].default_value, Value{0.0});
}

TEST(Catalogue, ValueNodesAreTheKindsWithoutExecutionPins) {
  GameData data;
  const NodeKind every[] = {kind::GetSelf{}, kind::GetPosition{}, kind::GetVelocity{}, kind::DatasetRow{},
                            kind::Constant{}, kind::GetVariable{}, kind::Compare{}, kind::Math{}, kind::Logic{},
                            kind::Convert{}, kind::MakeVector3{}, kind::BreakVector3{}, kind::GetScriptField{}};
  // The game data is empty, so DatasetRow and Constant have nothing to refer to; they still count
  // as value nodes, since they have no execution pin.
  for (const NodeKind& k : every) EXPECT_TRUE(is_value_node(k, data)) << kind_names[k.index()];
  // An event has no exec input, but its `then` output is an execution pin, so it isn't a value
  // node either.
  for (const NodeKind& k : {NodeKind{kind::Branch{}}, NodeKind{kind::Delay{}}, NodeKind{kind::OnStart{}},
                            NodeKind{kind::OnCustomEvent{}}, NodeKind{kind::Sequence{0}}})
    EXPECT_FALSE(is_value_node(k, data)) << kind_names[k.index()];
}

TEST(Palette, OffersTheFixedEntriesAndOnePerDatasetConstantAndVariable) {
  GameData empty;
  auto plain = node_palette(empty, Graph{});
  ASSERT_EQ(plain.size(), 35u);
  EXPECT_EQ(plain.front(), NodeKind{kind::OnStart{}});
  EXPECT_EQ(plain.back(), (NodeKind{kind::RunScript{"MyFunction", {}}}));

  GameData data = game_data();
  data.datasets.push_back({"empty", "Empty", {}, {}});
  Graph g;
  g.variables = {{"a", VariableScope::Object, Value{1.0}}, {"b", VariableScope::Scene, Value{1.0}}};
  auto full = node_palette(data, g);
  // Added are two datasets, one constant, and a Get and a Set for each of two variables. They
  // start at index 20 and not at the end of the fixed entries, so a new fixed entry ahead of them
  // shifts the indexes below.
  ASSERT_EQ(full.size(), 35u + 2 + 1 + 4);
  // The dataset that has a row is offered with that row picked, the one without rows with none.
  EXPECT_EQ(full[20], (NodeKind{kind::DatasetRow{"items", std::string("sword")}}));
  EXPECT_EQ(full[21], (NodeKind{kind::DatasetRow{"empty", std::nullopt}}));
  EXPECT_EQ(full[22], (NodeKind{kind::Constant{"speed"}}));
  EXPECT_EQ(full[23], (NodeKind{kind::GetVariable{"a"}}));
  EXPECT_EQ(full[24], (NodeKind{kind::SetVariable{"a"}}));
  EXPECT_EQ(full[25], (NodeKind{kind::GetVariable{"b"}}));
}

TEST(Palette, ScriptFieldsOfTheFiveKindsGiveGetAndForEditSetEntries) {
  using script::ScriptFieldInfo;
  // The type name must match in case: VECTOR, STRING and FLOAT are accepted, while "Float" and
  // OBJECT give no entry even with the Edit marker. Edit adds a Set after the Get; Public and None
  // give a Get alone, so `hidden` can still be read.
  std::vector<ScriptFieldInfo> fields = {
      {"speed", "VECTOR", "", std::nullopt, x::FieldMarker::Edit},
      {"title", "STRING", "", std::nullopt, x::FieldMarker::Public},
      {"hidden", "FLOAT", "", std::nullopt, x::FieldMarker::None},
      {"ref", "OBJECT", "", std::nullopt, x::FieldMarker::Edit},
      {"mixed", "Float", "", std::nullopt, x::FieldMarker::Edit},
  };
  auto entries = palette_script_field_entries(fields);
  const std::vector<NodeKind> expected = {
      kind::GetScriptField{"speed", ValueType::of(ValueKind::Vector3)},
      kind::SetScriptField{"speed", ValueType::of(ValueKind::Vector3)},
      kind::GetScriptField{"title", ValueType::of(ValueKind::Text)},
      kind::GetScriptField{"hidden", ValueType::of(ValueKind::Float)},
  };
  EXPECT_EQ(entries, expected);
}

}  // namespace
}  // namespace zub::diagram
