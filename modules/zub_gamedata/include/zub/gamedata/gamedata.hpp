#pragma once
// The project's game data (`game.zdata`): datasets with typed fields and rows,
// and single named constants. The typed value is shared with diagrams, so one
// encoding serves both files.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"

namespace zub::resource { struct Resources; }
namespace zub::ecs { class World; }

namespace zub::gamedata {

// Kinds in file order; the order is also the variant order of Value::data.
enum class ValueKind : std::uint8_t { Bool, Int, Float, Text, Color, Vector2, Vector3, Transform, Entity, Row };

// The kinds' spellings in both files, in ValueKind order.
inline constexpr std::array<std::string_view, 10> value_kind_names = {
    "Bool", "Int", "Float", "Text", "Color", "Vector2", "Vector3", "Transform", "Entity", "Row"};

// The kind of a value. Only the Row kind carries something: the id of the dataset
// whose rows it refers to.
struct ValueType {
  ValueKind kind = ValueKind::Bool;
  std::string dataset;  // Row only

  static ValueType of(ValueKind k) { return {k, {}}; }
  static ValueType row(std::string dataset_id) { return {ValueKind::Row, std::move(dataset_id)}; }
  friend bool operator==(const ValueType&, const ValueType&) = default;
};

struct TransformValue {
  Vec3 position;
  Vec3 rotation;  // degrees about x, y and z
  Vec3 scale{1, 1, 1};
  friend bool operator==(const TransformValue&, const TransformValue&) = default;
};

// A reference to a scene object; none when empty.
struct EntityRef {
  std::optional<std::uint64_t> id;
  friend bool operator==(const EntityRef&, const EntityRef&) = default;
};

struct RowRef {
  std::string dataset;
  std::optional<std::string> row;
  friend bool operator==(const RowRef&, const RowRef&) = default;
};

// Colour as red, green, blue, alpha in a Vec4 (x, y, z, w).
struct Value {
  using Data = std::variant<bool, std::int64_t, double, std::string, Vec4, Vec2, Vec3, TransformValue,
                            EntityRef, RowRef>;
  Data data;

  ValueKind kind() const { return static_cast<ValueKind>(data.index()); }
  friend bool operator==(const Value&, const Value&) = default;
};

struct Field {
  std::string id;
  std::string name;
  ValueType value_type;
};

struct Row {
  std::string id;
  std::string name;
  std::map<std::string, Value> values;  // by field id, byte order
};

struct Dataset {
  std::string id;
  std::string name;
  std::vector<Field> fields;
  std::vector<Row> rows;
};

struct Constant {
  std::string id;
  std::string name;
  Value value;
};

// The `GameData` resource.
struct GameData {
  static constexpr std::string_view type_name = "zub_gamedata::GameData";
  std::uint32_t version = 1;
  std::vector<Dataset> datasets;
  std::vector<Constant> constants;
  std::uint64_t next_id = 0;
};

// Reads the whole text of a game data file. Errors end with " at line L column C".
Result<GameData> read_game_data(std::string_view text);

// Reads `game.zdata` through the project's files; a project without the file gets
// empty game data of version 1.
Result<GameData> load_game_data(const resource::Resources& resources);

// Rereads the file into the world's `GameData`; keeps the current data (and logs) on failure.
void reload_game_data(ecs::World& world);

const Dataset* find_dataset(const GameData& data, std::string_view dataset_id);
const Constant* find_constant(const GameData& data, std::string_view constant_id);
const Field* find_field(const Dataset& dataset, std::string_view field_id);
// The row's value for the field, or the field kind's default when the row holds
// none of that kind; none when the field or the row does not exist.
std::optional<Value> row_field_value(const Dataset& dataset, std::string_view row_id, std::string_view field_id);

ValueType value_type_of(const Value& value);
// Every number of the value is finite. A file's number past the 32-bit float range
// reads as an infinity, which no file can hold again: the readers refuse such values.
bool value_is_finite(const Value& value);
Value default_value(const ValueType& type);
std::string_view value_type_label(const ValueType& type);
std::string format_game_value(const Value& value);

}  // namespace zub::gamedata
