#pragma once
// Reading of the records of game data and diagrams: a record is an object (keys in
// any order, unknown keys skipped) or a sequence of its values in table order,
// both read through one table of its fields.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zub/core/error.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/record.hpp"

namespace zub::gamedata {

template <class T>
struct FieldSpec {
  std::string_view key;
  bool required;  // no default: absent is an error
  Result<void> (*read)(json::Reader&, T&);
};

// Where a sequence that ends too early is blamed: each file has kept its own place.
enum class ShortAt : std::uint8_t {
  LastValue,  // the end of the last value read
  Close,      // the closing bracket
};

// `name` is the whole expected text, e.g. "struct Node".
template <class T>
Result<void> read_fields(json::Reader& r, T& out, std::string_view name, std::span<const FieldSpec<T>> fields,
                         ShortAt short_at) {
  using json::Peek;
  Peek p = r.peek();
  if (p == Peek::Object) {
    ZUB_TRY(r.enter_object());
    std::uint32_t seen = 0;
    bool first = true;
    while (true) {
      auto key = r.next_key(first);
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) break;
      std::size_t index = fields.size();
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == **key) index = i;
      if (index < fields.size() && (seen & (1u << index)))
        return std::unexpected(r.error(fmt::format("duplicate field `{}`", fields[index].key)));
      ZUB_TRY(r.colon());
      if (index == fields.size()) {
        auto skipped = r.skip_value();
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      seen |= 1u << index;
      ZUB_TRY(fields[index].read(r, out));
    }
    ZUB_TRY(r.leave_object());
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !(seen & (1u << i)))
        return std::unexpected(r.error(fmt::format("missing field `{}`", fields[i].key)));
    return {};
  }
  if (p == Peek::Array) {
    ZUB_TRY(r.enter_array());
    bool first = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        for (std::size_t j = i; j < fields.size(); ++j)
          if (fields[j].required) {
            if (short_at == ShortAt::Close) ZUB_TRY(r.leave_array());
            return std::unexpected(json::invalid_length(r, i, json::struct_with_elements("", name, fields.size())));
          }
        return r.leave_array();
      }
      ZUB_TRY(fields[i].read(r, out));
    }
    return r.close_array();
  }
  return std::unexpected(r.invalid_type(name));  // at the end of the text: "EOF while parsing a value"
}

template <class T, class F>
Result<void> read_list(json::Reader& r, std::vector<T>& out, F&& read_element) {
  return json::detail::read_sequence(r, out, std::forward<F>(read_element));
}

// The payload of a value of the given kind, after its key.
Result<void> read_value_payload(json::Reader& r, ValueKind kind, Value& out, ShortAt short_at);

}  // namespace zub::gamedata
