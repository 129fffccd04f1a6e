// The pin table of every kind, declared once; field-dependent pins are marked by
// their source and filled from the node's fields, the game data or the graph.

#include "zub/diagram/catalogue.hpp"

#include <array>

#include <fmt/format.h>

namespace zub::diagram {

namespace {

// Derives the pins and the title of a node from its kind. A static table holds a row of pin specs
// per kind; kind_pins picks the row by variant index, and expand turns its specs into zero or more
// pins, reading the node's fields or the game data where the source calls for it. node_pins starts
// from that result and retypes the value pin of variable nodes, which needs the graph.
// is_value_node reads the raw rows without expanding them. Row order has to match the alternatives
// of NodeKind, and output order matters too, because execution follows outputs by position.
enum class Source : std::uint8_t {
  Exec,         // an execution pin
  Target,       // "target": Entity, no default
  Fixed,        // the row's type and default
  Operand,      // the type of `number`
  ConvertFrom,  // the source type of `conversion`
  ConvertTo,    // the target type of `conversion`
  Payload,      // the `payload` type, only when set
  FieldType,    // the `value_type`
  Variable,     // provisionally Float, no default
  RowInput,     // Row of the node's `dataset`
  ConstantType, // the type of the named constant's value, Float when missing
  LogicB,       // Bool, left out for Not
  Sequence,     // "then0".."then{n-1}"
  Args,         // "arg0".. typed by `args`
  DatasetFields // one pin per field of the dataset
};

// One table entry, a recipe for pins rather than a pin. The views refer to string literals and own
// nothing. `type` counts only for Fixed entries without a default; expand ignores it for the other
// sources, which leave it at Bool.
struct PinSpec {
  std::string_view id;
  std::string_view label;
  Source source;
  ValueKind type = ValueKind::Bool;
  std::optional<Value> default_value = std::nullopt;  // Fixed pins without one take their type's
};

// The order of outputs is a contract with act(), which answers with positions: Branch returns 0
// for "true" and 1 for "false", and the other actions expect "then" at 0. Swapping two execution
// outputs here would redirect the flow.
struct KindRow {
  std::vector<PinSpec> inputs;
  std::vector<PinSpec> outputs;
};

// The default id suits the incoming pin; outputs such as "completed" or "failed" pass their own id
// and label.
PinSpec exec(std::string_view id = "exec", std::string_view label = "") { return {id, label, Source::Exec}; }
PinSpec then() { return {"then", "", Source::Exec}; }
PinSpec target() { return {"target", "Target", Source::Target}; }
PinSpec fixed(std::string_view id, std::string_view label, ValueKind type) { return {id, label, Source::Fixed, type}; }
// Takes the type from the default, so the two can't disagree: Value{1.0} for "duration" gives a
// Float pin that starts at 1.0. The overload above takes a bare kind and leaves the default to
// that type.
PinSpec fixed(std::string_view id, std::string_view label, Value def) {
  ValueKind k = def.kind();
  return {id, label, Source::Fixed, k, std::move(def)};
}
// For sources whose type depends on the node. Id and label stay empty where expand makes up the
// names itself, as for Sequence, Args and DatasetFields.
PinSpec from(Source s, std::string_view id = "", std::string_view label = "") { return {id, label, s}; }

// The rows are found by position alone; the kind names beside them are comments that nothing
// checks. A new kind needs its row at the same position as its alternative in NodeKind, or the
// kinds after it get each other's pins.
const std::array<KindRow, kind_count>& table() {
  using K = ValueKind;
  // Built once, on the first call, and kept until the program ends, so references to rows stay
  // valid.
  static const std::array<KindRow, kind_count> rows = {{
      /* OnStart */ {{}, {then()}},
      /* OnInteract */ {{}, {then(), fixed("interactor", "Interactor", K::Entity)}},
      /* OnTriggerEnter */ {{}, {then(), fixed("other", "Other Entity", K::Entity)}},
      /* OnTriggerExit */ {{}, {then(), fixed("other", "Other Entity", K::Entity)}},
      /* OnTimer */ {{fixed("interval", "Interval (s)", Value{1.0}), fixed("repeat", "Repeat", Value{true})}, {then()}},
      /* OnCustomEvent */
      {{}, {then(), fixed("sender", "Sender", K::Entity), from(Source::Payload, "payload", "Payload")}},
      /* GetSelf */ {{}, {fixed("object", "Self", K::Entity)}},
      /* GetPosition */ {{target()}, {fixed("position", "Position", K::Vector3)}},
      /* SetPosition */ {{exec(), target(), fixed("position", "Position", K::Vector3)}, {then()}},
      /* MoveOverTime */
      {{exec(), target(), fixed("destination", "Destination", K::Vector3),
        fixed("duration", "Duration (s)", Value{1.0})},
       {then(), exec("completed", "Completed")}},
      /* SetRotation */ {{exec(), target(), fixed("rotation", "Rotation (°)", K::Vector3)}, {then()}},
      /* SetScale */ {{exec(), target(), fixed("scale", "Scale", Value{Vec3{1, 1, 1}})}, {then()}},
      /* SetTransform */ {{exec(), target(), fixed("transform", "Transform", K::Transform)}, {then()}},
      /* SetVisible */ {{exec(), target(), fixed("visible", "Visible", Value{true})}, {then()}},
      /* SetTint */ {{exec(), target(), fixed("color", "Color", K::Color)}, {then()}},
      /* SetGravityScale */ {{exec(), target(), fixed("value", "Gravity Scale", Value{1.0})}, {then()}},
      /* SetSceneGravity */ {{exec(), fixed("gravity", "Gravity", Value{Vec3{0, -9.81f, 0}})}, {then()}},
      /* ApplyImpulse */ {{exec(), target(), fixed("impulse", "Impulse", K::Vector3)}, {then()}},
      /* SetVelocity */ {{exec(), target(), fixed("velocity", "Velocity", K::Vector3)}, {then()}},
      /* GetVelocity */ {{target()}, {fixed("velocity", "Velocity", K::Vector3)}},
      /* DatasetRow */ {{from(Source::RowInput, "row", "Row")}, {from(Source::DatasetFields)}},
      /* Constant */ {{}, {from(Source::ConstantType, "value", "Value")}},
      /* GetVariable */ {{}, {from(Source::Variable, "value", "Value")}},
      /* SetVariable */ {{exec(), from(Source::Variable, "value", "Value")}, {then()}},
      /* Compare */
      {{from(Source::Operand, "a", "A"), from(Source::Operand, "b", "B")}, {fixed("result", "Result", K::Bool)}},
      /* Branch */
      {{exec(), fixed("condition", "Condition", K::Bool)}, {exec("true", "True"), exec("false", "False")}},
      /* Sequence */ {{exec()}, {from(Source::Sequence)}},
      /* Delay */ {{exec(), fixed("seconds", "Seconds", Value{1.0})}, {then()}},
      /* Math */
      {{from(Source::Operand, "a", "A"), from(Source::Operand, "b", "B")}, {from(Source::Operand, "result", "Result")}},
      /* Logic */ {{fixed("a", "A", K::Bool), from(Source::LogicB, "b", "B")}, {fixed("result", "Result", K::Bool)}},
      /* Convert */ {{from(Source::ConvertFrom, "value", "Value")}, {from(Source::ConvertTo, "result", "Result")}},
      /* MakeVector3 */
      {{fixed("x", "X", K::Float), fixed("y", "Y", K::Float), fixed("z", "Z", K::Float)},
       {fixed("vector", "Vector", K::Vector3)}},
      /* BreakVector3 */
      {{fixed("vector", "Vector", K::Vector3)},
       {fixed("x", "X", K::Float), fixed("y", "Y", K::Float), fixed("z", "Z", K::Float)}},
      /* GetScriptField */ {{target()}, {from(Source::FieldType, "value", "Value")}},
      /* SetScriptField */ {{exec(), target(), from(Source::FieldType, "value", "Value")}, {then()}},
      /* PlaySound */
      {{exec(), target(), fixed("clip", "Sound (empty = its Audio Source)", K::Text),
        fixed("volume", "Volume", Value{1.0})},
       {then()}},
      /* StopSound */ {{exec(), target()}, {then()}},
      /* EmitEvent */ {{exec(), from(Source::Payload, "payload", "Payload")}, {then()}},
      /* RunScript */
      {{exec(), target(), from(Source::Args)},
       {then(), exec("failed", "Failed"), fixed("result", "Result", K::Text), fixed("error", "Error", K::Text)}},
  }};
  return rows;
}

ValueType operand_type(NumberType n) {
  switch (n) {
    case NumberType::Int: return ValueType::of(ValueKind::Int);
    case NumberType::Float: return ValueType::of(ValueKind::Float);
    case NumberType::Vector3: return ValueType::of(ValueKind::Vector3);
  }
  // Reached only when the enumeration holds a number outside its named values; the pin is then a
  // Float.
  return ValueType::of(ValueKind::Float);
}

// Compare and Math are the kinds that carry a `number`, and also the only rows with Operand pins,
// so the Float at the end is just a fallback.
NumberType number_of(const NodeKind& k) {
  if (const auto* c = std::get_if<kind::Compare>(&k)) return c->number;
  if (const auto* m = std::get_if<kind::Math>(&k)) return m->number;
  return NumberType::Float;
}

// Returns a reference into the node, so the node must outlive it. Kinds without a payload share
// one static empty optional, which gives the reference something lasting to bind to.
const std::optional<ValueType>& payload_of(const NodeKind& k) {
  static const std::optional<ValueType> none;
  if (const auto* e = std::get_if<kind::OnCustomEvent>(&k)) return e->payload;
  if (const auto* e = std::get_if<kind::EmitEvent>(&k)) return e->payload;
  return none;
}

// One conversion describes both ends; `target` picks which. FloatToText gives Float for the input
// pin (false) and Text for the result pin (true).
ValueType convert_type(Conversion c, bool target) {
  switch (c) {
    case Conversion::IntToFloat: return ValueType::of(target ? ValueKind::Float : ValueKind::Int);
    case Conversion::FloatToInt: return ValueType::of(target ? ValueKind::Int : ValueKind::Float);
    case Conversion::FloatToText: return ValueType::of(target ? ValueKind::Text : ValueKind::Float);
    case Conversion::IntToText: return ValueType::of(target ? ValueKind::Text : ValueKind::Int);
  }
  return ValueType::of(ValueKind::Float);
}

// Appends the pins of one spec to `out`: usually one, none for an absent payload, or several for
// Sequence, Args and DatasetFields. The std::get calls rely on the table using a source only in
// rows of the matching kind; on another kind they would throw std::bad_variant_access.
void expand(const PinSpec& spec, const NodeKind& k, const GameData& data, std::vector<PinDef>& out) {
  std::string id(spec.id), label(spec.label);
  switch (spec.source) {
    case Source::Exec: out.push_back(exec_pin(id, label)); return;
    case Source::Target:
      // Built by hand because value_pin would add a default, and a target has none.
      out.push_back(PinDef{id, label, PinKind::value(ValueType::of(ValueKind::Entity)), std::nullopt});
      return;
    case Source::Fixed:
      // With a default, the pin's type comes from that value and spec.type is not consulted.
      if (spec.default_value) out.push_back(value_pin_with_default(id, label, *spec.default_value));
      else out.push_back(value_pin(id, label, ValueType::of(spec.type)));
      return;
    case Source::Operand: out.push_back(value_pin(id, label, operand_type(number_of(k)))); return;
    case Source::ConvertFrom:
    case Source::ConvertTo:
      out.push_back(value_pin(id, label,
                              convert_type(std::get<kind::Convert>(k).conversion, spec.source == Source::ConvertTo)));
      return;
    case Source::Payload:
      // A node with no payload type gets no payload pin at all, rather than an untyped one.
      if (const auto& p = payload_of(k)) out.push_back(value_pin(id, label, *p));
      return;
    case Source::FieldType: {
      // GetScriptField and SetScriptField share this source, so the variant index decides which
      // alternative to open.
      const ValueType& t = k.index() == std::size_t(KindId::GetScriptField) ? std::get<kind::GetScriptField>(k).value_type
                                                                            : std::get<kind::SetScriptField>(k).value_type;
      out.push_back(value_pin(id, label, t));
      return;
    }
    case Source::Variable:
      // The variable's type lives in the graph, which is not available here. node_pins overwrites
      // this placeholder; callers of kind_pins alone see Float without a default.
      out.push_back(PinDef{id, label, PinKind::value(ValueType::of(ValueKind::Float)), std::nullopt});
      return;
    case Source::RowInput:
      // The row type carries the dataset's id, so pins for rows of different datasets have
      // different types.
      out.push_back(value_pin(id, label, ValueType::row(std::get<kind::DatasetRow>(k).dataset)));
      return;
    case Source::ConstantType: {
      const auto* c = gamedata::find_constant(data, std::get<kind::Constant>(k).constant);
      // A constant that no longer exists still yields its pin, as a Float, so the node keeps its
      // shape.
      out.push_back(value_pin(id, label, c ? gamedata::value_type_of(c->value) : ValueType::of(ValueKind::Float)));
      return;
    }
    case Source::LogicB:
      if (std::get<kind::Logic>(k).op != LogicOp::Not) out.push_back(value_pin(id, label, ValueType::of(ValueKind::Bool)));
      return;
    case Source::Sequence: {
      int n = std::get<kind::Sequence>(k).outputs;
      // Two outputs is the minimum: a field of 0, 1 or 2 gives then0 and then1, while 4 gives
      // then0 to then3.
      if (n < 3) n = 2;
      for (int i = 0; i < n; ++i) out.push_back(exec_pin(fmt::format("then{}", i), fmt::format("Then {}", i)));
      return;
    }
    case Source::Args: {
      const auto& args = std::get<kind::RunScript>(k).args;
      // The names are built from the position, and act() rebuilds the same "arg0", "arg1" to read
      // them, so both formats must stay equal.
      for (std::size_t i = 0; i < args.size(); ++i)
        out.push_back(value_pin(fmt::format("arg{}", i), fmt::format("Arg {}", i), args[i]));
      return;
    }
    case Source::DatasetFields: {
      const auto* d = gamedata::find_dataset(data, std::get<kind::DatasetRow>(k).dataset);
      // An unknown dataset leaves the node without field outputs.
      if (!d) return;
      // Uses the field's id as the pin id and its name only as the label, so a renamed field keeps
      // its pin id.
      for (const auto& f : d->fields) out.push_back(value_pin(f.id, f.name, f.value_type));
      return;
    }
  }
}

}  // namespace

PinDef exec_pin(std::string id, std::string label) {
  return PinDef{std::move(id), std::move(label), PinKind::execution(), std::nullopt};
}
PinDef value_pin(std::string id, std::string label, ValueType type) {
  // The default is worked out before `type` is moved into the pin.
  Value def = gamedata::default_value(type);
  return PinDef{std::move(id), std::move(label), PinKind::value(std::move(type)), std::move(def)};
}
PinDef value_pin_with_default(std::string id, std::string label, Value value) {
  // Members of a braced list are evaluated left to right, so the type is read from `value` before
  // `value` is moved away.
  return PinDef{std::move(id), std::move(label), PinKind::value(gamedata::value_type_of(value)), std::move(value)};
}

// Pins as far as the node and the game data determine them. For variable nodes the "value" pin is
// still provisional; use node_pins when the graph is at hand.
NodePins kind_pins(const NodeKind& k, const GameData& data) {
  const KindRow& row = table()[k.index()];
  NodePins pins;
  // A lower estimate only: one spec can expand to several pins, and the vector then grows as
  // usual.
  pins.inputs.reserve(row.inputs.size());
  pins.outputs.reserve(row.outputs.size());
  for (const PinSpec& s : row.inputs) expand(s, k, data, pins.inputs);
  for (const PinSpec& s : row.outputs) expand(s, k, data, pins.outputs);
  return pins;
}

// kind_pins plus the variable types from the graph. For kinds other than GetVariable and
// SetVariable the result is that of kind_pins, unchanged.
NodePins node_pins(const NodeKind& k, const GameData& data, const Graph& graph) {
  NodePins pins = kind_pins(k, data);
  const std::string* name = nullptr;
  if (const auto* g = std::get_if<kind::GetVariable>(&k)) name = &g->name;
  else if (const auto* s = std::get_if<kind::SetVariable>(&k)) name = &s->name;
  if (!name) return pins;
  // Stays Float when no variable has the name. If several variables share it, the first one in the
  // graph decides.
  ValueType t = ValueType::of(ValueKind::Float);
  for (const Variable& v : graph.variables)
    if (v.name == *name) {
      t = gamedata::value_type_of(v.default_);
      break;
    }
  // GetVariable has "value" among its outputs and SetVariable among its inputs; searching both
  // lists serves the two kinds with one loop.
  for (auto* list : {&pins.inputs, &pins.outputs})
    for (PinDef& p : *list)
      if (p.id == "value") {
        p.kind = PinKind::value(t);
        // This is the default of the type, not the variable's own initial value: a Vector3
        // variable starting at (1, 2, 3) still gives its pin the plain Vector3 default.
        p.default_value = gamedata::default_value(t);
      }
  return pins;
}

std::string node_title(const NodeKind& k, const GameData& data) {
  // Indexed by variant position like the pin table. The empty entries belong to kinds that the
  // switch below titles from their fields; they hold the place so that later titles stay aligned.
  static constexpr std::string_view fixed_titles[kind_count] = {
      "On Start", "On Interact", "On Trigger Enter", "On Trigger Exit", "On Timer", "", "Self", "Get Position",
      "Set Position", "Move Over Time", "Set Rotation", "Set Scale", "Set Transform", "Set Visible", "Set Tint",
      "Set Gravity Scale", "Set Scene Gravity", "Apply Impulse", "Set Velocity", "Get Velocity", "", "", "", "", "",
      "Branch", "Sequence", "Delay", "", "", "", "Make Vector3", "Break Vector3", "", "", "Play Sound", "Stop Sound",
      "", ""};
  // Must follow the declaration order of Conversion, which is used as the index.
  static constexpr std::string_view conversions[] = {"Int → Float", "Float → Int", "Float → Text", "Int → Text"};
  switch (kind_id(k)) {
    case KindId::OnCustomEvent: return "On Event: " + std::get<kind::OnCustomEvent>(k).event;
    case KindId::DatasetRow: {
      const auto* d = gamedata::find_dataset(data, std::get<kind::DatasetRow>(k).dataset);
      // A reference to a deleted dataset shows as a readable title instead of failing; constants
      // are treated the same way.
      return d ? d->name : "Missing dataset";
    }
    case KindId::Constant: {
      const auto* c = gamedata::find_constant(data, std::get<kind::Constant>(k).constant);
      return c ? c->name : "Missing constant";
    }
    case KindId::GetVariable: return "Get " + std::get<kind::GetVariable>(k).name;
    case KindId::SetVariable: return "Set " + std::get<kind::SetVariable>(k).name;
    case KindId::Compare: return fmt::format("Compare {}", op_symbol(std::get<kind::Compare>(k).op));
    case KindId::Math: return fmt::format("Math {}", op_symbol(std::get<kind::Math>(k).op));
    case KindId::Logic: return std::string(op_symbol(std::get<kind::Logic>(k).op));
    case KindId::Convert:
      return std::string(conversions[static_cast<std::size_t>(std::get<kind::Convert>(k).conversion)]);
    case KindId::GetScriptField: return "Get " + std::get<kind::GetScriptField>(k).field;
    case KindId::SetScriptField: return "Set " + std::get<kind::SetScriptField>(k).field;
    case KindId::EmitEvent: return "Emit Event: " + std::get<kind::EmitEvent>(k).event;
    case KindId::RunScript: return "Run Script: " + std::get<kind::RunScript>(k).function;
    default: return std::string(fixed_titles[k.index()]);
  }
}

// True for nodes without execution pins on either side: GetPosition and Compare qualify, while
// OnStart does not because of its "then" output.
bool is_value_node(const NodeKind& k, const GameData&) {
  // Whether a kind has execution pins does not depend on its fields or the game
  // data (Sequence always has at least two outputs), so the table answers.
  const KindRow& row = table()[k.index()];
  for (const auto* list : {&row.inputs, &row.outputs})
    for (const PinSpec& s : *list)
      if (s.source == Source::Exec || s.source == Source::Sequence) return false;
  return true;
}

// Returns a pointer into `pins`, or null when no pin has the id. The pointer is valid only as long
// as the vector lives and is not resized.
const PinDef* find_pin(const std::vector<PinDef>& pins, std::string_view id) {
  for (const PinDef& p : pins)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace zub::diagram
