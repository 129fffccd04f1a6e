/*
 * Looks up keys in a Value, words decoding errors, and turns an enum name found in JSON text into
 * its index in a caller's list. The index functions peek at the next token to choose the accepted
 * form, then match the string against the list in order. A miss becomes an error that spells out
 * the accepted names.
 */
#include "zub/json/record.hpp"

namespace zub::json {

// A kind that is not a number gives 0, which a caller can't tell from a real zero. Integers beyond
// 2^53 may round on their way to double.
double Value::number() const {
  switch (kind()) {
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Float: return as_float();
    default: return 0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value& Value::operator[](std::string_view key) {
  // Null becomes an object first, so a fresh value can be filled by key. A missing key is inserted
  // below, so even a read through this operator can change the object; find leaves it alone.
  if (is_null()) data_ = Object();
  Object& o = as_object();
  auto it = o.find(key);
  if (it == o.end()) it = o.emplace(std::string(key), Value()).first;
  return it->second;
}

// Three names a, b and c give "one of `a`, `b`, `c`". A count of zero would leave the list blank,
// so unknown_variant handles that case before calling.
std::string spell_names(const std::string_view* names, std::size_t count) {
  if (count == 1) return fmt::format("`{}`", names[0]);
  if (count == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

Error unknown_variant(const Reader& r, std::string_view found, const std::string_view* names, std::size_t count) {
  if (count == 0) return r.error(fmt::format("unknown variant `{}`, there are no variants", found));
  return r.error(fmt::format("unknown variant `{}`, expected {}", found, spell_names(names, count)));
}

std::string struct_with_elements(std::string_view prefix, std::string_view name, std::size_t n) {
  return fmt::format("{}{} with {} element{}", prefix, name, n, n == 1 ? "" : "s");
}

Error invalid_length(const Reader& r, std::size_t n, std::string_view expected) {
  return r.error(fmt::format("invalid length {}, expected {}", n, expected));
}

void blame_field(Writer& w, std::string_view key) { w.set_error(w.error().context(fmt::format("field `{}`", key))); }

static Result<std::size_t> match_name(Reader& r, const std::string_view* names, std::size_t count) {
  auto s = r.read_string_view();
  if (!s) return std::unexpected(std::move(s.error()));
  // The first match wins if a name is listed twice.
  for (std::size_t i = 0; i < count; ++i)
    if (names[i] == *s) return i;
  return std::unexpected(unknown_variant(r, *s, names, count));
}

Result<std::size_t> read_enum_index(Reader& r, const std::string_view* names, std::size_t count) {
  switch (r.peek()) {
    case Peek::String: return match_name(r, names, count);
    case Peek::Object: {
      // {"Name": null}
      ZUB_TRY(r.enter_object());
      r.peek();
      if (r.peek() != Peek::String) return std::unexpected(r.invalid_type("variant identifier"));
      auto index = match_name(r, names, count);
      if (!index) return index;
      ZUB_TRY(r.colon());
      if (r.peek() != Peek::Null) return std::unexpected(r.invalid_type("unit"));
      ZUB_TRY(r.read_null());
      // The end must be ruled out first, because the next step indexes the text at the current
      // offset. Anything but a closing brace there, such as a comma before a second key, is
      // refused.
      if (r.peek() == Peek::Eof) return std::unexpected(r.error("EOF while parsing an object"));
      if (r.text()[r.offset()] != '}') return std::unexpected(r.error("expected value"));
      ZUB_TRY(r.leave_object());
      return index;
    }
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.peek_error("expected value"));
  }
}

namespace detail {
// Takes only the bare string; the object form that read_enum_index also accepts is an error here.
Result<std::size_t> read_variant_name(Reader& r, const std::string_view* names, std::size_t count) {
  if (r.peek() != Peek::String) return std::unexpected(r.invalid_type("variant identifier"));
  return match_name(r, names, count);
}
}  // namespace detail

}  // namespace zub::json
