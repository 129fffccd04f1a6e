/*
 * Evaluates binary operators on values, converts values by type name, checks them against declared
 * types and appends them to text. apply_operator tries its cases in a fixed order, from text
 * joining and equality through numbers to vectors and lists, and operands that fit no case end in
 * one shared error. Failures travel back as messages in the results, and check_declared_type adds
 * the source line to its own. Text comparison and list concatenation are charged to the StepMeter
 * before the work is done.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "text.hpp"
#include "zub/x/ops.hpp"

namespace zub::x {

namespace {

// Cold and out of line, so that building the message adds no code to the path of operators that
// succeed.
[[gnu::cold, gnu::noinline]] std::string cannot_apply(BinaryOp op, const XValue& a, const XValue& b) {
  return fmt::format("cannot apply {} to {} and {}", binary_op_name(op), x_value_type_name(a), x_value_type_name(b));
}

}  // namespace

// A STRING's own bytes, an INTEGER's digits (fewer than a step's bytes:
// nothing to count), anything else as try_fmt_x_value makes and counts it.
std::optional<std::string> append_operand_text(std::string& out, const XValue& v, StepMeter meter) {
  if (v.is(XKind::String)) {
    out += v.as_text();
  } else if (v.is(XKind::Integer)) {
    const fmt::format_int digits(v.as_int());
    out.append(digits.data(), digits.size());
  } else {
    // The piece is written to its own string first, so a refusal here leaves `out` as it was.
    auto t = try_fmt_x_value(v, meter);
    if (!t) return std::move(t.error());
    out += *t;
  }
  return std::nullopt;
}

namespace {

// The joined text is made once, in one string.
XTextResult join_texts(const XValue& a, const XValue& b, StepMeter meter) {
  std::string out;
  // An INTEGER has at most 20 characters and fits in the 24; a longer second operand just makes
  // the string grow again.
  if (a.is(XKind::String)) out.reserve(a.as_text().size() + (b.is(XKind::String) ? b.as_text().size() : 24));
  if (auto e = append_operand_text(out, a, meter)) return std::unexpected(std::move(*e));
  if (auto e = append_text_piece(out, b, meter)) return std::unexpected(std::move(*e));
  return XValue::taken_string(std::move(out));
}

}  // namespace

// On an error `text` may already hold the piece; undoing that is left to the caller, as
// append_to_text does. An empty optional means success.
std::optional<std::string> append_text_piece_charged(std::string& text, const XValue& piece, StepMeter meter) {
  if (auto e = append_operand_text(text, piece, meter)) return e;
  if (text.size() > kMaxTextBytes) return text_too_large();
  // The charge covers the whole text, not just the piece: 10 bytes added to 1000 are charged as
  // 1010.
  return meter.spend_bytes(text.size());
}

std::optional<std::string> append_to_text(XString& text, const XValue& piece, StepMeter meter) {
  // The old length is all that is needed to undo a failed append, since pieces are added only at
  // the end.
  const size_t from = text.text.size();
  if (auto e = append_text_piece(text.text, piece, meter)) {
    text.text.resize(from);
    return e;
  }
  // Reached only once the piece is there to stay, never after a rollback.
  text.appended();
  return std::nullopt;
}

namespace {

XTextResult int_op(BinaryOp op, int64_t a, int64_t b) {
  // Signed overflow is undefined in C++, so sums, differences and products are made unsigned and
  // wrap: INT64_MAX + 1 gives INT64_MIN.
  uint64_t ua = uint64_t(a), ub = uint64_t(b);
  switch (op) {
    case BinaryOp::Add: return XValue::integer(int64_t(ua + ub));
    case BinaryOp::Subtract: return XValue::integer(int64_t(ua - ub));
    case BinaryOp::Multiply: return XValue::integer(int64_t(ua * ub));
    case BinaryOp::Divide:
      if (b == 0) return std::unexpected(std::string("division by zero"));
      // INT64_MIN / -1 does not fit in 64 bits and can trap, so division by -1 is a wrapping
      // negation, which gives INT64_MIN back.
      if (b == -1) return XValue::integer(int64_t(0 - ua));
      // Rounds toward zero, so -7 / 2 is -3, and the remainder below takes the sign of the left
      // operand: -7 % 2 is -1.
      return XValue::integer(a / b);
    case BinaryOp::Modulo:
      if (b == 0) return std::unexpected(std::string("division by zero"));
      // The remainder by -1 is 0 for every integer; computing INT64_MIN % -1 would be undefined.
      if (b == -1) return XValue::integer(0);
      return XValue::integer(a % b);
    case BinaryOp::Less: return XValue::boolean(a < b);
    case BinaryOp::Greater: return XValue::boolean(a > b);
    case BinaryOp::LessEqual: return XValue::boolean(a <= b);
    case BinaryOp::GreaterEqual: return XValue::boolean(a >= b);
    // apply_operator settles equality and refuses And and Or before calling here, so its calls do
    // not reach this.
    default: return XValue::null();
  }
}

// Follows IEEE arithmetic: unlike int_op, dividing by zero is no error but gives an infinity or
// NaN, and an ordering test with a NaN is false.
XTextResult float_op(BinaryOp op, double a, double b) {
  switch (op) {
    case BinaryOp::Add: return XValue::number(a + b);
    case BinaryOp::Subtract: return XValue::number(a - b);
    case BinaryOp::Multiply: return XValue::number(a * b);
    case BinaryOp::Divide: return XValue::number(a / b);
    case BinaryOp::Modulo: return XValue::number(std::fmod(a, b));
    case BinaryOp::Less: return XValue::boolean(a < b);
    case BinaryOp::Greater: return XValue::boolean(a > b);
    case BinaryOp::LessEqual: return XValue::boolean(a <= b);
    case BinaryOp::GreaterEqual: return XValue::boolean(a >= b);
    default: return XValue::null();
  }
}

bool is_comparison(BinaryOp op) {
  return op == BinaryOp::Less || op == BinaryOp::Greater || op == BinaryOp::LessEqual ||
         op == BinaryOp::GreaterEqual;
}

// Takes one optional sign and then decimal digits only; "", "-", "+-5" and "3.5" all give nothing.
std::optional<int64_t> parse_integer(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse the magnitude as unsigned so the smallest INTEGER fits.
  uint64_t mag = 0;
  // A magnitude beyond 64 bits is reported through `ec`, so it is refused here and does not wrap.
  auto r = std::from_chars(t.data(), t.data() + t.size(), mag);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  if (neg) {
    // The negative side reaches one further: 9223372036854775808 is accepted after a minus, where
    // 0 - mag yields INT64_MIN, and refused without one.
    if (mag > uint64_t(INT64_MAX) + 1) return std::nullopt;
    return int64_t(0 - mag);
  }
  if (mag > uint64_t(INT64_MAX)) return std::nullopt;
  return int64_t(mag);
}

std::optional<double> parse_float(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  // from_chars takes a minus of its own, so a second sign as in "+-1" must be stopped here. The
  // parenthesis test keeps out the "nan(...)" spelling.
  if (t.empty() || t[0] == '+' || t[0] == '-' || t.find('(') != std::string_view::npos) return std::nullopt;
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
  // Tested before the range error, because an out-of-range number still sets `ptr` past its text;
  // trailing characters are thus refused in either case.
  if (r.ptr != t.data() + t.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small zero, as a decimal reader does.
    d = std::strtod(std::string(t).c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  // The sign is applied last, so "-0" becomes negative zero.
  return neg ? -d : d;
}

// Matches by name along the parent chain, beginning with the instance's own class.
bool instance_is_a(const Instance& inst, std::string_view cls) {
  for (const Class* c = inst.cls.get(); c; c = c->parent.get())
    if (c->name() == cls) return true;
  return false;
}

}  // namespace

std::string list_too_large() {
  return fmt::format("list is too large (a list holds at most {} items)", kMaxListItems);
}

std::string text_too_large() {
  return fmt::format("text is too large (a text holds at most {} MiB)", kMaxTextBytes >> 20);
}

// Indexed by the operator's numeric value: the names must stay in the order of BinaryOp, and a new
// operator needs its name at the same position.
std::string_view binary_op_name(BinaryOp op) {
  static constexpr std::string_view names[] = {"Add", "Sub", "Mul", "Div", "Rem", "Eq", "Ne",
                                               "Lt",  "Gt",  "Le",  "Ge",  "And", "Or"};
  return names[size_t(op)];
}

std::string declared_type_text(const TypeSpec& t) {
  switch (t.kind) {
    case TypeKind::String: return "STRING";
    case TypeKind::Integer: return "INTEGER";
    case TypeKind::Float: return "FLOAT";
    case TypeKind::Bool: return "BOOL";
    case TypeKind::Index: return "INDEX";
    case TypeKind::Object: return "OBJECT";
    case TypeKind::Vector: return "VECTOR";
    case TypeKind::Void: return "VOID";
    case TypeKind::Any: return "ANY";
    case TypeKind::Class: return t.class_name.str();
  }
  return "ANY";
}

XTextResult apply_operator(BinaryOp op, XValue a, XValue b, StepMeter meter) {
  // Comes first so that one STRING is enough to make Add a join, whichever side it is on: 1 + "a"
  // gives "1a".
  if (op == BinaryOp::Add && (a.is(XKind::String) || b.is(XKind::String))) return join_texts(a, b, meter);
  if (a.is(XKind::String) && b.is(XKind::String)) {
    // Comparing two texts reads them up to the shorter one's length.
    if (auto e = meter.spend_bytes(std::min(a.as_text().size(), b.as_text().size()))) return std::unexpected(std::move(*e));
  }
  // Placed before the kind tests, so operands of different kinds compare as unequal instead of
  // failing. Numbers compare across kinds: 1 equals 1.0.
  if (op == BinaryOp::Equal) return XValue::boolean(values_equal(a, b));
  if (op == BinaryOp::NotEqual) return XValue::boolean(!values_equal(a, b));
  // Must stay ahead of int_op and float_op, whose default would answer NULL instead of an error.
  if (op == BinaryOp::And || op == BinaryOp::Or) return std::unexpected(cannot_apply(op, a, b));

  // Two INTEGERs stay integers; the next test takes the mixed pairs, so 7 / 2 is 3 but 7 / 2.0 is
  // 3.5.
  if (a.is(XKind::Integer) && b.is(XKind::Integer)) return int_op(op, a.as_int(), b.as_int());
  if (a.is_number() && b.is_number()) return float_op(op, a.number_value(), b.number_value());

  if (a.is(XKind::String) && b.is(XKind::String) && is_comparison(op)) {
    // Compares bytes, not by any language's alphabet: "Z" sorts before "a". For valid UTF-8 this
    // is code point order.
    int c = a.as_text().compare(b.as_text());
    switch (op) {
      case BinaryOp::Less: return XValue::boolean(c < 0);
      case BinaryOp::Greater: return XValue::boolean(c > 0);
      case BinaryOp::LessEqual: return XValue::boolean(c <= 0);
      default: return XValue::boolean(c >= 0);
    }
  }

  if (a.is(XKind::Vector) && b.is(XKind::Vector)) {
    const Vec3d &p = a.as_vec(), &q = b.as_vec();
    // Works component by component, Multiply included: (1, 2, 3) * (2, 2, 2) is (2, 4, 6). Other
    // operators break out to the error at the end.
    switch (op) {
      case BinaryOp::Add: return XValue::vector(p.x + q.x, p.y + q.y, p.z + q.z);
      case BinaryOp::Subtract: return XValue::vector(p.x - q.x, p.y - q.y, p.z - q.z);
      case BinaryOp::Multiply: return XValue::vector(p.x * q.x, p.y * q.y, p.z * q.z);
      default: break;
    }
  } else if (a.is(XKind::Vector) && b.is_number()) {
    const Vec3d& p = a.as_vec();
    double s = b.number_value();
    if (op == BinaryOp::Multiply) return XValue::vector(p.x * s, p.y * s, p.z * s);
    if (op == BinaryOp::Divide) return XValue::vector(p.x / s, p.y / s, p.z / s);
  } else if (a.is_number() && b.is(XKind::Vector)) {
    const Vec3d& p = b.as_vec();
    double s = a.number_value();
    // Only Multiply works with the number on the left; a number divided by a VECTOR is an error.
    if (op == BinaryOp::Multiply) return XValue::vector(s * p.x, s * p.y, s * p.z);
  } else if (a.is(XKind::Index) && b.is(XKind::Index) && op == BinaryOp::Add) {
    const auto &l = a.as_list().items, &r = b.as_list().items;
    // The size limit and the step charge both come before the allocation, so a refused
    // concatenation copies nothing. The result is a new list and both operands stay unchanged.
    if (l.size() + r.size() > kMaxListItems) return std::unexpected(list_too_large());
    if (!meter.charge_items(l.size() + r.size())) return std::unexpected(meter.refusal(l.size() + r.size()));
    std::vector<XValue> out;
    out.reserve(l.size() + r.size());
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), r.begin(), r.end());
    return x_value_list(std::move(out));
  }
  return std::unexpected(cannot_apply(op, a, b));
}

XTextResult convert_value(const TypeSpec& type, std::span<XValue> args, StepMeter meter) {
  const size_t n = args.size();
  // Returns the error message, or nothing when the count is right; the cases that call it may then
  // read args[0].
  auto one_arg = [&]() -> std::optional<std::string> {
    if (n != 1) return fmt::format("{}(x) takes one argument", declared_type_text(type));
    return std::nullopt;
  };
  switch (type.kind) {
    case TypeKind::String: {
      if (auto e = one_arg()) return std::unexpected(*e);
      if (args[0].is(XKind::String)) return args[0];
      auto t = try_fmt_x_value(args[0], meter);
      if (!t) return std::unexpected(std::move(t.error()));
      return XValue::taken_string(std::move(*t));
    }
    case TypeKind::Integer: {
      if (auto e = one_arg()) return std::unexpected(*e);
      const XValue& v = args[0];
      switch (v.kind()) {
        case XKind::Bool: return XValue::integer(v.as_bool() ? 1 : 0);
        case XKind::Integer: return v;
        // Drops the fraction and clamps instead of overflowing: 2.9 gives 2, 1e30 gives INT64_MAX
        // and NaN gives 0.
        case XKind::Float: return XValue::integer(saturating_int(v.as_float()));
        case XKind::String: {
          // Surrounding white space is allowed, but a text such as "3.5" is an error, although the
          // FLOAT 3.5 converts.
          if (auto i = parse_integer(trim_white_space(v.as_text()))) return XValue::integer(*i);
          return std::unexpected(fmt::format("cannot convert \"{}\" to INTEGER", v.as_text()));
        }
        default: return std::unexpected(fmt::format("cannot convert {} to INTEGER", x_value_type_name(v)));
      }
    }
    case TypeKind::Float: {
      if (auto e = one_arg()) return std::unexpected(*e);
      const XValue& v = args[0];
      switch (v.kind()) {
        // A double holds integers exactly only up to 2^53; 9007199254740993 becomes
        // 9007199254740992.
        case XKind::Integer: return XValue::number(double(v.as_int()));
        case XKind::Float: return v;
        case XKind::String: {
          if (auto d = parse_float(trim_white_space(v.as_text()))) return XValue::number(*d);
          return std::unexpected(fmt::format("cannot convert \"{}\" to FLOAT", v.as_text()));
        }
        default: return std::unexpected(fmt::format("cannot convert {} to FLOAT", x_value_type_name(v)));
      }
    }
    case TypeKind::Bool:
      if (auto e = one_arg()) return std::unexpected(*e);
      // Tests truth and does not parse: the text "false" is TRUE because it is not empty, and so
      // is an empty list.
      return XValue::boolean(is_truthy(args[0]));
    // Collects the arguments as items, so a single list argument ends up nested inside the new
    // list.
    case TypeKind::Index: return x_value_list(std::vector<XValue>(args.begin(), args.end()));
    case TypeKind::Object:
      if (n != 0) return std::unexpected(std::string("cannot convert to OBJECT"));
      return XValue::object(XObject::make());
    case TypeKind::Vector: {
      if (n == 0) return XValue::vector(0, 0, 0);
      if (n == 1) {
        if (args[0].is_number()) {
          double a = args[0].number_value();
          return XValue::vector(a, a, a);
        }
        if (args[0].is(XKind::Vector)) return args[0];
        return std::unexpected(std::string("VECTOR takes (x, y, z)"));
      }
      if (n > 3) return std::unexpected(std::string("VECTOR takes (x, y, z)"));
      for (const auto& a : args)
        if (!a.is_number()) return std::unexpected("expected a number, got " + x_value_type_name(a));
      // The cases of 0 and 1 arguments have returned above, so args[1] exists; with two arguments
      // z is 0.
      return XValue::vector(args[0].number_value(), args[1].number_value(), n == 3 ? args[2].number_value() : 0.0);
    }
    case TypeKind::Void: return std::unexpected(std::string("cannot convert to VOID"));
    case TypeKind::Any: return std::unexpected(std::string("cannot convert to ANY"));
    case TypeKind::Class: break;
  }
  return std::unexpected("cannot convert to " + declared_type_text(type));
}

// Passes a fitting value through unchanged, apart from widening INTEGER to FLOAT. NULL is accepted
// for ANY, INDEX, OBJECT and class types, but not for the others.
XResult<XValue> check_declared_type(const TypeSpec& type, XValue v, std::string_view context, uint32_t line) {
  const char* hint = "";
  switch (type.kind) {
    case TypeKind::Any: return v;
    case TypeKind::String:
      if (v.is(XKind::String)) return v;
      hint = " (use STRING(x) to convert)";
      break;
    case TypeKind::Integer:
      if (v.is(XKind::Integer)) return v;
      // The reverse of the FLOAT case could lose a fraction, so it is refused with a hint to
      // convert explicitly.
      if (v.is(XKind::Float)) hint = " (use INTEGER(x) to convert)";
      break;
    case TypeKind::Float:
      if (v.is(XKind::Float)) return v;
      if (v.is(XKind::Integer)) return XValue::number(double(v.as_int()));
      break;
    case TypeKind::Bool:
      if (v.is(XKind::Bool)) return v;
      break;
    case TypeKind::Index:
      if (v.is(XKind::Index) || v.is_null()) return v;
      break;
    case TypeKind::Object:
      if (v.is(XKind::Object) || v.is_null()) return v;
      break;
    case TypeKind::Vector:
      if (v.is(XKind::Vector)) return v;
      break;
    // No value satisfies VOID, not even NULL.
    case TypeKind::Void: break;
    case TypeKind::Class:
      if (v.is_null()) return v;
      if (v.is(XKind::Instance) && instance_is_a(v.as_instance(), type.class_name.str())) return v;
      // A feature has no class chain to walk, so its own name must equal the declared one.
      if (v.is(XKind::Feature) && v.as_feature().name->text == type.class_name.str()) return v;
      break;
  }
  return x_fail(fmt::format("{} is {} but got {}{}", context, declared_type_text(type), x_value_type_name(v), hint),
                line, 0);
}

}  // namespace zub::x
