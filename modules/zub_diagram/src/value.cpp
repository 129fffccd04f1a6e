// The JSON forms of values, value types and operators inside a diagram document.

#include "zub/diagram/value.hpp"

#include <limits>

#include <fmt/format.h>

#include "zub/json/record.hpp"

namespace zub::diagram {

using json::Peek;
using json::Reader;
using json::Writer;

std::string_view op_symbol(CompareOp op) {
  static constexpr std::string_view s[] = {"=", "≠", "<", "≤", ">", "≥"};
  return s[static_cast<std::size_t>(op)];
}
std::string_view op_symbol(MathOp op) {
  static constexpr std::string_view s[] = {"+", "−", "×", "÷"};
  return s[static_cast<std::size_t>(op)];
}
std::string_view op_symbol(LogicOp op) { return OpNames<LogicOp>::names[static_cast<std::size_t>(op)]; }

namespace {

Error unknown_kind(const Reader& r, std::string_view name) {
  return json::unknown_variant(r, name, value_kind_names.data(), value_kind_names.size());
}

int kind_index(std::string_view name) {
  for (std::size_t i = 0; i < value_kind_names.size(); ++i)
    if (value_kind_names[i] == name) return static_cast<int>(i);
  return -1;
}

// An array of exactly N numbers, each kept as the nearest f32.
Result<void> read_floats(Reader& r, float* out, std::size_t n, std::string_view expected) {
  if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type(expected));
  ZUB_TRY(r.enter_array());
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      ZUB_TRY(r.leave_array());
      return std::unexpected(json::invalid_length(r, i, expected));
    }
    auto f = r.read_f32();
    if (!f) return std::unexpected(std::move(f.error()));
    out[i] = *f;
  }
  return r.close_array();
}

Result<void> read_vec3(Reader& r, Vec3& v) {
  float f[3];
  ZUB_TRY(read_floats(r, f, 3, "an array of length 3"));
  v = {f[0], f[1], f[2]};
  return {};
}

// A small record given as an object (members in any order, unknown ones skipped) or
// as an array of its members in order.
struct MemberSpec {
  std::string_view key;
  bool required;
};

template <class Read>
Result<void> read_struct(Reader& r, std::string_view name, const MemberSpec* members, std::size_t n, Read&& read) {
  if (r.peek() == Peek::Object) {
    ZUB_TRY(r.enter_object());
    std::uint32_t seen = 0;
    bool first = true;
    while (true) {
      auto key = r.next_key(first);
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) break;
      std::size_t index = n;
      for (std::size_t i = 0; i < n; ++i)
        if (members[i].key == **key) index = i;
      if (index < n && (seen & (1u << index)))
        return std::unexpected(r.error(fmt::format("duplicate field `{}`", members[index].key)));
      ZUB_TRY(r.colon());
      if (index == n) {
        auto skipped = r.skip_value();
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      seen |= 1u << index;
      ZUB_TRY(read(r, index));
    }
    ZUB_TRY(r.leave_object());
    for (std::size_t i = 0; i < n; ++i)
      if (members[i].required && !(seen & (1u << i)))
        return std::unexpected(r.error(fmt::format("missing field `{}`", members[i].key)));
    return {};
  }
  if (r.peek() == Peek::Array) {
    ZUB_TRY(r.enter_array());
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        ZUB_TRY(r.leave_array());
        return std::unexpected(json::invalid_length(r, i, fmt::format("{} with {} elements", name, n)));
      }
      ZUB_TRY(read(r, i));
    }
    return r.close_array();
  }
  return std::unexpected(r.invalid_type(name));
}

Result<void> read_transform(Reader& r, TransformValue& t) {
  static constexpr MemberSpec members[] = {{"position", true}, {"rotation", true}, {"scale", true}};
  return read_struct(r, "struct TransformValue", members, 3, [&](Reader& r, std::size_t i) {
    return read_vec3(r, i == 0 ? t.position : i == 1 ? t.rotation : t.scale);
  });
}

Result<void> read_row_ref(Reader& r, RowRef& row) {
  static constexpr MemberSpec members[] = {{"dataset", true}, {"row", false}};
  return read_struct(r, "struct variant Value::Row", members, 2, [&](Reader& r, std::size_t i) -> Result<void> {
    if (i == 0) {
      auto s = r.read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      row.dataset = std::move(*s);
      return {};
    }
    if (r.peek() == Peek::Null) {
      row.row.reset();
      return r.read_null();
    }
    auto s = r.read_string();
    if (!s) return std::unexpected(std::move(s.error()));
    row.row = std::move(*s);
    return {};
  });
}

Result<void> read_payload(Reader& r, ValueKind kind, Value& out) {
  switch (kind) {
    case ValueKind::Bool: {
      auto b = r.read_bool("a boolean");
      if (!b) return std::unexpected(std::move(b.error()));
      out.data = *b;
      return {};
    }
    case ValueKind::Int: {
      auto i = r.read_signed(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64");
      if (!i) return std::unexpected(std::move(i.error()));
      out.data = *i;
      return {};
    }
    case ValueKind::Float: {
      auto f = r.read_f64("f64");
      if (!f) return std::unexpected(std::move(f.error()));
      out.data = *f;
      return {};
    }
    case ValueKind::Text: {
      auto s = r.read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      out.data = std::move(*s);
      return {};
    }
    case ValueKind::Color: {
      float f[4];
      ZUB_TRY(read_floats(r, f, 4, "an array of length 4"));
      out.data = Vec4{f[0], f[1], f[2], f[3]};
      return {};
    }
    case ValueKind::Vector2: {
      float f[2];
      ZUB_TRY(read_floats(r, f, 2, "an array of length 2"));
      out.data = Vec2{f[0], f[1]};
      return {};
    }
    case ValueKind::Vector3: {
      Vec3 v;
      ZUB_TRY(read_vec3(r, v));
      out.data = v;
      return {};
    }
    case ValueKind::Transform: {
      TransformValue t;
      ZUB_TRY(read_transform(r, t));
      out.data = t;
      return {};
    }
    case ValueKind::Entity: {
      EntityRef e;
      if (r.peek() == Peek::Null) {
        ZUB_TRY(r.read_null());
      } else {
        auto id = r.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
        if (!id) return std::unexpected(std::move(id.error()));
        e.id = *id;
      }
      out.data = e;
      return {};
    }
    case ValueKind::Row: {
      RowRef row;
      ZUB_TRY(read_row_ref(r, row));
      out.data = std::move(row);
      return {};
    }
  }
  return {};
}

// The object of one member holding null or {}, after its key: the value is read here.
Result<void> read_unit_payload(Reader& r) {
  if (r.peek() == Peek::Null) return r.read_null();
  if (r.peek() == Peek::Object) {
    ZUB_TRY(r.enter_object());
    bool first = true;
    auto key = r.next_key(first);
    if (!key) return std::unexpected(std::move(key.error()));
    if (*key) return std::unexpected(r.error("invalid length 1, expected unit"));
    return r.leave_object();
  }
  return std::unexpected(r.invalid_type("unit"));
}

}  // namespace

Result<void> read_value(Reader& r, Value& out) {
  switch (r.peek()) {
    case Peek::Object: break;
    case Peek::String: {
      auto name = r.read_string_view();
      if (!name) return std::unexpected(std::move(name.error()));
      int i = kind_index(*name);
      if (i < 0) return std::unexpected(unknown_kind(r, *name));
      return std::unexpected(r.error(fmt::format("invalid type: unit variant, expected {}",
                                                 i == int(ValueKind::Row) ? "struct variant" : "newtype variant")));
    }
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.peek_error("expected value"));
  }
  ZUB_TRY(r.enter_object());
  bool first = true;
  auto key = r.next_key(first);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(r.peek_error("expected value"));
  int i = kind_index(**key);
  if (i < 0) return std::unexpected(unknown_kind(r, **key));
  ZUB_TRY(r.colon());
  ZUB_TRY(read_payload(r, static_cast<ValueKind>(i), out));
  auto second = r.next_key(first);
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second) return std::unexpected(r.error("expected value"));
  return r.leave_object();
}

namespace {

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
          if (x.id) w.u64(*x.id);
          else w.null();
        } else {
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

Result<void> read_value_type(Reader& r, ValueType& out) {
  switch (r.peek()) {
    case Peek::String: {
      auto name = r.read_string_view();
      if (!name) return std::unexpected(std::move(name.error()));
      int i = kind_index(*name);
      if (i < 0) return std::unexpected(unknown_kind(r, *name));
      if (i == int(ValueKind::Row))
        return std::unexpected(r.error("invalid type: unit variant, expected newtype variant"));
      out = ValueType::of(static_cast<ValueKind>(i));
      return {};
    }
    case Peek::Object: break;
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.invalid_type("string or map"));
  }
  ZUB_TRY(r.enter_object());
  bool first = true;
  auto key = r.next_key(first);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(r.peek_error("invalid value: map, expected map with a single key"));
  int i = kind_index(**key);
  if (i < 0) return std::unexpected(unknown_kind(r, **key));
  ZUB_TRY(r.colon());
  if (i == int(ValueKind::Row)) {
    auto s = r.read_string();
    if (!s) return std::unexpected(std::move(s.error()));
    out = ValueType::row(std::move(*s));
  } else {
    ZUB_TRY(read_unit_payload(r));
    out = ValueType::of(static_cast<ValueKind>(i));
  }
  auto second = r.next_key(first);
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second) return std::unexpected(r.error("invalid value: map, expected map with a single key"));
  return r.leave_object();
}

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
  ZUB_TRY(r.enter_object());
  bool first = true;
  auto key = r.next_key(first);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(r.peek_error("invalid value: map, expected map with a single key"));
  auto index = match(**key);
  if (!index) return index;
  ZUB_TRY(r.colon());
  ZUB_TRY(read_unit_payload(r));
  auto second = r.next_key(first);
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second) return std::unexpected(r.error("invalid value: map, expected map with a single key"));
  ZUB_TRY(r.leave_object());
  return index;
}

}  // namespace zub::diagram
