#pragma once
// What the operators, the type keywords and the methods of plain values do.
// Failures are texts; the interpreter turns them into errors at the line of
// the expression.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zub/x/ast.hpp"
#include "zub/x/error.hpp"
#include "zub/x/value.hpp"

namespace zub::x {

using XTextResult = std::expected<XValue, std::string>;

// The operator's name in messages: Add, Sub, Mul, Div, Rem, Eq, Ne, Lt, Gt, Le, Ge, And, Or.
std::string_view binary_op_name(BinaryOp op);

// An infix operator other than And and Or. Text made of a value (joining a
// STRING with anything else) counts against `meter`, as in the two below.
XTextResult apply_operator(BinaryOp op, XValue left, XValue right, StepMeter meter);
// `text + piece` made in `text` itself, for a STRING that nothing else holds:
// charged and bounded as the operator is; on failure its message, the text
// unchanged.
std::optional<std::string> append_to_text(XString& text, const XValue& piece, StepMeter meter);
// Adds the text of an operand of `+` to `out`, uncharged (the join charges
// the whole text once its other side is in).
std::optional<std::string> append_operand_text(std::string& out, const XValue& v, StepMeter meter);
std::optional<std::string> append_text_piece_charged(std::string& text, const XValue& piece, StepMeter meter);
// The same for a text being built in `text`: the piece's text added, the
// whole bounded and charged as one link of `a + b + ...`; on failure its
// message, `text` then holding part of the piece.
inline std::optional<std::string> append_text_piece(std::string& text, const XValue& piece, StepMeter meter) {
  // A text piece that leaves the whole under a step's bytes costs nothing.
  if (piece.is(XKind::String) && text.size() + piece.as_text().size() < kTextBytesPerStep) [[likely]] {
    text.append(piece.as_text());
    return std::nullopt;
  }
  return append_text_piece_charged(text, piece, meter);
}
// STRING(x), INTEGER(x), VECTOR(x, y, z) and the other type keywords.
XTextResult convert_value(const TypeSpec& type, std::span<XValue> args, StepMeter meter);
// Holds a value against a declared type before it is stored: an INTEGER under
// FLOAT becomes a FLOAT, anything else not accepted fails.
XResult<XValue> check_declared_type(const TypeSpec& type, XValue value, std::string_view context, uint32_t line);
// The text of a declared type: the keyword, or the class name.
std::string declared_type_text(const TypeSpec& type);

// The methods plain values have, by name: a call site works its name's id
// out once, when it is compiled, and the call goes by the id.
enum class MethodId : uint8_t {
  None,  // a name no plain value has a method of
  Length, Trim, Upper, Lower, Split, Replace, Contains, StartsWith, Normalize, Dot, Cross, Distance,
  Add, Pop, Insert, Remove, Find, Join, Copy, Clear, Reverse, Keys, Has,
};
MethodId method_id(std::string_view name);

// A method of a STRING, VECTOR, INDEX or OBJECT (anything else has none).
// `id` is method_id(name); `name` is for the messages.
XTextResult value_method(const XValue& receiver, MethodId id, std::string_view name, std::span<XValue> args,
                         StepMeter meter);
inline XTextResult value_method(const XValue& receiver, std::string_view name, std::span<XValue> args,
                                StepMeter meter) {
  return value_method(receiver, method_id(name), name, args, meter);
}
// Whether an instance's class or a RIDE ancestor declares the method.
bool has_method(const XValue& value, std::string_view name);

// Longest text and list the operations above build.
inline constexpr size_t kMaxTextBytes = size_t(1) << 27;
inline constexpr size_t kMaxListItems = size_t(1) << 24;
// What building a list or text past those limits fails with. The limit is named, so a
// script stopped by its size is not taken for one that ran too long or held too much.
// Cold: messages of failures, built only when a run fails.
[[gnu::cold]] std::string list_too_large();
[[gnu::cold]] std::string text_too_large();

}  // namespace zub::x
