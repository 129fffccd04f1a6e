#pragma once
// Records read from TOML through the same descriptions that read them from JSON
// (json::Record<T>): a table is walked in ascending byte order of its keys, an array
// is the sequence form (elements past the last key are ignored), and a date-time
// where a record stands is the one-key table {"$__toml_private_datetime": text}.
//
// An error keeps its message, the source region of the innermost offending value
// and the keys above it; shown, it is the display of toml_error_display:
//
//   TOML parse error at line 3, column 8
//     |
//   3 | name = 5
//     |        ^
//   invalid type: integer `5`, expected a string
//
//   Result<Manifest> m = read_toml_record<Manifest>(text);

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "zub/core/error.hpp"
#include "zub/json/record.hpp"
#include "zub/json/value.hpp"

namespace zub::resource {

inline constexpr std::string_view toml_datetime_key = "$__toml_private_datetime";

struct TomlReadError {
  std::string message;
  std::optional<toml::source_region> region;
  std::vector<std::string> path;  // outermost key first
};
using TomlRead = std::expected<void, TomlReadError>;

inline std::unexpected<TomlReadError> toml_fail(std::string message, const toml::node* at = nullptr) {
  TomlReadError e{std::move(message), std::nullopt, {}};
  if (at) e.region = at->source();
  return std::unexpected(std::move(e));
}

// The error with `key` in front of its path and `at`'s region when it has none yet.
TomlRead toml_within(TomlRead result, std::string_view key, const toml::node& at);
// How a value is named in "invalid type" messages: string "a", integer `5`, sequence, map.
std::string toml_found(const toml::node& n);
// "invalid type: {found}, expected {expected}" at the value.
std::unexpected<TomlReadError> toml_invalid_type(const toml::node& n, std::string_view expected);
bool toml_is_datetime(const toml::node& n);
// A date, time or date-time as TOML writes it.
std::string toml_datetime_text(const toml::node& n);

// A free-form value written into `table` under `key` as a TOML value, for the settings
// files. null, anywhere inside too, has no TOML form and fails, as does an unsigned
// integer above the signed range ("u64 value was too large"); the caller leaves such
// a setting out. A NaN is written with its sign cleared.
Result<void> put_toml_value(toml::table& table, std::string_view key, const json::Value& v);

// The display of an error: the position header, the gutter, the source line and marks
// under the region, then the message; without a region the message and "in `a.b`".
std::string toml_error_display(std::string_view document, const TomlReadError& e);
// A parsed document (a leading byte-order mark skipped); a syntax error as its display.
Result<toml::table> parse_toml_document(std::string_view text);

// The reader of one kind of value; specialised for every member type a record holds.
template <class T, class Enable = void>
struct TomlCodec;

template <>
struct TomlCodec<std::string> {
  static TomlRead read(const toml::node& n, std::string& out) {
    const auto* s = n.as_string();
    if (!s) return toml_invalid_type(n, "a string");
    out = s->get();
    return {};
  }
};

template <>
struct TomlCodec<bool> {
  static TomlRead read(const toml::node& n, bool& out) {
    const auto* b = n.as_boolean();
    if (!b) return toml_invalid_type(n, "a boolean");
    out = b->get();
    return {};
  }
};

template <class I>
struct TomlCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
  static TomlRead read(const toml::node& n, I& out) {
    constexpr std::string_view expected = json::Codec<I>::expected;
    const auto* i = n.as_integer();
    if (!i) return toml_invalid_type(n, expected);
    const std::int64_t v = i->get();
    bool fits;
    if constexpr (std::is_unsigned_v<I>)
      fits = v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<I>::max();
    else
      fits = v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max();
    if (!fits) return toml_fail(fmt::format("invalid value: integer `{}`, expected {}", v, expected), &n);
    out = static_cast<I>(v);
    return {};
  }
};

template <class F>
struct TomlCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static TomlRead read(const toml::node& n, F& out) {
    if (const auto* i = n.as_integer()) out = static_cast<F>(i->get());
    else if (const auto* f = n.as_floating_point()) out = static_cast<F>(f->get());
    else return toml_invalid_type(n, json::Codec<F>::expected);
    return {};
  }
};

template <class E>
struct TomlCodec<std::optional<E>> {
  static TomlRead read(const toml::node& n, std::optional<E>& out) {
    E value{};
    if (auto ok = TomlCodec<E>::read(n, value); !ok) return ok;
    out = std::move(value);
    return {};
  }
};

template <class E>
struct TomlCodec<std::vector<E>> {
  static TomlRead read(const toml::node& n, std::vector<E>& out) {
    const auto* a = n.as_array();
    if (!a) return toml_invalid_type(n, "a sequence");
    std::vector<E> items;
    for (const toml::node& e : *a) {
      E item{};
      if (auto ok = TomlCodec<E>::read(e, item); !ok) {
        if (!ok.error().region) ok.error().region = e.source();
        return ok;
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
  }
};

// A table's keys come in order: each goes on at the end.
template <class Map>
  requires json::detail::IsStringMap<Map>::value
struct TomlCodec<Map> {
  static TomlRead read(const toml::node& n, Map& out) {
    using E = typename Map::mapped_type;
    const auto* t = n.as_table();
    if (!t) return toml_invalid_type(n, "a map");
    Map items;
    if constexpr (requires { items.reserve(t->size()); }) items.reserve(t->size());
    for (const auto& [k, v] : *t) {
      E item{};
      if (auto ok = toml_within(TomlCodec<E>::read(v, item), k.str(), v); !ok) return ok;
      items.insert_or_assign(std::string(k.str()), std::move(item));
    }
    out = std::move(items);
    return {};
  }
};

// An enumeration's spelling: a string, or a table whose one key is the spelling over an
// empty table or array; any other value is "wanted string or table".
std::expected<std::size_t, TomlReadError> toml_read_enum_index(const toml::node& n, const std::string_view* names,
                                                               std::size_t count);

template <class E>
  requires json::IsEnum<E>
struct TomlCodec<E> {
  static TomlRead read(const toml::node& n, E& out) {
    constexpr auto& names = json::Enum<E>::names;
    auto index = toml_read_enum_index(n, names.data(), names.size());
    if (!index) return std::unexpected(std::move(index.error()));
    out = static_cast<E>(*index);
    return {};
  }
};

// A free-form value: integers exact, a float that is not finite as null, a date-time
// as the one-key map of its text.
template <>
struct TomlCodec<json::Value> {
  static TomlRead read(const toml::node& n, json::Value& out);
};

namespace detail {

template <class T, std::size_t... I>
TomlRead toml_field_at(std::size_t index, const toml::node& n, T& out, std::index_sequence<I...>) {
  TomlRead result{};
  ((index == I ? (result = [&] {
     const auto& f = std::get<I>(json::Record<T>::fields);
     using M = typename std::remove_cvref_t<decltype(f)>::Member;
     return TomlCodec<M>::read(n, out.*(f.member));
   }(),
                  true)
               : false) ||
   ...);
  return result;
}

template <class T>
std::unexpected<TomlReadError> toml_short(std::size_t index) {
  constexpr std::size_t n = json::detail::field_count<T>();
  return toml_fail(fmt::format("invalid length {}, expected {}", index,
                               json::struct_with_elements(json::detail::struct_prefix<T>(), json::Record<T>::name, n)));
}

template <class T, std::size_t N>
TomlRead toml_settle(const std::bitset<N>& seen) {
  constexpr auto seq = std::make_index_sequence<N>();
  if (int missing = json::detail::first_missing<T>(seen); missing >= 0)
    return toml_fail(
        fmt::format("missing field `{}`", json::detail::field_key_at<T>(static_cast<std::size_t>(missing), seq)));
  return {};
}

}  // namespace detail

// A record by its description: the table form, the sequence form, or a date-time
// presented as a one-key table.
template <class T>
  requires json::IsRecord<T>
struct TomlCodec<T> {
  static TomlRead read(const toml::node& n, T& out) {
    constexpr std::size_t count = json::detail::field_count<T>();
    constexpr auto seq = std::make_index_sequence<count>();
    T record{};
    std::bitset<count> seen;
    if (const toml::table* t = n.as_table()) {
      for (const auto& [k, v] : *t) {
        int index = json::detail::find_field<T>(k.str(), seq);
        if (index < 0) {
          if constexpr (json::detail::refuses_unknown<T>()) {
            TomlReadError e{json::detail::unknown_field_message<T>(k.str()), k.source(), {}};
            return std::unexpected(std::move(e));
          }
          continue;
        }
        seen[index] = true;
        if (auto ok = toml_within(detail::toml_field_at(static_cast<std::size_t>(index), v, record, seq), k.str(), v);
            !ok)
          return ok;
      }
    } else if (const toml::array* a = n.as_array()) {
      if constexpr (json::detail::map_only<T>()) return toml_invalid_type(n, json::record_expected<T>());
      for (std::size_t i = 0; i < count; ++i) {
        if (i >= a->size()) {
          for (std::size_t j = i; j < count; ++j)
            if (json::detail::presence_at<T>(j) != json::Presence::Default) return detail::toml_short<T>(j);
          break;
        }
        const toml::node& e = *a->get(i);
        if (auto ok = detail::toml_field_at(i, e, record, seq); !ok) {
          if (!ok.error().region) ok.error().region = e.source();
          return ok;
        }
        seen[i] = true;
      }
    } else if (toml_is_datetime(n)) {
      if constexpr (json::detail::refuses_unknown<T>())
        return toml_fail(json::detail::unknown_field_message<T>(toml_datetime_key), &n);
    } else {
      return toml_invalid_type(n, json::record_expected<T>());
    }
    if constexpr (json::detail::checks_presence<T>())
      if (auto ok = detail::toml_settle<T, count>(seen); !ok) return ok;
    json::detail::repair(record);
    out = std::move(record);
    return {};
  }
};

// A whole document read as T; the error is its display. Errors without a region of
// their own stand at the start of the document.
template <class T>
Result<T> read_toml_record(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto doc = parse_toml_document(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  T out{};
  if (auto ok = TomlCodec<T>::read(*doc, out); !ok) {
    TomlReadError e = std::move(ok.error());
    if (!e.region) {
      toml::source_region start;
      start.begin = {1, 1};
      start.end = {1, 1};
      e.region = start;
    }
    return fail(toml_error_display(text, e));
  }
  return out;
}

}  // namespace zub::resource
