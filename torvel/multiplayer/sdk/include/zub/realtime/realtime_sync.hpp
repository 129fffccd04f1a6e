#pragma once
// The "realtime" record of an entity's ExtraData: which parts of its transform are
// synchronised and how it is announced.

#include <cstdint>
#include <optional>

#include "zub/json/value.hpp"

namespace zub::realtime {

enum class Lifetime : std::uint8_t { temporary = 0, persistent = 1 };
enum class SyncScope : std::uint8_t { sector = 0, world = 1 };

struct RealtimeSync {
  bool position = true;
  bool rotation = true;
  bool scale = false;
  bool velocity = false;
  bool animation = true;
  std::uint32_t rate = 0;  // updates per second; 0 is the sender's default
  bool interpolate = true;
  bool extrapolate = false;
  SyncScope scope = SyncScope::sector;
  Lifetime lifetime = Lifetime::temporary;
  bool transferable = false;
  bool sculpt = false;
  bool per_player = false;
  friend bool operator==(const RealtimeSync&, const RealtimeSync&) = default;
};

// Reads one JSON value; none when it does not read (no message).
std::optional<RealtimeSync> read_realtime_sync_value(const json::Value& value);
// The record under the key "realtime" of an ExtraData map.
std::optional<RealtimeSync> read_realtime_sync(const json::Object& extra);

// The spawn request's flags: bit 0 persistent, bit 1 transferable, bit 2 not per-player.
std::uint8_t spawn_flags(const RealtimeSync& sync);

}  // namespace zub::realtime
