/*
 * Builds lists of NodeKind values with starting settings filled in, ready to be placed in a graph.
 * One function mixes fixed entries with ones derived from the datasets, constants and graph
 * variables; the other turns script fields into getter and setter nodes. Neither keeps state, so a
 * list has to be built again after the data, the variables or the script fields change.
 */
#include "zub/diagram/palette.hpp"

namespace zub::diagram {

std::vector<NodeKind> node_palette(const gamedata::GameData& data, const Graph& graph) {
  std::vector<NodeKind> out = {
      kind::OnStart{},         kind::OnInteract{},       kind::OnTriggerEnter{},
      kind::OnTriggerExit{},   kind::OnTimer{},          kind::OnCustomEvent{"MyEvent", std::nullopt},
      kind::GetSelf{},         kind::GetPosition{Space::World}, kind::SetPosition{Space::World},
      kind::MoveOverTime{},    kind::SetRotation{Space::World}, kind::SetScale{},
      kind::SetTransform{Space::World}, kind::SetVisible{}, kind::SetTint{},
      kind::SetGravityScale{}, kind::SetSceneGravity{},  kind::ApplyImpulse{},
      kind::SetVelocity{},     kind::GetVelocity{},
  };
  // The dataset's first row is preselected. A dataset without rows gets no row, and testing for
  // that first keeps rows[0] from being read on an empty list.
  for (const auto& d : data.datasets)
    out.push_back(kind::DatasetRow{d.id, d.rows.empty() ? std::nullopt : std::optional<std::string>(d.rows[0].id)});
  for (const auto& c : data.constants) out.push_back(kind::Constant{c.id});
  // A variable gives a getter followed by its setter, so two variables add four entries.
  for (const Variable& v : graph.variables) {
    out.push_back(kind::GetVariable{v.name});
    out.push_back(kind::SetVariable{v.name});
  }
  const NodeKind tail[] = {
      kind::Compare{CompareOp::Greater, NumberType::Float},
      kind::Branch{},
      kind::Sequence{2},
      kind::Delay{},
      kind::Math{MathOp::Add, NumberType::Float},
      kind::Logic{LogicOp::And},
      kind::Logic{LogicOp::Not},
      kind::Convert{Conversion::IntToFloat},
      kind::Convert{Conversion::FloatToInt},
      kind::MakeVector3{},
      kind::BreakVector3{},
      kind::PlaySound{},
      kind::StopSound{},
      kind::EmitEvent{"MyEvent", std::nullopt},
      kind::RunScript{"MyFunction", {}},
  };
  out.insert(out.end(), std::begin(tail), std::end(tail));
  return out;
}

// A field marked Edit yields a getter and a setter, while one with another marker yields just the
// getter. An Edit field of type "FLOAT" thus adds two entries.
std::vector<NodeKind> palette_script_field_entries(const std::vector<script::ScriptFieldInfo>& fields) {
  struct TypeRow {
    std::string_view text;
    ValueKind kind;
  };
  static constexpr TypeRow types[] = {{"BOOL", ValueKind::Bool},
                                      {"INTEGER", ValueKind::Int},
                                      {"FLOAT", ValueKind::Float},
                                      {"STRING", ValueKind::Text},
                                      {"VECTOR", ValueKind::Vector3}};
  std::vector<NodeKind> out;
  for (const auto& f : fields) {
    const TypeRow* row = nullptr;
    for (const TypeRow& t : types)
      if (t.text == f.type_text) row = &t;
    // The type text must match a row exactly, including case; a field of another type has no
    // ValueKind here and is left out.
    if (!row) continue;
    out.push_back(kind::GetScriptField{f.name, ValueType::of(row->kind)});
    if (f.marker == x::FieldMarker::Edit) out.push_back(kind::SetScriptField{f.name, ValueType::of(row->kind)});
  }
  return out;
}

}  // namespace zub::diagram
