/*
 * Converts between toml++ nodes and JSON values, reads enum names, and turns failures into text
 * that points into the document. Reading walks down the node tree; an error travels back up
 * through toml_within, which adds the key of each table entry it leaves. Writing recurses through
 * toml_of and put_toml_value, which share a sink so that one routine fills both arrays and tables.
 * Parse errors from parse_toml_document are worded by toml_error_display.
 */
#include "zub/resource/toml_record.hpp"

#include <algorithm>
#include <sstream>

#include "zub/json/writer.hpp"
#include "zub/resource/toml_parse.hpp"

namespace zub::resource {

// Called from the innermost key outwards, so each key goes in at the front: an error under `b` in
// table `a` has the path {b}, then {a, b}. The region is set only while it is empty, which keeps
// the innermost position.
TomlRead toml_within(TomlRead result, std::string_view key, const toml::node& at) {
  if (result) return result;
  TomlReadError& e = result.error();
  e.path.insert(e.path.begin(), std::string(key));
  if (!e.region) e.region = at.source();
  return result;
}

bool toml_is_datetime(const toml::node& n) { return n.is_date() || n.is_time() || n.is_date_time(); }

std::string toml_datetime_text(const toml::node& n) {
  std::ostringstream text;
  if (const auto* d = n.as_date()) text << d->get();
  else if (const auto* t = n.as_time()) text << t->get();
  else if (const auto* dt = n.as_date_time()) text << dt->get();
  return text.str();
}

std::string toml_found(const toml::node& n) {
  if (const auto* s = n.as_string()) return json::describe_string(s->get());
  if (const auto* i = n.as_integer()) return fmt::format("integer `{}`", i->get());
  if (const auto* f = n.as_floating_point()) {
    json::Number num;
    num.kind = json::Number::Kind::Float;
    num.f = f->get();
    return json::describe(num);
  }
  if (const auto* b = n.as_boolean()) return fmt::format("boolean `{}`", b->get());
  if (n.is_array()) return "sequence";
  return "map";  // a table, or a date-time, which stands as a one-key table
}

std::unexpected<TomlReadError> toml_invalid_type(const toml::node& n, std::string_view expected) {
  return toml_fail(fmt::format("invalid type: {}, expected {}", toml_found(n), expected), &n);
}

// Arrays and tables are built in locals and `out` is assigned last, so a failure leaves `out` as
// it was. An error inside an array gets no path entry for its index; only table keys are added.
TomlRead TomlCodec<json::Value>::read(const toml::node& n, json::Value& out) {
  if (const auto* s = n.as_string()) {
    out = json::Value(s->get());
  } else if (const auto* i = n.as_integer()) {
    out = json::Value(i->get());
  } else if (const auto* f = n.as_floating_point()) {
    // JSON has no infinity or NaN, so these become null.
    out = std::isfinite(f->get()) ? json::Value(f->get()) : json::Value();
  } else if (const auto* b = n.as_boolean()) {
    out = json::Value(b->get());
  } else if (const auto* a = n.as_array()) {
    json::Array items;
    items.reserve(a->size());
    for (const toml::node& e : *a) {
      json::Value item;
      if (auto ok = read(e, item); !ok) return ok;
      items.push_back(std::move(item));
    }
    out = json::Value(std::move(items));
  } else if (const auto* t = n.as_table()) {
    json::Object members;
    for (const auto& [k, v] : *t) {
      json::Value item;
      if (auto ok = toml_within(read(v, item), k.str(), v); !ok) return ok;
      members.emplace(std::string(k.str()), std::move(item));
    }
    out = json::Value(std::move(members));
  } else {
    json::Object members;
    members.emplace(std::string(toml_datetime_key), json::Value(toml_datetime_text(n)));
    out = json::Value(std::move(members));
  }
  return {};
}

// Takes the variant as a string or as the one key of a table whose value is an empty table or
// array: `"x"` and `{x = {}}` give the same index. `names` must hold at least `count` entries.
std::expected<std::size_t, TomlReadError> toml_read_enum_index(const toml::node& n, const std::string_view* names,
                                                               std::size_t count) {
  auto refuse = [](const toml::source_region& where, std::string message) {
    return std::unexpected(TomlReadError{std::move(message), where, {}});
  };
  auto by_name = [&](std::string_view name,
                     const toml::source_region& where) -> std::expected<std::size_t, TomlReadError> {
    for (std::size_t i = 0; i < count; ++i)
      if (names[i] == name) return i;
    return refuse(where, fmt::format("unknown variant `{}`, expected {}", name, json::spell_names(names, count)));
  };
  if (auto* s = n.as_string()) return by_name(s->get(), n.source());
  auto* t = n.as_table();
  if (!t) return refuse(n.source(), "wanted string or table");
  if (t->empty()) return refuse(n.source(), "wanted exactly 1 element, found 0 elements");
  if (t->size() > 1) return refuse(n.source(), "wanted exactly 1 element, more than 1 element");
  auto first = t->begin();  // the entry refers into the iterator, so keep it alive
  const auto& [key, value] = *first;
  // The name is checked before the value, so an unknown variant is reported even if its value is
  // wrong too.
  auto index = by_name(key.str(), key.source());
  if (!index) return index;
  if (auto* vt = value.as_table()) {
    if (!vt->empty()) return refuse(value.source(), "expected empty table");
  } else if (auto* va = value.as_array()) {
    if (!va->empty()) return refuse(value.source(), "expected empty array");
  } else {
    return refuse(value.source(), fmt::format("expected table, found {}", toml_found(value)));
  }
  return index;
}

namespace {

// Where a converted value goes: the end of an array, or a table under a key.
struct Sink {
  // When this is set, `table` and `key` are ignored; otherwise `table` must point to a table.
  toml::array* array = nullptr;
  toml::table* table = nullptr;
  std::string_view key;
  template <class V>
  void operator()(V&& v) const {
    if (array) array->push_back(std::forward<V>(v));
    else table->insert_or_assign(key, std::forward<V>(v));
  }
};

// One free-form value as a TOML value handed to `place`.
Result<void> toml_of(const json::Value& v, const Sink& place) {
  // A container is placed only once it is complete. After a failure nothing has been placed, so an
  // entry already in the target under that key stays.
  switch (v.kind()) {
    case json::Value::Kind::Null: return fail("null has no TOML form");
    case json::Value::Kind::Bool: place(toml::value<bool>(v.as_bool())); return {};
    case json::Value::Kind::UInt:
      // Integers are stored as signed 64-bit: 9223372036854775807 passes, 9223372036854775808 is
      // refused rather than turned negative by the cast.
      if (v.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail("u64 value was too large");
      place(toml::value<std::int64_t>(static_cast<std::int64_t>(v.as_uint())));
      return {};
    case json::Value::Kind::Int: place(toml::value<std::int64_t>(v.as_int())); return {};
    case json::Value::Kind::Float: {
      const double d = v.as_float();
      // Clears the sign of a NaN; other numbers, negative zero included, go as they are.
      place(toml::value<double>(std::isnan(d) ? std::fabs(d) : d));
      return {};
    }
    case json::Value::Kind::String: place(toml::value<std::string>(v.as_string())); return {};
    case json::Value::Kind::Array: {
      toml::array items;
      for (const json::Value& e : v.as_array())
        if (auto ok = toml_of(e, Sink{&items, nullptr, {}}); !ok) return ok;
      place(std::move(items));
      return {};
    }
    case json::Value::Kind::Object: {
      toml::table members;
      for (const auto& [k, e] : v.as_object())
        if (auto ok = put_toml_value(members, k, e); !ok) return ok;
      place(std::move(members));
      return {};
    }
  }
  return {};
}

// Counts lines from 1 and gives an empty view when the text has fewer. A '\r' at the end is
// dropped, so "\r\n" text shows cleanly.
std::string_view line_of(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t l = 1; l < line; ++l) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  std::string_view s = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (s.ends_with('\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<void> put_toml_value(toml::table& table, std::string_view key, const json::Value& v) {
  return toml_of(v, Sink{nullptr, &table, key});
}

// Without a region the text is the message and, if there is one, the dotted path. With a region
// the path is left out and the source line is shown with marks under it.
std::string toml_error_display(std::string_view document, const TomlReadError& e) {
  if (!e.region) {
    if (e.path.empty()) return e.message;
    std::string joined;
    for (const std::string& k : e.path) joined += (joined.empty() ? "" : ".") + k;
    return fmt::format("{}\nin `{}`", e.message, joined);
  }
  const toml::source_region& where = *e.region;
  // Positions count from 1, so a zero is raised to 1, which also keeps `column - 1` from wrapping
  // around.
  const std::size_t line = where.begin.line ? where.begin.line : 1;
  const std::size_t column = where.begin.column ? where.begin.column : 1;
  const std::string_view source = line_of(document, line);
  // One mark at least; none past the end of the line.
  std::size_t width = 1;
  if (where.end.line == where.begin.line && where.end.column > where.begin.column)
    width = where.end.column - where.begin.column;
  // At column 5 of an 8-byte line a width of 10 is cut to 4; a column past the end still gets one
  // mark.
  if (column - 1 + width > source.size()) width = source.size() > column - 1 ? source.size() - (column - 1) : 1;
  const std::string number = fmt::format("{}", line);
  const std::string pad(number.size(), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}", line, column, pad, number,
                     source, pad, std::string(column - 1, ' '), std::string(width, '^'), e.message);
}

Result<toml::table> parse_toml_document(std::string_view text) {
  // Dropped here so that the parser and the error display work on the same text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  try {
    return parse_toml(text);
  } catch (const toml::parse_error& err) {
    return fail(toml_error_display(text, TomlReadError{std::string(err.description()), err.source(), {}}));
  }
}

}  // namespace zub::resource
