/*
 * Keeps one world connection for the client's whole life and swaps sector connections beneath the
 * game as it changes scene. Outgoing records collect in a world and a sector buffer until `flush`
 * hands each to its connection as one batch. Incoming events come out through `poll`, which also
 * completes a scene change, so a client that stops polling never switches sector.
 */
#include "zub/realtime/client.hpp"

namespace zub::realtime {

// Members initialise in declaration order, so `settings_` and `provider_` must be declared before
// `world_`, which reads both.
RealtimeClient::RealtimeClient(ClientSettings settings, TokenProvider provider)
    : settings_(std::move(settings)),
      provider_(std::move(provider)),
      world_(spawn_realtime_client(ConnectionSettings{settings_.address, settings_.environment,
                                                      world_scope_name(settings_.world), std::nullopt, false, {}, {}},
                                   provider_)) {
  world_buffer_.reserve(256);
  sector_buffer_.reserve(256);
}

bool RealtimeClient::move_to_scene(std::string_view scene_path) {
  std::string scope = sector_scope_name(settings_.world, scene_path);
  if (active_ && active_->scope == scope) return false;
  RealtimeConnection conn = spawn_realtime_client(
      ConnectionSettings{settings_.address, settings_.environment, scope, settings_.party, true, {}, {}}, provider_);
  // Replaces a move still under way; the active sector keeps running until `poll` sees the new
  // one's Ready.
  pending_.reset();
  pending_.emplace(Sector{std::move(scope), std::move(conn), false});
  return true;
}

std::vector<PolledEvent> RealtimeClient::poll() {
  // At most one channel's worth from each connection: under a flood the thread refills
  // the channel as fast as it is drained, and a frame must not wait for that.
  std::vector<PolledEvent> out;
  auto take = [&out](RealtimeConnection& c, Source source, auto&& seen) {
    for (std::size_t n = 0; n < kEventCapacity; ++n) {
      auto e = c.try_event();
      if (!e) return;
      // Must look before the move on the next line empties the event.
      seen(*e);
      out.push_back({source, std::move(*e)});
    }
  };
  auto nothing = [](const RealtimeEvent&) {};
  take(world_, Source::World, nothing);
  if (active_) take(active_->connection, Source::Sector, nothing);
  if (pending_) {
    take(pending_->connection, Source::Sector, [this](const RealtimeEvent& e) {
      if (const ServerRecord* r = e.record(); r && std::holds_alternative<Ready>(*r)) pending_->ready = true;
    });
    if (pending_->ready) {
      // Events still queued on the old sector are dropped with it.
      active_.reset();
      active_ = std::move(pending_);
      // A moved-from optional still holds a value, so it must be emptied or the next poll would
      // use a hollow connection.
      pending_.reset();
    }
  }
  return out;
}

void RealtimeClient::flush() {
  if (!world_buffer_.empty()) {
    world_.send_batch(std::move(world_buffer_));
    world_buffer_ = Bytes();
    world_buffer_.reserve(256);
  }
  if (!sector_buffer_.empty()) {
    if (active_) {
      active_->connection.send_batch(std::move(sector_buffer_));
      sector_buffer_ = Bytes();
      sector_buffer_.reserve(256);
    } else {
      // With no active sector these bytes are discarded, not kept for a later one.
      sector_buffer_.clear();
    }
  }
}

std::uint16_t RealtimeClient::encode_named_message(Buffer buffer, std::string_view key, std::uint8_t flags,
                                                   const TransformUpdate& t) {
  std::uint16_t id = next_request_;
  // Ids wrap from 65535 to 1, skipping 0.
  next_request_ = next_request_ == 65535 ? 1 : std::uint16_t(next_request_ + 1);
  write_spawn_request(buffer_mut(buffer), id, flags, key, t);
  return id;
}

void RealtimeClient::queue_state_update(Buffer buffer, std::uint32_t object_id, const TransformUpdate& t) {
  write_state_update(buffer_mut(buffer), object_id, t);
}

void RealtimeClient::queue_position_report(float x, float y, float z, float w) {
  write_position_report(sector_buffer_, x, y, z, w);
}

}  // namespace zub::realtime
