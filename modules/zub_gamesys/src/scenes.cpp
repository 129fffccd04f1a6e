// The scene request queue, applied once per frame by the `scene_requests` system.

#include <algorithm>
#include <utility>

#include "zub/core/log.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::gamesys {

namespace {

// The base entry for a world whose scene was not loaded through the queue (the
// editor's play mode): every root's subtree, in root order.
LoadedScene scene_from_world(ecs::World& world) {
  // path stays empty, which marks an entry that came from no file: switch_scene despawns its
  // entities but reports no unloaded event for it.
  LoadedScene base;
  scene::collect_subtrees_into(world, scene::root_entities(world), base.entities);
  return base;
}

// Empties the list but keeps the resource, so push_loaded can still fill it afterwards. The caller
// owns the returned entries and must despawn their entities.
std::vector<LoadedScene> take_loaded(ecs::World& world) {
  auto loaded = world.get_resource_mut<LoadedScenes>();
  return std::exchange(loaded->scenes, {});
}

// Compares text exactly, so both sides must have gone through normalize_scene_path. LoadedScenes
// must exist already; run_scene_loading sees to that before the first request.
bool is_loaded(ecs::World& world, const std::string& path) {
  auto loaded = world.get_resource<LoadedScenes>();
  return std::any_of(loaded->scenes.begin(), loaded->scenes.end(), [&](const LoadedScene& s) { return s.path == path; });
}

void push_loaded(ecs::World& world, LoadedScene scene) {
  auto loaded = world.get_resource_mut<LoadedScenes>();
  loaded->scenes.push_back(std::move(scene));
}

// Reads the scene and checks everything spawning needs, so that a bad file fails
// before anything is unloaded.
Result<StagedScene> read_checked(ecs::World& world, const std::string& path) {
  auto file = load_staged_scene(world, path);
  if (!file) return file;
  // A file that parses but has bad links is turned into an error here, so callers have one failure
  // to handle.
  if (auto links = check_scene_links(*file); !links) return std::unexpected(std::move(links.error()));
  return file;
}

void switch_scene(ecs::World& world, const std::string& path, std::vector<SceneEvent>& events) {
  // Reading comes before take_loaded: on failure the world and the list are untouched and the only
  // trace is a failed event.
  auto file = read_checked(world, path);
  if (!file) {
    events.push_back(SceneEvent::failed(path, file.error().chain()));
    return;
  }
  // From here the old scenes are given up. If place_scene then fails, the list stays empty and the
  // events read unloaded, then failed.
  std::vector<LoadedScene> old = take_loaded(world);
  for (const LoadedScene& scene : old) despawn_scene_entity(world, scene.entities);
  for (const LoadedScene& scene : old)
    if (!scene.path.empty()) events.push_back(SceneEvent::unloaded(scene.path));
  auto spawned = place_scene(world, std::move(*file));
  if (!spawned) {
    events.push_back(SceneEvent::failed(path, spawned.error().chain()));
    return;
  }
  push_loaded(world, LoadedScene{path, std::move(*spawned)});
  events.push_back(SceneEvent::loaded(path, false));
}

void add_scene(ecs::World& world, const std::string& path, std::vector<SceneEvent>& events) {
  // Also matches entry 0, so adding the base scene's own path does nothing. A repeated add gives
  // no event.
  if (is_loaded(world, path)) return;
  auto file = read_checked(world, path);
  if (!file) {
    events.push_back(SceneEvent::failed(path, file.error().chain()));
    return;
  }
  auto spawned = place_scene(world, std::move(*file));
  if (!spawned) {
    events.push_back(SceneEvent::failed(path, spawned.error().chain()));
    return;
  }
  push_loaded(world, LoadedScene{path, std::move(*spawned)});
  events.push_back(SceneEvent::loaded(path, true));
}

void unload_scene(ecs::World& world, const std::string& path, std::vector<SceneEvent>& events) {
  // The entry is moved out inside the block, so the resource handle is gone before despawning
  // changes the world.
  LoadedScene removed;
  {
    auto loaded = world.get_resource_mut<LoadedScenes>();
    auto& scenes = loaded->scenes;
    // Entry 0, the base scene, is only replaced by a switch.
    auto it = scenes.size() < 2 ? scenes.end()
                                : std::find_if(scenes.begin() + 1, scenes.end(),
                                               [&](const LoadedScene& s) { return s.path == path; });
    // Ends silently for an unknown path, and for one held only by the base scene. With entries {A,
    // B}, unloading A returns here while unloading B goes on.
    if (it == scenes.end()) return;
    removed = std::move(*it);
    scenes.erase(it);
  }
  despawn_scene_entity(world, removed.entities);
  events.push_back(SceneEvent::unloaded(path));
}

}  // namespace

// Without a SceneRequests resource the request is dropped without a word. Nothing is loaded here;
// run_scene_loading does the work later.
void queue_scene_request(ecs::World& world, SceneRequest request) {
  if (auto queue = world.get_resource_mut<SceneRequests>()) queue->requests.push_back(std::move(request));
}

void run_scene_loading(ecs::World& world) {
  std::vector<SceneRequest> requests;
  {
    auto queue = world.get_resource_mut<SceneRequests>();
    if (!queue || queue->requests.empty()) return;
    // The queue is swapped for an empty one, so a request queued while these are being applied
    // waits for the next call.
    requests = std::exchange(queue->requests, {});
  }
  // The snapshot has to come before the first request; taken later, it would count freshly placed
  // entities as part of the base scene.
  if (!world.has_resource<LoadedScenes>()) {
    LoadedScenes loaded;
    loaded.scenes.push_back(scene_from_world(world));
    world.insert_resource(std::move(loaded));
  }

  std::vector<SceneEvent> events;
  // Requests run in order and each sees the result of the one before: Add B followed by Unload B
  // ends with B gone and both events reported.
  for (const SceneRequest& request : requests) {
    std::string path = normalize_scene_path(request.path);
    switch (request.kind) {
      case SceneRequestKind::Switch: switch_scene(world, path, events); break;
      case SceneRequestKind::Add: add_scene(world, path, events); break;
      case SceneRequestKind::Unload: unload_scene(world, path, events); break;
    }
  }

  // Failures are logged before the events are handed over, because the insert below moves their
  // strings out.
  auto log = zub::log::get("zub_gamesys::scenes");
  for (const SceneEvent& e : events)
    if (e.kind == SceneEventKind::Failed) log->error("scene {}: {}", e.path, e.message);

  auto out = world.resource_mut<SceneEvents>();
  out->events.insert(out->events.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
}

// Replaces the whole list with this one entry and despawns nothing. The entry takes index 0, so it
// becomes the base scene that an unload request can't remove.
void register_loaded_scene(ecs::World& world, std::string_view path, std::vector<ecs::Entity> entities) {
  if (!world.has_resource<LoadedScenes>()) world.insert_resource(LoadedScenes{});
  auto loaded = world.get_resource_mut<LoadedScenes>();
  loaded->scenes.clear();
  loaded->scenes.push_back(LoadedScene{normalize_scene_path(path), std::move(entities)});
}

}  // namespace zub::gamesys
