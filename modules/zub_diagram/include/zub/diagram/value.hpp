#pragma once
// Values of diagrams: the game-data value type (shared with scripts and game data),
// the six operator enumerations of node kinds, and their JSON forms inside a
// `.zdiagram` document.

#include <array>
#include <cstdint>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

namespace zub::diagram {

using gamedata::EntityRef;
using gamedata::RowRef;
using gamedata::TransformValue;
using gamedata::Value;
using gamedata::ValueKind;
using gamedata::ValueType;
using gamedata::value_kind_names;

enum class CompareOp : std::uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
enum class MathOp : std::uint8_t { Add, Subtract, Multiply, Divide };
enum class NumberType : std::uint8_t { Int, Float, Vector3 };
enum class LogicOp : std::uint8_t { And, Or, Not };
enum class Conversion : std::uint8_t { IntToFloat, FloatToInt, FloatToText, IntToText };
enum class Space : std::uint8_t { World, Local };

// Spellings in declaration order, for each enumeration.
template <class E>
struct OpNames;
template <>
struct OpNames<CompareOp> {
  static constexpr std::array<std::string_view, 6> names = {"Equal",   "NotEqual", "Less",
                                                            "LessOrEqual", "Greater", "GreaterOrEqual"};
};
template <>
struct OpNames<MathOp> {
  static constexpr std::array<std::string_view, 4> names = {"Add", "Subtract", "Multiply", "Divide"};
};
template <>
struct OpNames<NumberType> {
  static constexpr std::array<std::string_view, 3> names = {"Int", "Float", "Vector3"};
};
template <>
struct OpNames<LogicOp> {
  static constexpr std::array<std::string_view, 3> names = {"And", "Or", "Not"};
};
template <>
struct OpNames<Conversion> {
  static constexpr std::array<std::string_view, 4> names = {"IntToFloat", "FloatToInt", "FloatToText", "IntToText"};
};
template <>
struct OpNames<Space> {
  static constexpr std::array<std::string_view, 2> names = {"World", "Local"};
};

// Title symbols: "=", "≠", "<", "≤", ">", "≥"; "+", "−", "×", "÷"; the LogicOp name.
std::string_view op_symbol(CompareOp op);
std::string_view op_symbol(MathOp op);
std::string_view op_symbol(LogicOp op);

// --- JSON forms ---

Result<void> read_value(json::Reader& r, Value& out);
void write_value(json::Writer& w, const Value& v);
Result<void> read_value_type(json::Reader& r, ValueType& out);
void write_value_type(json::Writer& w, const ValueType& t);

// An operator: a string naming the variant, or a one-member object naming it whose
// value is null or an empty object.
Result<std::size_t> read_op_index(json::Reader& r, const std::string_view* names, std::size_t count);
template <class E>
Result<void> read_op(json::Reader& r, E& out) {
  constexpr auto& names = OpNames<E>::names;
  auto i = read_op_index(r, names.data(), names.size());
  if (!i) return std::unexpected(std::move(i.error()));
  out = static_cast<E>(*i);
  return {};
}
template <class E>
void write_op(json::Writer& w, E v) {
  w.string(OpNames<E>::names[static_cast<std::size_t>(v)]);
}

}  // namespace zub::diagram
