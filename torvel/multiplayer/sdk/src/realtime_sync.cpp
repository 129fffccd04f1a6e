/*
 * Reads a RealtimeSync from JSON and derives the spawn flag byte from it. Objects are matched by
 * key and arrays by position, both through the kFields table, whose member pointers tell
 * read_field() which type to expect. A value of the wrong type makes the whole result empty.
 */
#include "zub/realtime/realtime_sync.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace zub::realtime {
namespace {

using Field = std::variant<bool RealtimeSync::*, std::uint32_t RealtimeSync::*, SyncScope RealtimeSync::*,
                           Lifetime RealtimeSync::*>;
struct FieldRow {
  std::string_view key;
  Field field;
};
// Declaration order: an array value fills these by position.
const std::array<FieldRow, 13> kFields{{
    {"position", &RealtimeSync::position},
    {"rotation", &RealtimeSync::rotation},
    {"scale", &RealtimeSync::scale},
    {"velocity", &RealtimeSync::velocity},
    {"animation", &RealtimeSync::animation},
    {"rate", &RealtimeSync::rate},
    {"interpolate", &RealtimeSync::interpolate},
    {"extrapolate", &RealtimeSync::extrapolate},
    {"scope", &RealtimeSync::scope},
    {"lifetime", &RealtimeSync::lifetime},
    {"transferable", &RealtimeSync::transferable},
    {"sculpt", &RealtimeSync::sculpt},
    {"per_player", &RealtimeSync::per_player},
}};

// An enumeration: its variant name as a string, or an object of that one key with null.
template <class E>
bool read_variant(const json::Value& v, std::string_view first, std::string_view second, E& out) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.as_string();
  } else if (v.is_object()) {
    const json::Object& o = v.as_object();
    if (o.size() != 1 || !o.begin()->second.is_null()) return false;
    name = &o.begin()->first;
  } else {
    return false;
  }
  // Relies on each enumeration having its first name at 0 and its second at 1.
  if (*name == first) out = E(0);
  else if (*name == second) out = E(1);
  else return false;
  return true;
}

bool read_field(RealtimeSync& r, const Field& field, const json::Value& v) {
  if (auto* b = std::get_if<bool RealtimeSync::*>(&field)) {
    if (!v.is_bool()) return false;
    r.*(*b) = v.as_bool();
    return true;
  }
  if (auto* u = std::get_if<std::uint32_t RealtimeSync::*>(&field)) {
    // Only unsigned integers pass, and the range is tested before the cast, so 4294967296 is
    // refused and does not turn into 0.
    if (v.kind() != json::Value::Kind::UInt || v.as_uint() > 0xFFFFFFFFu) return false;
    r.*(*u) = std::uint32_t(v.as_uint());
    return true;
  }
  if (auto* s = std::get_if<SyncScope RealtimeSync::*>(&field)) return read_variant(v, "sector", "world", r.*(*s));
  // The three other types were handled above, so this pointer cannot be null.
  auto* l = std::get_if<Lifetime RealtimeSync::*>(&field);
  return read_variant(v, "temporary", "persistent", r.*(*l));
}

}  // namespace

std::optional<RealtimeSync> read_realtime_sync_value(const json::Value& value) {
  RealtimeSync r;
  if (value.is_object()) {
    for (const auto& [key, v] : value.as_object()) {
      // A key that is not in the table matches no row and is ignored, while a known key with a bad
      // value fails the read.
      for (const FieldRow& row : kFields)
        if (row.key == key && !read_field(r, row.field, v)) return std::nullopt;
    }
    return r;
  }
  if (value.is_array()) {
    const json::Array& a = value.as_array();
    // A shorter array is fine: the fields it does not reach keep their defaults.
    if (a.size() > kFields.size()) return std::nullopt;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!read_field(r, kFields[i].field, a[i])) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

// A missing key and a malformed value both come back empty, so the caller cannot tell them apart.
std::optional<RealtimeSync> read_realtime_sync(const json::Object& extra) {
  auto it = extra.find("realtime");
  if (it == extra.end()) return std::nullopt;
  return read_realtime_sync_value(it->second);
}

// Bit 4 is inverted: it is set when per_player is false. Persistent, transferable and not per
// player gives 1 + 2 + 4 = 7.
std::uint8_t spawn_flags(const RealtimeSync& sync) {
  return std::uint8_t((sync.lifetime == Lifetime::persistent ? 1 : 0) | (sync.transferable ? 2 : 0) |
                      (sync.per_player ? 0 : 4));
}

}  // namespace zub::realtime
