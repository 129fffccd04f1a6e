#pragma once
// The multiplayer runtime: MultiplayerState and its four systems. A run starts in
// the first unpaused frame, follows the scene's sector, announces local entities
// marked "realtime", mirrors other players' objects, and ends when the app pauses.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/realtime/client.hpp"
#include "zub/realtime/realtime_sync.hpp"
#include "zub/realtime/sync.hpp"

namespace zub::multiplayer {

using ecs::Entity;

// std::hash mixed with a key drawn from the system random source per map.
template <class K>
struct KeyedHash {
  std::uint64_t key = std::random_device{}() | (std::uint64_t(std::random_device{}()) << 32);
  std::size_t operator()(const K& k) const noexcept {
    std::uint64_t z = std::uint64_t(std::hash<K>{}(k)) ^ key;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::size_t(z ^ (z >> 31));
  }
};

enum class Phase : std::uint8_t { NotStarted, Off, Running };

struct TrackedEntry {
  realtime::SyncSendState sync;
  bool last_valid = false;
  Vec3 last_translation;
  double last_time = 0;
  // Kept while another client controls the entity.
  std::optional<gamesys::Script> kept_script;
  std::optional<gamesys::physics::BodyKind> saved_body_kind;
  realtime::RealtimeSync settings;
  std::string key;
  bool has_object_id = false;
  std::uint32_t object_id = 0;
  bool spawn_pending = false;
  std::uint16_t request_id = 0;
  bool remote_controlled = false;
};

struct RemoteObject {
  Entity entity;
  bool created_here = false;
  bool extrapolate = false;
  realtime::SyncReceiveState receive;
  std::uint32_t owner = 0;  // the client that owns it, so its copies go when it leaves
};

struct MultiplayerState {
  static constexpr std::string_view type_name = "zub_multiplayer::MultiplayerState";

  Phase phase = Phase::NotStarted;
  std::unique_ptr<realtime::RealtimeClient> client;  // while Running
  std::string scene_path;
  std::string status_text;
  bool joined = false;
  std::uint32_t own_client_id = 0;
  std::optional<std::chrono::steady_clock::time_point> clock_start;
  std::unordered_map<Entity, TrackedEntry, KeyedHash<Entity>> tracked;
  std::unordered_map<std::uint32_t, RemoteObject, KeyedHash<std::uint32_t>> remote;
  std::unordered_map<std::uint16_t, Entity, KeyedHash<std::uint16_t>> pending_spawns;
  double last_position_report = 0;
  bool sector_ready = false;
  bool ran_this_frame = false;
};

// "multiplayer: " + text under zub_multiplayer, and a Console line from "multiplayer".
void multiplayer_info(ecs::World& world, std::string_view text);
void multiplayer_warn(ecs::World& world, std::string_view text);

// Seconds since the run clock started (started now when unset).
double clock_time(MultiplayerState& state);

// What multiplayer_receive does with one record of the sector connection.
void apply_sector_record(ecs::World& world, MultiplayerState& state, const realtime::ServerRecord& record, double now);
void apply_sector_records(ecs::World& world, MultiplayerState& state, std::span<const realtime::ServerRecord> records,
                          double now);

void multiplayer_receive(ecs::World& world);
void multiplayer_send(ecs::World& world);
void multiplayer_scenes(ecs::World& world);
void multiplayer_stop(ecs::World& world);

// Inserts MultiplayerState and registers the four systems.
void build_multiplayer_module(core::App& app);
// "multiplayer", requiring "gamesys".
core::Module multiplayer_module();

}  // namespace zub::multiplayer
