// Look-ups, kind labels and display texts of game data values.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zub/gamedata/gamedata.hpp"

namespace zub::gamedata {

// Scans in file order, so the first of two datasets with one id wins. The pointer leads into
// `data.datasets` and dies when that vector changes or the data is replaced.
const Dataset* find_dataset(const GameData& data, std::string_view dataset_id) {
  for (const Dataset& d : data.datasets)
    if (d.id == dataset_id) return &d;
  return nullptr;
}

const Constant* find_constant(const GameData& data, std::string_view constant_id) {
  for (const Constant& c : data.constants)
    if (c.id == constant_id) return &c;
  return nullptr;
}

const Field* find_field(const Dataset& dataset, std::string_view field_id) {
  for (const Field& f : dataset.fields)
    if (f.id == field_id) return &f;
  return nullptr;
}

std::optional<Value> row_field_value(const Dataset& dataset, std::string_view row_id, std::string_view field_id) {
  const Field* field = find_field(dataset, field_id);
  if (!field) return std::nullopt;
  const Row* row = nullptr;
  for (const Row& r : dataset.rows)
    if (r.id == row_id) {
      row = &r;
      break;
    }
  if (!row) return std::nullopt;
  // The map compares by std::string alone, so the view has to be copied into a key.
  auto it = row->values.find(std::string(field_id));
  // No conversion between kinds: a value of another kind reads as the default.
  if (it != row->values.end() && value_type_of(it->second) == field->value_type) return it->second;
  // For a Row field the default names the field's own dataset, even when the stored reference
  // named another.
  return default_value(field->value_type);
}

// kind() alone would make references to different datasets look alike; keeping the dataset lets
// row_field_value tell them apart.
ValueType value_type_of(const Value& value) {
  if (const RowRef* r = std::get_if<RowRef>(&value.data)) return ValueType::row(r->dataset);
  return ValueType::of(value.kind());
}

Value default_value(const ValueType& type) {
  switch (type.kind) {
    case ValueKind::Bool: return {false};
    case ValueKind::Int: return {std::int64_t{0}};
    case ValueKind::Float: return {0.0};
    case ValueKind::Text: return {std::string()};
    // Opaque white, not the zeros that the other numeric kinds start from.
    case ValueKind::Color: return {Vec4{1, 1, 1, 1}};
    case ValueKind::Vector2: return {Vec2{}};
    case ValueKind::Vector3: return {Vec3{}};
    case ValueKind::Transform: return {TransformValue{}};
    case ValueKind::Entity: return {EntityRef{}};
    case ValueKind::Row: return {RowRef{type.dataset, std::nullopt}};
  }
  return {false};
}

std::string_view value_type_label(const ValueType& type) {
  // Indexed by the enum's number, so the order must follow ValueKind. These are display words:
  // Entity reads "Object" here but "Entity" in files, so they can't replace value_kind_names.
  static constexpr std::string_view labels[] = {"Bool",    "Int",     "Float",     "Text",   "Color",
                                                "Vector2", "Vector3", "Transform", "Object", "Row"};
  return labels[static_cast<int>(type.kind)];
}

namespace {

// Scales to 0..255 and drops the fraction: 0.5 gives 127.5, then 127 (7f); 1.2 is held at 255 and
// -1 at 0.
int colour_channel(float c) {
  float scaled = std::clamp(c * 255.0f, 0.0f, 255.0f);
  // NaN passes through clamp unchanged, and converting it to int would be undefined behaviour.
  if (std::isnan(scaled)) scaled = 0.0f;
  return static_cast<int>(scaled);
}

struct Formatter {
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(std::int64_t i) const { return fmt::format("{}", i); }
  std::string operator()(double f) const { return fmt::format("{:.3f}", f); }
  std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
  // Alpha is left out of the text, so colours that differ only in alpha look the same.
  std::string operator()(const Vec4& c) const {
    return fmt::format("#{:02x}{:02x}{:02x}", colour_channel(c.x), colour_channel(c.y), colour_channel(c.z));
  }
  std::string operator()(const Vec2& v) const { return fmt::format("({:.2f}, {:.2f})", v.x, v.y); }
  std::string operator()(const Vec3& v) const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }
  std::string operator()(const TransformValue& t) const { return "at " + (*this)(t.position); }
  std::string operator()(const EntityRef& e) const { return e.id ? "object" : "none"; }
  std::string operator()(const RowRef& r) const { return r.row ? *r.row : "no row"; }
};

}  // namespace

std::string format_game_value(const Value& value) { return std::visit(Formatter{}, value.data); }

}  // namespace zub::gamedata
