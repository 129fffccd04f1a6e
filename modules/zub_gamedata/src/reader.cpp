// Reader of `game.zdata`. Every record may be an object (keys in any order,
// unknown keys skipped) or an array of its values in table order; both forms go
// through one table of fields per record.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "zub/gamedata/fields.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/record.hpp"

namespace zub::gamedata {

namespace {

using json::Peek;
using json::Reader;

// Picks ShortAt::LastValue for the file's records: a short array is reported at the end of its
// last value, so [["a"]] is blamed at the "a" and not at the bracket after it.
template <class T>
Result<void> read_record(Reader& r, T& out, std::string_view name, std::span<const FieldSpec<T>> fields) {
  return read_fields(r, out, name, fields, ShortAt::LastValue);
}

// `out` is assigned only after the string was read whole, so a failure leaves it as it was.
Result<void> read_text(Reader& r, std::string& out) {
  auto s = r.read_string();
  if (!s) return std::unexpected(s.error());
  out = std::move(*s);
  return {};
}

// An array of exactly N numbers, each to single precision.
template <ShortAt S, std::size_t N>
Result<void> read_floats(Reader& r, std::array<float*, N> out) {
  // Built once for each instantiation, then shared by the wrong-type and the wrong-length message.
  static const std::string expected = fmt::format("an array of length {}", N);
  if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type(expected));
  ZUB_TRY(r.enter_array());
  bool first = true;
  // When the array ends early, `i` is the count of numbers already read: [1, 2, 3] for a colour
  // stops at i = 3 and reports "invalid length 3, expected an array of length 4".
  for (std::size_t i = 0; i < N; ++i) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) {
      // Close reads the closing bracket before the error is made; LastValue leaves it unread. That
      // order is what separates the two error positions.
      if (S == ShortAt::Close) ZUB_TRY(r.leave_array());
      return std::unexpected(json::invalid_length(r, i, expected));
    }
    // 1e39 doesn't fail here but gives an infinity. The refusal comes later, in the callers that
    // know the row or constant to name.
    auto f = r.read_f32();
    if (!f) return std::unexpected(f.error());
    *out[i] = *f;
  }
  // Refuses further elements: a fifth number in a colour is an error and isn't skipped.
  return r.close_array();
}

template <ShortAt S>
Result<void> read_vec3(Reader& r, Vec3& v) { return read_floats<S, 3>(r, {&v.x, &v.y, &v.z}); }

// The index found is cast straight to ValueKind, so value_kind_names must keep the enum's order.
// The match is exact, case included, and the list of names is built only for the error.
Result<ValueKind> kind_named(Reader& r, std::string_view name) {
  for (std::size_t i = 0; i < value_kind_names.size(); ++i)
    if (value_kind_names[i] == name) return static_cast<ValueKind>(i);
  std::string list;
  for (std::size_t i = 0; i < value_kind_names.size(); ++i)
    list += fmt::format("{}`{}`", i ? ", " : "", value_kind_names[i]);
  return std::unexpected(r.error(fmt::format("unknown variant `{}`, expected one of {}", name, list)));
}

// --- records ---

template <ShortAt S>
constexpr FieldSpec<TransformValue> transform_fields[] = {
    {"position", true, [](Reader& r, TransformValue& t) { return read_vec3<S>(r, t.position); }},
    {"rotation", true, [](Reader& r, TransformValue& t) { return read_vec3<S>(r, t.rotation); }},
    {"scale", true, [](Reader& r, TransformValue& t) { return read_vec3<S>(r, t.scale); }},
};

// The order of the entries is the order of values in the array form: ["items", "orc"] is dataset,
// then row.
constexpr FieldSpec<RowRef> row_ref_fields[] = {
    {"dataset", true, [](Reader& r, RowRef& v) { return read_text(r, v.dataset); }},
    {"row", true,  // both entries are needed in the array form; the object form checks below
     [](Reader& r, RowRef& v) -> Result<void> {
       // null is the written form of "no row"; an empty string instead gives a row whose id is
       // empty.
       if (r.peek() == Peek::Null) {
         v.row.reset();
         return r.read_null();
       }
       std::string s;
       ZUB_TRY(read_text(r, s));
       v.row = std::move(s);
       return {};
     }},
};

// Chooses the table by the form that comes next. {"dataset": "d"} gives a reference with no row,
// while ["d"] fails with "invalid length 1", because the array table requires both entries.
Result<void> read_row_ref(Reader& r, RowRef& out, ShortAt short_at) {
  static constexpr std::string_view name = "struct variant Value::Row";
  if (r.peek() == Peek::Object) {
    // The object form may leave `row` out; only `dataset` is required there.
    static constexpr FieldSpec<RowRef> object_fields[] = {row_ref_fields[0],
                                                          {"row", false, row_ref_fields[1].read}};
    return read_fields<RowRef>(r, out, name, object_fields, short_at);
  }
  return read_fields<RowRef>(r, out, name, row_ref_fields, short_at);
}

// Reads what follows the kind's name. Each case fills a local first and assigns `out.data` last,
// so a failed payload leaves `out` unchanged. The alternative assigned must be the one at the
// kind's index, since Value::kind() is derived from it. S is handed down to the nested arrays and
// records.
template <ShortAt S>
Result<void> read_payload(Reader& r, ValueKind kind, Value& out) {
  switch (kind) {
    case ValueKind::Bool: {
      auto b = r.read_bool();
      if (!b) return std::unexpected(b.error());
      out.data = *b;
      return {};
    }
    case ValueKind::Int: {
      // The full 64-bit range is allowed, but only for integers: 2.0 is refused, not rounded.
      auto i = r.read_signed(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64");
      if (!i) return std::unexpected(i.error());
      out.data = *i;
      return {};
    }
    case ValueKind::Float: {
      auto f = r.read_f64("f64");
      if (!f) return std::unexpected(f.error());
      out.data = *f;
      return {};
    }
    case ValueKind::Text: {
      std::string s;
      ZUB_TRY(read_text(r, s));
      out.data = std::move(s);
      return {};
    }
    case ValueKind::Color: {
      Vec4 c;
      // The extra parentheses keep the commas in the template arguments and the braces from
      // splitting the macro's argument.
      ZUB_TRY((read_floats<S, 4>(r, {&c.x, &c.y, &c.z, &c.w})));
      out.data = c;
      return {};
    }
    case ValueKind::Vector2: {
      Vec2 v;
      ZUB_TRY((read_floats<S, 2>(r, {&v.x, &v.y})));
      out.data = v;
      return {};
    }
    case ValueKind::Vector3: {
      Vec3 v;
      ZUB_TRY(read_vec3<S>(r, v));
      out.data = v;
      return {};
    }
    case ValueKind::Transform: {
      TransformValue t;
      // All three parts are required in a file, although TransformValue itself has a default scale
      // of 1.
      ZUB_TRY(read_fields<TransformValue>(r, t, "struct TransformValue", transform_fields<S>, S));
      out.data = t;
      return {};
    }
    case ValueKind::Entity: {
      EntityRef e;
      // null leaves `e.id` empty, the reference to no object. Id 0 is a real id and differs from
      // it.
      if (r.peek() == Peek::Null) {
        ZUB_TRY(r.read_null());
      } else {
        auto id = r.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
        if (!id) return std::unexpected(id.error());
        e.id = *id;
      }
      out.data = e;
      return {};
    }
    case ValueKind::Row: {
      RowRef row;
      ZUB_TRY(read_row_ref(r, row, S));
      out.data = std::move(row);
      return {};
    }
  }
  // Reached only by a number outside the enum; `out` is then untouched.
  return {};
}

// Opens a map of one key naming a kind and reads up to the payload.
Result<ValueKind> open_kind_map(Reader& r, bool& first) {
  // The caller starts `first` at true and must pass the same variable to close_kind_map, which
  // goes on reading keys in the same object.
  ZUB_TRY(r.enter_object());
  auto key = r.next_key(first);
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(r.peek_error("invalid length 0, expected a map with one key naming the kind"));
  auto kind = kind_named(r, **key);
  if (!kind) return std::unexpected(kind.error());
  ZUB_TRY(r.colon());
  return *kind;
}

// Closes that map after its payload; a second key is refused.
Result<void> close_kind_map(Reader& r, bool& first) {
  auto second = r.next_key(first);
  if (!second) return std::unexpected(second.error());
  // The refusal comes at the second key, before its value is read: {"Int": 1, "Float": 2} stops at
  // "Float".
  if (*second) return std::unexpected(r.error("invalid length 2, expected a map with one key naming the kind"));
  return r.leave_object();
}

// The object with one key: the kind, then its payload.
Result<void> read_value(Reader& r, Value& out) {
  Peek p = r.peek();
  // Tested before the type, so that text which simply stops is reported as ended and not as a
  // wrong type.
  if (p == Peek::Eof) return std::unexpected(r.peek_error("EOF while parsing a value"));
  if (p != Peek::Object) return std::unexpected(r.invalid_type("a map"));
  bool first = true;
  auto kind = open_kind_map(r, first);
  if (!kind) return std::unexpected(kind.error());
  ZUB_TRY(read_payload<ShortAt::LastValue>(r, *kind, out));
  return close_kind_map(r, first);
}

// A plain kind may be written "Int" or {"Int": null}. Row has only the map form, {"Row": "items"},
// because the bare name would leave the dataset unknown.
Result<void> read_value_type(Reader& r, ValueType& out) {
  Peek p = r.peek();
  if (p == Peek::String) {
    auto name = r.read_string_view("variant identifier");
    if (!name) return std::unexpected(name.error());
    auto kind = kind_named(r, *name);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == ValueKind::Row)
      return std::unexpected(r.error("the kind `Row` names its dataset: expected {\"Row\": \"dataset id\"}"));
    out = ValueType::of(*kind);
    return {};
  }
  if (p == Peek::Eof) return std::unexpected(r.peek_error("EOF while parsing a value"));
  if (p != Peek::Object) return std::unexpected(r.invalid_type("variant identifier"));
  bool first = true;
  auto kind = open_kind_map(r, first);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == ValueKind::Row) {
    std::string dataset;
    ZUB_TRY(read_text(r, dataset));
    out = ValueType::row(std::move(dataset));
  } else {
    // A plain kind carries nothing, so the map form takes null and no other payload.
    if (r.peek() != Peek::Null) return std::unexpected(r.invalid_type("unit"));
    ZUB_TRY(r.read_null());
    out = ValueType::of(*kind);
  }
  return close_kind_map(r, first);
}

// A repeated key keeps the later value.
Result<void> read_row_values(Reader& r, std::map<std::string, Value>& out) {
  return json::detail::read_string_map(r, out, [](Reader& in, Value& v) { return read_value(in, v); });
}

constexpr FieldSpec<Field> field_fields[] = {
    {"id", true, [](Reader& r, Field& f) { return read_text(r, f.id); }},
    {"name", true, [](Reader& r, Field& f) { return read_text(r, f.name); }},
    {"value_type", true, [](Reader& r, Field& f) { return read_value_type(r, f.value_type); }},
};

// `values` may be left out; the map then stays empty and row_field_value answers with the
// defaults.
constexpr FieldSpec<Row> row_fields[] = {
    {"id", true, [](Reader& r, Row& row) { return read_text(r, row.id); }},
    {"name", true, [](Reader& r, Row& row) { return read_text(r, row.name); }},
    {"values", false, [](Reader& r, Row& row) { return read_row_values(r, row.values); }},
};

// The numbers are checked after the whole record, because keys may come in any order and the id
// for the message may follow the values. With several bad values, the one whose field id is first
// in byte order is named.
Result<void> read_row(Reader& r, Row& row) {
  ZUB_TRY(read_record<Row>(r, row, "struct Row", row_fields));
  for (const auto& [field, value] : row.values)
    if (!value_is_finite(value))
      return std::unexpected(
          r.error(fmt::format("row \"{}\": the value of `{}` is beyond the range of a 32-bit float", row.id, field)));
  return {};
}

constexpr FieldSpec<Dataset> dataset_fields[] = {
    {"id", true, [](Reader& r, Dataset& d) { return read_text(r, d.id); }},
    {"name", true, [](Reader& r, Dataset& d) { return read_text(r, d.name); }},
    {"fields", false,
     [](Reader& r, Dataset& d) {
       return read_list(r, d.fields, [](Reader& r, Field& f) {
         return read_record<Field>(r, f, "struct Field", field_fields);
       });
     }},
    {"rows", false,
     [](Reader& r, Dataset& d) {
       return read_list(r, d.rows, [](Reader& r, Row& row) { return read_row(r, row); });
     }},
};

constexpr FieldSpec<Constant> constant_fields[] = {
    {"id", true, [](Reader& r, Constant& c) { return read_text(r, c.id); }},
    {"name", true, [](Reader& r, Constant& c) { return read_text(r, c.name); }},
    {"value", true, [](Reader& r, Constant& c) { return read_value(r, c.value); }},
};

// Every entry is optional, so {} keeps the member defaults: version 1, no lists and next_id 0.
constexpr FieldSpec<GameData> game_data_fields[] = {
    {"version", false,
     [](Reader& r, GameData& g) -> Result<void> {
       // The limit given to the reader makes the narrowing cast below lossless.
       auto v = r.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
       if (!v) return std::unexpected(v.error());
       g.version = static_cast<std::uint32_t>(*v);
       return {};
     }},
    {"datasets", false,
     [](Reader& r, GameData& g) {
       return read_list(r, g.datasets, [](Reader& r, Dataset& d) {
         return read_record<Dataset>(r, d, "struct Dataset", dataset_fields);
       });
     }},
    {"constants", false,
     [](Reader& r, GameData& g) {
       return read_list(r, g.constants, [](Reader& r, Constant& c) -> Result<void> {
         ZUB_TRY(read_record<Constant>(r, c, "struct Constant", constant_fields));
         // Checked here and not in the `value` entry of the table, since `c.id` may not have been
         // read by then.
         if (!value_is_finite(c.value))
           return std::unexpected(
               r.error(fmt::format("constant \"{}\": its value is beyond the range of a 32-bit float", c.id)));
         return {};
       });
     }},
    {"next_id", false,
     [](Reader& r, GameData& g) -> Result<void> {
       auto v = r.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
       if (!v) return std::unexpected(v.error());
       g.next_id = *v;
       return {};
     }},
};

}  // namespace

bool value_is_finite(const Value& value) {
  auto finite = [](std::initializer_list<float> fs) {
    for (float f : fs)
      if (!std::isfinite(f)) return false;
    return true;
  };
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Float is held as a double, so 1e39 is finite there, while the same number in a vector
        // has already become an infinity. Kinds without floating-point numbers pass.
        if constexpr (std::is_same_v<T, double>) return std::isfinite(x);
        else if constexpr (std::is_same_v<T, Vec4>) return finite({x.x, x.y, x.z, x.w});
        else if constexpr (std::is_same_v<T, Vec3>) return finite({x.x, x.y, x.z});
        else if constexpr (std::is_same_v<T, Vec2>) return finite({x.x, x.y});
        else if constexpr (std::is_same_v<T, TransformValue>)
          return finite({x.position.x, x.position.y, x.position.z, x.rotation.x, x.rotation.y, x.rotation.z,
                         x.scale.x, x.scale.y, x.scale.z});
        else return true;
      },
      value.data);
}

// Lets callers outside this file reach read_payload, turning the run-time choice of error position
// into its template argument.
Result<void> read_value_payload(Reader& r, ValueKind kind, Value& out, ShortAt short_at) {
  return short_at == ShortAt::Close ? read_payload<ShortAt::Close>(r, kind, out)
                                    : read_payload<ShortAt::LastValue>(r, kind, out);
}

Result<GameData> read_game_data(std::string_view text) {
  Reader r(text);
  GameData data;
  ZUB_TRY(read_record<GameData>(r, data, "struct GameData", game_data_fields));
  // Only white space may follow the record: "{} {}" fails with "trailing characters". A version of
  // 0 is returned as it stands; load_game_data raises it.
  ZUB_TRY(r.finish());
  return data;
}

}  // namespace zub::gamedata
