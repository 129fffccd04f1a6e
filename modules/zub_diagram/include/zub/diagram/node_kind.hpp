/*
 * Represents what a diagram node does as one value: the active alternative of NodeKind selects the
 * kind, and its members hold the settings. The variant, KindId and kind_names list the kinds in
 * the same order, so an index taken from one is valid in the others. KindFields adds a
 * compile-time tuple of JSON keys and member pointers, through which generic code can visit a
 * kind's settings without naming them. A new kind therefore needs a struct, an entry at the same
 * position in all three lists and, if it has settings, a field list.
 */
#pragma once
// The 39 kinds of diagram node, each with the settings it carries, and their JSON
// form: an object whose key "type" names the kind, followed by the kind's fields.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "zub/diagram/value.hpp"

namespace zub::diagram {

namespace kind {
// A kind without members has nothing to compare, so two of them are always equal. The operator is
// still required: comparing two NodeKind values, as Node's defaulted == does, needs == on every
// alternative.
struct OnStart { friend bool operator==(const OnStart&, const OnStart&) = default; };
struct OnInteract { friend bool operator==(const OnInteract&, const OnInteract&) = default; };
struct OnTriggerEnter { friend bool operator==(const OnTriggerEnter&, const OnTriggerEnter&) = default; };
struct OnTriggerExit { friend bool operator==(const OnTriggerExit&, const OnTriggerExit&) = default; };
struct OnTimer { friend bool operator==(const OnTimer&, const OnTimer&) = default; };
struct OnCustomEvent {
  std::string event;
  // An empty optional is a state of its own: in == it differs from every payload type.
  std::optional<ValueType> payload;
  friend bool operator==(const OnCustomEvent&, const OnCustomEvent&) = default;
};
struct GetSelf { friend bool operator==(const GetSelf&, const GetSelf&) = default; };
struct GetPosition {
  Space space = Space::World;
  friend bool operator==(const GetPosition&, const GetPosition&) = default;
};
struct SetPosition {
  Space space = Space::World;
  friend bool operator==(const SetPosition&, const SetPosition&) = default;
};
struct MoveOverTime { friend bool operator==(const MoveOverTime&, const MoveOverTime&) = default; };
struct SetRotation {
  Space space = Space::World;
  friend bool operator==(const SetRotation&, const SetRotation&) = default;
};
struct SetScale { friend bool operator==(const SetScale&, const SetScale&) = default; };
struct SetTransform {
  Space space = Space::World;
  friend bool operator==(const SetTransform&, const SetTransform&) = default;
};
struct SetVisible { friend bool operator==(const SetVisible&, const SetVisible&) = default; };
struct SetTint { friend bool operator==(const SetTint&, const SetTint&) = default; };
struct SetGravityScale { friend bool operator==(const SetGravityScale&, const SetGravityScale&) = default; };
struct SetSceneGravity { friend bool operator==(const SetSceneGravity&, const SetSceneGravity&) = default; };
struct ApplyImpulse { friend bool operator==(const ApplyImpulse&, const ApplyImpulse&) = default; };
struct SetVelocity { friend bool operator==(const SetVelocity&, const SetVelocity&) = default; };
struct GetVelocity { friend bool operator==(const GetVelocity&, const GetVelocity&) = default; };
struct DatasetRow {
  std::string dataset;
  // No row and a row with an empty name are different values, both here and in ==.
  std::optional<std::string> row;
  friend bool operator==(const DatasetRow&, const DatasetRow&) = default;
};
struct Constant {
  std::string constant;
  friend bool operator==(const Constant&, const Constant&) = default;
};
struct GetVariable {
  // Only the name is kept, not the type. The type comes from the graph's variable, which is why
  // node_pins takes the graph while kind_pins can give only a provisional "value" pin.
  std::string name;
  friend bool operator==(const GetVariable&, const GetVariable&) = default;
};
struct SetVariable {
  std::string name;
  friend bool operator==(const SetVariable&, const SetVariable&) = default;
};
struct Compare {
  CompareOp op = CompareOp::Equal;
  NumberType number = NumberType::Float;
  friend bool operator==(const Compare&, const Compare&) = default;
};
struct Branch { friend bool operator==(const Branch&, const Branch&) = default; };
struct Sequence {
  // The type admits 0 to 255 and nothing here narrows that range; a Sequence built in code starts
  // with 2.
  std::uint8_t outputs = 2;
  friend bool operator==(const Sequence&, const Sequence&) = default;
};
// No duration is stored in the kind. Literal input values belong to Node::inputs, keyed by pin id.
struct Delay { friend bool operator==(const Delay&, const Delay&) = default; };
struct Math {
  MathOp op = MathOp::Add;
  NumberType number = NumberType::Float;
  friend bool operator==(const Math&, const Math&) = default;
};
struct Logic {
  LogicOp op = LogicOp::And;
  friend bool operator==(const Logic&, const Logic&) = default;
};
struct Convert {
  Conversion conversion = Conversion::IntToFloat;
  friend bool operator==(const Convert&, const Convert&) = default;
};
struct MakeVector3 { friend bool operator==(const MakeVector3&, const MakeVector3&) = default; };
struct BreakVector3 { friend bool operator==(const BreakVector3&, const BreakVector3&) = default; };
struct GetScriptField {
  std::string field;
  // Kept in the node, unlike a variable's type, because kind_pins and node_pins receive no script
  // from which the type could be looked up.
  ValueType value_type;
  friend bool operator==(const GetScriptField&, const GetScriptField&) = default;
};
struct SetScriptField {
  std::string field;
  ValueType value_type;
  friend bool operator==(const SetScriptField&, const SetScriptField&) = default;
};
struct PlaySound { friend bool operator==(const PlaySound&, const PlaySound&) = default; };
struct StopSound { friend bool operator==(const StopSound&, const StopSound&) = default; };
struct EmitEvent {
  std::string event;
  std::optional<ValueType> payload;
  friend bool operator==(const EmitEvent&, const EmitEvent&) = default;
};
struct RunScript {
  std::string function;
  // Types only, in order: two lists with the same types in a different order compare unequal.
  // Having no arguments is the empty list, so no std::optional is needed.
  std::vector<ValueType> args;
  friend bool operator==(const RunScript&, const RunScript&) = default;
};
}  // namespace kind

// Alternatives in declaration order: the index is the kind's number.
using NodeKind =
    std::variant<kind::OnStart, kind::OnInteract, kind::OnTriggerEnter, kind::OnTriggerExit, kind::OnTimer,
                 kind::OnCustomEvent, kind::GetSelf, kind::GetPosition, kind::SetPosition, kind::MoveOverTime,
                 kind::SetRotation, kind::SetScale, kind::SetTransform, kind::SetVisible, kind::SetTint,
                 kind::SetGravityScale, kind::SetSceneGravity, kind::ApplyImpulse, kind::SetVelocity,
                 kind::GetVelocity, kind::DatasetRow, kind::Constant, kind::GetVariable, kind::SetVariable,
                 kind::Compare, kind::Branch, kind::Sequence, kind::Delay, kind::Math, kind::Logic, kind::Convert,
                 kind::MakeVector3, kind::BreakVector3, kind::GetScriptField, kind::SetScriptField, kind::PlaySound,
                 kind::StopSound, kind::EmitEvent, kind::RunScript>;

// The kind numbers, for switches over a node's kind.
enum class KindId : std::uint8_t {
  // Values are implicit and must match the variant's order: OnStart is 0, Compare 24, RunScript
  // 38. The compiler does not check this, so an entry inserted at a different place here would
  // make kind_id name the wrong kind.
  OnStart, OnInteract, OnTriggerEnter, OnTriggerExit, OnTimer, OnCustomEvent, GetSelf, GetPosition, SetPosition,
  MoveOverTime, SetRotation, SetScale, SetTransform, SetVisible, SetTint, SetGravityScale, SetSceneGravity,
  ApplyImpulse, SetVelocity, GetVelocity, DatasetRow, Constant, GetVariable, SetVariable, Compare, Branch, Sequence,
  Delay, Math, Logic, Convert, MakeVector3, BreakVector3, GetScriptField, SetScriptField, PlaySound, StopSound,
  EmitEvent, RunScript
};
// Taken from the variant, so it grows with a new alternative; KindId has to be extended by hand.
inline constexpr std::size_t kind_count = std::variant_size_v<NodeKind>;
// The cast is correct only while both lists agree in order: a NodeKind holding kind::Branch has
// index 25, which becomes KindId::Branch.
inline KindId kind_id(const NodeKind& k) { return static_cast<KindId>(k.index()); }

// Indexed by the kind number, so kind_names[26] is "Sequence". Too many names fail to compile, but
// one too few compiles and leaves the last entry empty.
inline constexpr std::array<std::string_view, kind_count> kind_names = {
    "OnStart",        "OnInteract",      "OnTriggerEnter", "OnTriggerExit", "OnTimer",        "OnCustomEvent",
    "GetSelf",        "GetPosition",     "SetPosition",    "MoveOverTime",  "SetRotation",    "SetScale",
    "SetTransform",   "SetVisible",      "SetTint",        "SetGravityScale", "SetSceneGravity", "ApplyImpulse",
    "SetVelocity",    "GetVelocity",     "DatasetRow",     "Constant",      "GetVariable",    "SetVariable",
    "Compare",        "Branch",          "Sequence",       "Delay",         "Math",           "Logic",
    "Convert",        "MakeVector3",     "BreakVector3",   "GetScriptField", "SetScriptField", "PlaySound",
    "StopSound",      "EmitEvent",       "RunScript"};

// The fields of a kind in declaration order (key, member); a kind without fields
// has an empty tuple. A field of std::optional type may be left out when reading.
template <class K>
struct KindFields {
  // Chosen for every kind without a specialization below. A kind with settings but no field list
  // compiles too, and then appears to have no fields.
  static constexpr auto fields = std::make_tuple();
};
template <class K, class M>
struct KindField {
  // A view, not a copy: the text must outlive the table, which the string literals used below do.
  std::string_view key;
  // Names the member without an object; `k.*member` reaches it in a given kind `k`, for reading or
  // writing.
  M K::*member;
};
template <class K, class M>
constexpr KindField<K, M> kind_field(std::string_view key, M K::*member) {
  // K and M are deduced from the member pointer, so the field lists need not spell out either
  // type.
  return {key, member};
}

// The arguments expand inside the specialization, where T is the kind's struct; that is what lets
// `&T::event` stand for `&kind::OnCustomEvent::event`. The closing semicolon comes from each use.
// A specialization must be declared before anything uses KindFields for that kind.
#define ZUB_DIAGRAM_KIND_FIELDS(K, ...)                           \
  template <>                                                     \
  struct KindFields<kind::K> {                                    \
    using T = kind::K;                                            \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  }
// The keys are separate from the member names: renaming a member leaves the key as it is, while
// changing a key changes the JSON form.
ZUB_DIAGRAM_KIND_FIELDS(OnCustomEvent, kind_field("event", &T::event), kind_field("payload", &T::payload));
ZUB_DIAGRAM_KIND_FIELDS(GetPosition, kind_field("space", &T::space));
ZUB_DIAGRAM_KIND_FIELDS(SetPosition, kind_field("space", &T::space));
ZUB_DIAGRAM_KIND_FIELDS(SetRotation, kind_field("space", &T::space));
ZUB_DIAGRAM_KIND_FIELDS(SetTransform, kind_field("space", &T::space));
ZUB_DIAGRAM_KIND_FIELDS(DatasetRow, kind_field("dataset", &T::dataset), kind_field("row", &T::row));
ZUB_DIAGRAM_KIND_FIELDS(Constant, kind_field("constant", &T::constant));
ZUB_DIAGRAM_KIND_FIELDS(GetVariable, kind_field("name", &T::name));
ZUB_DIAGRAM_KIND_FIELDS(SetVariable, kind_field("name", &T::name));
ZUB_DIAGRAM_KIND_FIELDS(Compare, kind_field("op", &T::op), kind_field("number", &T::number));
ZUB_DIAGRAM_KIND_FIELDS(Sequence, kind_field("outputs", &T::outputs));
ZUB_DIAGRAM_KIND_FIELDS(Math, kind_field("op", &T::op), kind_field("number", &T::number));
ZUB_DIAGRAM_KIND_FIELDS(Logic, kind_field("op", &T::op));
ZUB_DIAGRAM_KIND_FIELDS(Convert, kind_field("conversion", &T::conversion));
ZUB_DIAGRAM_KIND_FIELDS(GetScriptField, kind_field("field", &T::field), kind_field("value_type", &T::value_type));
ZUB_DIAGRAM_KIND_FIELDS(SetScriptField, kind_field("field", &T::field), kind_field("value_type", &T::value_type));
ZUB_DIAGRAM_KIND_FIELDS(EmitEvent, kind_field("event", &T::event), kind_field("payload", &T::payload));
ZUB_DIAGRAM_KIND_FIELDS(RunScript, kind_field("function", &T::function), kind_field("args", &T::args));
#undef ZUB_DIAGRAM_KIND_FIELDS

// Result<void> carries only success or an error, so the kind itself is delivered through `out`;
// check the result before using it.
Result<void> read_node_kind(json::Reader& r, NodeKind& out);
void write_node_kind(json::Writer& w, const NodeKind& k);

}  // namespace zub::diagram
