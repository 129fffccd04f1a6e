#pragma once
// The scene request queue. Scripts queue switches, additions and unloads; the
// `scene_requests` system applies the whole queue once per frame (stage Last),
// keeps `LoadedScenes` up to date and reports what happened in `SceneEvents`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zub/ecs/world.hpp"

namespace zub::gamesys {

enum class SceneRequestKind : std::uint8_t { Switch = 0, Add = 1, Unload = 2 };

struct SceneRequest {
  SceneRequestKind kind = SceneRequestKind::Switch;
  std::string path;  // as the caller gave it; normalised when applied
};

// Resource: requests in arrival order.
struct SceneRequests {
  static constexpr std::string_view type_name = "zub_gamesys::scenes::SceneRequests";
  std::vector<SceneRequest> requests;
};

struct LoadedScene {
  std::string path;                 // normalised; empty for the base entry made from the world
  std::vector<ecs::Entity> entities;  // one per entity record, in record order
};

// Resource: entry 0 is the base scene (the one a Switch replaces), then added scenes in order.
struct LoadedScenes {
  static constexpr std::string_view type_name = "zub_gamesys::scenes::LoadedScenes";
  std::vector<LoadedScene> scenes;
};

enum class SceneEventKind : std::uint8_t { Loaded, Unloaded, Failed };

struct SceneEvent {
  SceneEventKind kind = SceneEventKind::Loaded;
  std::string path;
  bool additive = false;  // Loaded only: false for a Switch, true for an Add
  std::string message;    // Failed only: the error with its causes, joined by ": "

  static SceneEvent loaded(std::string path, bool additive) {
    return {SceneEventKind::Loaded, std::move(path), additive, {}};
  }
  static SceneEvent unloaded(std::string path) { return {SceneEventKind::Unloaded, std::move(path), false, {}}; }
  static SceneEvent failed(std::string path, std::string message) {
    return {SceneEventKind::Failed, std::move(path), false, std::move(message)};
  }
  friend bool operator==(const SceneEvent&, const SceneEvent&) = default;
};

// Resource: the events of the last `scene_requests` run, emptied at the start of each frame.
struct SceneEvents {
  static constexpr std::string_view type_name = "zub_gamesys::scenes::SceneEvents";
  std::vector<SceneEvent> events;
};

// Appends a request; dropped when the world has no `SceneRequests`.
void queue_scene_request(ecs::World& world, SceneRequest request);

// Body of the `scene_requests` system: applies and empties the queue.
void run_scene_loading(ecs::World& world);

// Records `entities` as the only loaded scene (the player's main scene). Creates
// `LoadedScenes` when absent; despawns nothing and produces no event.
void register_loaded_scene(ecs::World& world, std::string_view path, std::vector<ecs::Entity> entities);

}  // namespace zub::gamesys
