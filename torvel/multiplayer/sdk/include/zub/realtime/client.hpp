#pragma once
// The realtime client object of a multiplayer run: one connection to the world scope,
// one to the sector of the current scene (the next one opened in the background and
// switched to when the service reports it ready), and one outgoing buffer per scope,
// flushed once per frame as one batch each. Game thread only; nothing here blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zub/realtime/connection.hpp"
#include "zub/realtime/protocol.hpp"

namespace zub::realtime {

struct ClientSettings {
  std::string address;
  std::string environment;
  std::string world;
  std::optional<std::string> party;
};

enum class Source : std::uint8_t { World, Sector };
enum class Buffer : std::uint8_t { World, Sector };

struct PolledEvent {
  Source source;
  RealtimeEvent event;
};

class RealtimeClient {
 public:
  // Opens the world connection.
  RealtimeClient(ClientSettings settings, TokenProvider provider);

  // Opens the sector connection of the scene unless it is the active one already.
  // True when a new connection was opened.
  bool move_to_scene(std::string_view scene_path);
  // What has arrived, at most kEventCapacity events per connection; a pending switch.
  std::vector<PolledEvent> poll();
  void flush();

  std::uint16_t encode_named_message(Buffer buffer, std::string_view key, std::uint8_t flags,
                                     const TransformUpdate& t);
  void queue_state_update(Buffer buffer, std::uint32_t object_id, const TransformUpdate& t);
  void queue_position_report(float x, float y, float z, float w);

  const std::string* active_scope() const { return active_ ? &active_->scope : nullptr; }
  const std::string* pending_scope() const { return pending_ ? &pending_->scope : nullptr; }
  std::uint16_t next_request_id() const { return next_request_; }
  void set_next_request_id(std::uint16_t id) { next_request_ = id == 0 ? 1 : id; }
  const Bytes& buffer(Buffer b) const { return b == Buffer::World ? world_buffer_ : sector_buffer_; }

 private:
  struct Sector {
    std::string scope;
    RealtimeConnection connection;
    bool ready = false;
  };
  Bytes& buffer_mut(Buffer b) { return b == Buffer::World ? world_buffer_ : sector_buffer_; }

  ClientSettings settings_;
  TokenProvider provider_;
  RealtimeConnection world_;
  std::optional<Sector> pending_;
  std::optional<Sector> active_;
  Bytes world_buffer_;
  Bytes sector_buffer_;
  std::uint16_t next_request_ = 1;
};

}  // namespace zub::realtime
