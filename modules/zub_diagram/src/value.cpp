// The JSON forms of values, value types and operators inside a diagram document.

#include "zub/diagram/value.hpp"

#include <limits>

#include <fmt/format.h>

#include "zub/gamedata/fields.hpp"
#include "zub/json/record.hpp"

namespace zub::diagram {

using json::Peek;
using json::Reader;
using json::Writer;

// The enumerator's number is the index, so the symbols must stand in the order of CompareOp, and a
// new operator needs its symbol here. The MathOp table below follows the same rule.
std::string_view op_symbol(CompareOp op) {
  static constexpr std::string_view s[] = {"=", "≠", "<", "≤", ">", "≥"};
  return s[static_cast<std::size_t>(op)];
}
std::string_view op_symbol(MathOp op) {
  static constexpr std::string_view s[] = {"+", "−", "×", "÷"};
  return s[static_cast<std::size_t>(op)];
}
// Logic operators have no separate symbols; the names in OpNames are shown as they are.
std::string_view op_symbol(LogicOp op) { return OpNames<LogicOp>::names[static_cast<std::size_t>(op)]; }

namespace {

constexpr std::string_view single_key = "invalid value: map, expected map with a single key";

Error unknown_kind(const Reader& r, std::string_view name) {
  return json::unknown_variant(r, name, value_kind_names.data(), value_kind_names.size());
}

// Gives the position of a kind name, or -1 if there is none. Callers cast the position straight to
// ValueKind, so value_kind_names must keep the order of that enum. The comparison is exact,
// including case.
int kind_index(std::string_view name) {
  for (std::size_t i = 0; i < value_kind_names.size(); ++i)
    if (value_kind_names[i] == name) return static_cast<int>(i);
  return -1;
}

// The object of one member holding null or {}, after its key: the value is read here.
Result<void> read_unit_payload(Reader& r) {
  if (r.peek() == Peek::Null) return r.read_null();
  if (r.peek() == Peek::Object) {
    ZUB_TRY(r.enter_object());
    bool first = true;
    auto key = r.next_key(first);
    if (!key) return std::unexpected(std::move(key.error()));
    // An object is accepted as a unit when it is empty; one member is enough to fail.
    if (*key) return std::unexpected(r.error("invalid length 1, expected unit"));
    return r.leave_object();
  }
  return std::unexpected(r.invalid_type("unit"));
}

// The one-member object form {"Name": payload}: `read_member` looks the key up, then
// reads the colon and the payload. `none` and `more` are the errors for an empty
// object and for a second member.
template <class ReadMember>
Result<void> read_single_member(Reader& r, std::string_view none, std::string_view more, ReadMember&& read_member) {
  ZUB_TRY(r.enter_object());
  bool first = true;
  auto key = r.next_key(first);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(r.peek_error(none));
  // The member reader has to consume the colon and the whole payload, because the next call to
  // next_key expects to stand right after the value.
  ZUB_TRY(read_member(**key));
  auto second = r.next_key(first);
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second) return std::unexpected(r.error(more));
  return r.leave_object();
}

}  // namespace

// Reads a value in its one form, an object with the kind name as key and the payload as value.
// Other JSON types end in an error.
Result<void> read_value(Reader& r, Value& out) {
  switch (r.peek()) {
    case Peek::Object: break;
    case Peek::String: {
      auto name = r.read_string_view();
      if (!name) return std::unexpected(std::move(name.error()));
      // A bare string cannot succeed, as the payload would be missing. The name is still looked up
      // so that the error tells an unknown kind from a known one that lacks its payload.
      int i = kind_index(*name);
      if (i < 0) return std::unexpected(unknown_kind(r, *name));
      return std::unexpected(r.error(fmt::format("invalid type: unit variant, expected {}",
                                                 i == int(ValueKind::Row) ? "struct variant" : "newtype variant")));
    }
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.peek_error("expected value"));
  }
  // An empty object and a second member give the same message, hence the repeated text.
  return read_single_member(r, "expected value", "expected value", [&](std::string_view key) -> Result<void> {
    int i = kind_index(key);
    if (i < 0) return std::unexpected(unknown_kind(r, key));
    ZUB_TRY(r.colon());
    return gamedata::read_value_payload(r, static_cast<ValueKind>(i), out, gamedata::ShortAt::Close);
  });
}

namespace {

// The caller guarantees that f points to at least n floats.
void write_floats(Writer& w, const float* f, std::size_t n) {
  w.begin_array();
  for (std::size_t i = 0; i < n; ++i) w.f32(f[i]);
  w.end_array();
}
void write_vec3(Writer& w, Vec3 v) {
  const float f[] = {v.x, v.y, v.z};
  write_floats(w, f, 3);
}

}  // namespace

// The index of the held alternative picks the key, so the alternatives of the variant must stand
// in the order of value_kind_names. read_value relies on the same numbering to choose the payload
// reader.
void write_value(Writer& w, const Value& v) {
  w.begin_object();
  w.key(value_kind_names[v.data.index()]);
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) w.boolean(x);
        else if constexpr (std::is_same_v<T, std::int64_t>) w.i64(x);
        else if constexpr (std::is_same_v<T, double>) w.f64(x);
        else if constexpr (std::is_same_v<T, std::string>) w.string(x);
        else if constexpr (std::is_same_v<T, Vec4>) {
          const float f[] = {x.x, x.y, x.z, x.w};
          write_floats(w, f, 4);
        } else if constexpr (std::is_same_v<T, Vec2>) {
          const float f[] = {x.x, x.y};
          write_floats(w, f, 2);
        } else if constexpr (std::is_same_v<T, Vec3>) write_vec3(w, x);
        else if constexpr (std::is_same_v<T, TransformValue>) {
          w.begin_object();
          w.key("position");
          write_vec3(w, x.position);
          w.key("rotation");
          write_vec3(w, x.rotation);
          w.key("scale");
          write_vec3(w, x.scale);
          w.end_object();
        } else if constexpr (std::is_same_v<T, EntityRef>) {
          // A reference to no entity is written as null, which keeps it apart from an entity with
          // id 0.
          if (x.id) w.u64(*x.id);
          else w.null();
        } else {
          // The remaining alternative is a dataset row, with null for a row not chosen. A new
          // alternative without dataset and row members would fail to compile here, so it needs a
          // branch of its own above.
          w.begin_object();
          w.key("dataset");
          w.string(x.dataset);
          w.key("row");
          if (x.row) w.string(*x.row);
          else w.null();
          w.end_object();
        }
      },
      v.data);
  w.end_object();
}

// Accepts a plain kind name or a one-member object. For most kinds the object holds null or {} and
// means the same as the name alone; Row needs the object form, with the dataset as its string
// payload.
Result<void> read_value_type(Reader& r, ValueType& out) {
  switch (r.peek()) {
    case Peek::String: {
      auto name = r.read_string_view();
      if (!name) return std::unexpected(std::move(name.error()));
      int i = kind_index(*name);
      if (i < 0) return std::unexpected(unknown_kind(r, *name));
      // Row as a bare name is refused because it would not say which dataset the row belongs to.
      if (i == int(ValueKind::Row))
        return std::unexpected(r.error("invalid type: unit variant, expected newtype variant"));
      out = ValueType::of(static_cast<ValueKind>(i));
      return {};
    }
    case Peek::Object: break;
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.invalid_type("string or map"));
  }
  return read_single_member(r, single_key, single_key, [&](std::string_view key) -> Result<void> {
    int i = kind_index(key);
    if (i < 0) return std::unexpected(unknown_kind(r, key));
    ZUB_TRY(r.colon());
    if (i == int(ValueKind::Row)) {
      auto s = r.read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      out = ValueType::row(std::move(*s));
      return {};
    }
    ZUB_TRY(read_unit_payload(r));
    out = ValueType::of(static_cast<ValueKind>(i));
    return {};
  });
}

// Uses the short string form except for Row, which has to carry its dataset. The key "Row" is
// spelled out here and must equal the name at ValueKind::Row in value_kind_names, or
// read_value_type could not read it back.
void write_value_type(Writer& w, const ValueType& t) {
  if (t.kind != ValueKind::Row) {
    w.string(value_kind_names[static_cast<std::size_t>(t.kind)]);
    return;
  }
  w.begin_object();
  w.key("Row");
  w.string(t.dataset);
  w.end_object();
}

// Finds an operator by name and returns its position in names, so the third name gives 2. It takes
// a bare string or a one-member object holding null or {}. The caller supplies names in enumerator
// order if it turns the position into an enum value, and count must not exceed the array's length.
Result<std::size_t> read_op_index(Reader& r, const std::string_view* names, std::size_t count) {
  auto match = [&](std::string_view name) -> Result<std::size_t> {
    for (std::size_t i = 0; i < count; ++i)
      if (names[i] == name) return i;
    return std::unexpected(json::unknown_variant(r, name, names, count));
  };
  switch (r.peek()) {
    case Peek::String: {
      auto name = r.read_string_view();
      if (!name) return std::unexpected(std::move(name.error()));
      return match(*name);
    }
    case Peek::Object: break;
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.invalid_type("string or map"));
  }
  // Set inside the callback, but returned just when the payload and the closing brace were read
  // too; otherwise ZUB_TRY has already passed the error on.
  std::size_t index = 0;
  ZUB_TRY(read_single_member(r, single_key, single_key, [&](std::string_view key) -> Result<void> {
    auto found = match(key);
    if (!found) return std::unexpected(std::move(found.error()));
    index = *found;
    ZUB_TRY(r.colon());
    return read_unit_payload(r);
  }));
  return index;
}

}  // namespace zub::diagram
