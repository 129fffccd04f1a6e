#include "zub/realtime/client.hpp"

namespace zub::realtime {

RealtimeClient::RealtimeClient(ClientSettings settings, TokenProvider provider)
    : settings_(std::move(settings)),
      provider_(std::move(provider)),
      world_(spawn_realtime_client(ConnectionSettings{settings_.address, settings_.environment,
                                                      world_scope_name(settings_.world), std::nullopt, false},
                                   provider_)) {
  world_buffer_.reserve(256);
  sector_buffer_.reserve(256);
}

bool RealtimeClient::move_to_scene(std::string_view scene_path) {
  std::string scope = sector_scope_name(settings_.world, scene_path);
  if (active_ && active_->scope == scope) return false;
  RealtimeConnection conn = spawn_realtime_client(
      ConnectionSettings{settings_.address, settings_.environment, scope, settings_.party, true}, provider_);
  pending_.reset();
  pending_.emplace(Sector{std::move(scope), std::move(conn), false});
  return true;
}

std::vector<PolledEvent> RealtimeClient::poll() {
  std::vector<PolledEvent> out;
  while (auto e = world_.try_event()) out.push_back({Source::World, std::move(*e)});
  if (active_)
    while (auto e = active_->connection.try_event()) out.push_back({Source::Sector, std::move(*e)});
  if (pending_) {
    while (auto e = pending_->connection.try_event()) {
      if (const ServerRecord* r = e->record(); r && std::holds_alternative<Ready>(*r)) pending_->ready = true;
      out.push_back({Source::Sector, std::move(*e)});
    }
    if (pending_->ready) {
      active_.reset();
      active_ = std::move(pending_);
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
      sector_buffer_.clear();
    }
  }
}

std::uint16_t RealtimeClient::encode_named_message(Buffer buffer, std::string_view key, std::uint8_t flags,
                                                   const TransformUpdate& t) {
  std::uint16_t id = next_request_;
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
