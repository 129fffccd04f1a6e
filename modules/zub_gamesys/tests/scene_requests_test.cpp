/*
 * These tests queue scene requests in a world, run the loader once per simulated frame, and
 * compare the events, the list of loaded scenes and the surviving entities with what is expected.
 * Requests, events and loaded scenes are all resources of the world, so a request does nothing
 * until the loader runs. The first entry in the loaded list is the base scene: a switch replaces
 * the whole list, an add appends to it. A load that fails shows up as an event and leaves the
 * loaded scenes and their entities alone.
 */
#include <gtest/gtest.h>

#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::gamesys {
namespace {

using ecs::Entity;
using ecs::World;

// Starts with no entities and no LoadedScenes, so later entity counts come only from the scenes
// loaded and whatever a test spawns itself.
World project_world() {
  World w;
  w.insert_resource(resource::Resources{std::string(ZUB_TEST_DATA) + "/scenes/project", nullptr});
  w.insert_resource(SceneRequests{});
  w.insert_resource(SceneEvents{});
  return w;
}

// The path goes in as written; normalising is left to the code under test, which lets tests queue
// odd spellings.
void request(World& w, SceneRequestKind kind, std::string path) { queue_scene_request(w, {kind, std::move(path)}); }

// Taking the events out leaves an empty list behind, so each call returns only what its own frame
// produced. The world must hold SceneEvents, since the pointer is used unchecked.
std::vector<SceneEvent> run(World& w) {
  run_scene_loading(w);
  return std::exchange(w.resource_mut<SceneEvents>()->events, {});
}

// Call this only once LoadedScenes exists, which is after a scene was loaded or registered; the
// pointer is not checked. The order matters, as entry 0 is the base scene.
std::vector<std::string> loaded_paths(World& w) {
  std::vector<std::string> out;
  for (const LoadedScene& s : w.resource<LoadedScenes>()->scenes) out.push_back(s.path);
  return out;
}

// Surrounding whitespace goes, including the Unicode spaces U+00A0 and U+3000, and so does each
// leading `./`. Backslashes turn into slashes only after that, which is why `.\arena` keeps its
// prefix and ends as `./arena.zscene`. The extension is matched by exact case, so `arena.ZSCENE`
// gets a second one.
TEST(ScenePaths, NormaliseTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  arena  ", "arena.zscene"},
      {"\t\u00a0arena\u3000\n", "arena.zscene"},
      {"./arena", "arena.zscene"},
      {"././levels/cave.zscene", "levels/cave.zscene"},
      {"levels\\cave", "levels/cave.zscene"},
      {".\\arena", "./arena.zscene"},
      {"arena.ZSCENE", "arena.ZSCENE.zscene"},
      {"arena.zfab", "arena.zfab.zscene"},
      {"", ".zscene"},
      {"   ", ".zscene"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_scene_path(c.in), c.out) << c.in;
}

// Two dots count only as a whole path segment, so `a..b` and `..y` pass. In
// `levels/../../x.zscene` the first `..` cancels `levels` and the second climbs above the project.
// A drive prefix is refused even without a slash after it, as in `c:x.zscene`.
TEST(ScenePaths, OnlyPathsInsideTheProjectLoad) {
  for (const char* inside : {"arena.zscene", "levels/cave.zscene", "a..b.zscene", "x/..y/z.zscene"})
    EXPECT_TRUE(check_scene_path(inside)) << inside;
  for (const char* outside : {"../arena.zscene", "levels/../../x.zscene", "levels\\..\\..\\x.zscene", "/etc/x.zscene",
                              "\\\\server\\share.zscene", "C:/x.zscene", "c:x.zscene"})
    EXPECT_FALSE(check_scene_path(outside)) << outside;
}

// LoadedScenes is created on demand, so its absence shows that a run with nothing queued did no
// work.
TEST(SceneRequestsRun, EmptyQueueChangesNothing) {
  World w = project_world();
  run_scene_loading(w);
  EXPECT_FALSE(w.has_resource<LoadedScenes>());
  World bare;
  queue_scene_request(bare, {SceneRequestKind::Add, "arena"});  // no queue: dropped
  run_scene_loading(bare);
  EXPECT_FALSE(bare.has_resource<LoadedScenes>());
}

TEST(SceneRequestsRun, FirstAddKeepsTheWorldAsBaseThenSwitchUnloadsBoth) {
  World w = project_world();
  Entity root = scene::spawn_with_transform(w, "editor root", scene::Transform{});
  Entity child = scene::spawn_with_transform(w, "editor child", scene::Transform{});
  scene::set_parent(w, child, root, 0);
  Entity no_transform = w.spawn();

  request(w, SceneRequestKind::Add, "arena");
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::loaded("arena.zscene", true)}));
  // What the world held before the first add becomes entry 0 under an empty path, ahead of the
  // added scene.
  EXPECT_EQ(loaded_paths(w), (std::vector<std::string>{"", "arena.zscene"}));
  EXPECT_EQ(w.resource<LoadedScenes>()->scenes[0].entities, (std::vector<Entity>{root, child}));

  request(w, SceneRequestKind::Switch, "town");
  // The base entry has no path and is dropped without an unloaded event, although its entities are
  // despawned.
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::unloaded("arena.zscene"), SceneEvent::loaded("town.zscene", false)}));
  EXPECT_EQ(loaded_paths(w), (std::vector<std::string>{"town.zscene"}));
  EXPECT_FALSE(w.is_alive(root));
  EXPECT_FALSE(w.is_alive(child));
  EXPECT_TRUE(w.is_alive(no_transform));  // in no entry
  // One is the entity without a transform, the other comes from town.
  EXPECT_EQ(w.entity_count(), 2u);
}

// Requests of one frame take effect in the order they were queued: an add before a switch is
// loaded and then unloaded again, while an add after it joins the new base.
TEST(SceneRequestsRun, OrderWithinOneFrame) {
  World w = project_world();
  request(w, SceneRequestKind::Add, "arena");
  request(w, SceneRequestKind::Switch, "town");
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::loaded("arena.zscene", true),
                                             SceneEvent::unloaded("arena.zscene"),
                                             SceneEvent::loaded("town.zscene", false)}));

  request(w, SceneRequestKind::Switch, "levels/cave");
  request(w, SceneRequestKind::Add, "arena");
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::unloaded("town.zscene"),
                                             SceneEvent::loaded("levels/cave.zscene", false),
                                             SceneEvent::loaded("arena.zscene", true)}));
  EXPECT_EQ(loaded_paths(w), (std::vector<std::string>{"levels/cave.zscene", "arena.zscene"}));
}

TEST(SceneRequestsRun, SpellingsOfOnePathAndIgnoredRequests) {
  World w = project_world();
  request(w, SceneRequestKind::Switch, " ./levels\\cave ");
  request(w, SceneRequestKind::Add, "levels/cave.zscene");  // entry 0 already
  request(w, SceneRequestKind::Add, "arena");
  request(w, SceneRequestKind::Add, "./arena.zscene");      // added before
  request(w, SceneRequestKind::Unload, "levels/cave");      // the base scene
  request(w, SceneRequestKind::Unload, "town");             // not loaded
  // Six requests give two events: repeated adds and the unloads that don't apply are dropped
  // silently, not reported as failures.
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::loaded("levels/cave.zscene", false),
                                             SceneEvent::loaded("arena.zscene", true)}));

  request(w, SceneRequestKind::Unload, "arena");
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::unloaded("arena.zscene")}));
  request(w, SceneRequestKind::Unload, "levels/cave");  // only one scene left
  EXPECT_TRUE(run(w).empty());
  // The three left belong to levels/cave, so the ignored unload despawned nothing.
  EXPECT_EQ(w.entity_count(), 3u);

  request(w, SceneRequestKind::Add, "Levels/Cave");  // letter case names another scene
  std::vector<SceneEvent> events = run(w);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SceneEventKind::Failed);
}

TEST(SceneRequestsRun, SwitchToTheSameSceneSpawnsFreshEntities) {
  World w = project_world();
  request(w, SceneRequestKind::Switch, "arena");
  run(w);
  std::vector<Entity> before = w.resource<LoadedScenes>()->scenes[0].entities;
  // This entity is spawned after the scene list exists and has no scene entity above it, so the
  // switch spares it. The next one hangs under a scene entity and goes down with its parent.
  Entity script_root = scene::spawn_with_transform(w, "spawned by a script", scene::Transform{});
  Entity script_child = scene::spawn_with_transform(w, "child of a scene entity", scene::Transform{});
  scene::set_parent(w, script_child, before[1], 0);

  request(w, SceneRequestKind::Switch, "arena");
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::unloaded("arena.zscene"), SceneEvent::loaded("arena.zscene", false)}));
  std::vector<Entity> after = w.resource<LoadedScenes>()->scenes[0].entities;
  ASSERT_EQ(after.size(), 2u);
  for (Entity e : before) EXPECT_FALSE(w.is_alive(e));
  // A freed index may be taken again, but with another generation, so old handles never equal the
  // new ones.
  EXPECT_NE(after, before);
  EXPECT_TRUE(w.is_alive(script_root));
  EXPECT_FALSE(w.is_alive(script_child));
}

TEST(SceneRequestsRun, FailedSwitchKeepsTheCurrentScene) {
  struct Case {
    const char* path;
    const char* message;  // start of the Failed event's message
  };
  // Only the start of each message is compared, because the rest, such as the reason a file can't
  // be opened, may vary. The last three are refused for the path itself, and `C:\game\arena` is
  // reported in its normalised form.
  const Case cases[] = {
      {"missing", "loading scene `missing.zscene`: "},
      {"broken", "in broken.zscene: invalid scene file: EOF while parsing a list at line 2 column 0"},
      {"empty_object", "in empty_object.zscene: invalid scene file: missing field `version` at line 1"},
      {"future", "in future.zscene: scene file version 2 is newer than this Zub (1)"},
      {"twins", "duplicate entity id 1 in scene"},
      {"orphan", "entity 2 has unknown parent 9"},
      {"../project/arena", "loading scene `../project/arena.zscene`: `..` leads out of the project"},
      {"/etc/hosts", "loading scene `/etc/hosts.zscene`: an absolute path leads out of the project"},
      {"C:\\game\\arena", "loading scene `C:/game/arena.zscene`: a drive prefix leads out of the project"},
  };
  // Each case gets a fresh world with arena loaded, so one failure can't affect the next.
  for (const Case& c : cases) {
    World w = project_world();
    request(w, SceneRequestKind::Switch, "arena");
    run(w);
    std::vector<Entity> current = w.resource<LoadedScenes>()->scenes[0].entities;

    request(w, SceneRequestKind::Switch, c.path);
    std::vector<SceneEvent> events = run(w);
    ASSERT_EQ(events.size(), 1u) << c.path;
    EXPECT_EQ(events[0].kind, SceneEventKind::Failed);
    EXPECT_EQ(events[0].path, normalize_scene_path(c.path));
    EXPECT_TRUE(events[0].message.starts_with(c.message)) << c.path << "\n  got: " << events[0].message;
    EXPECT_EQ(loaded_paths(w), (std::vector<std::string>{"arena.zscene"})) << c.path;
    for (Entity e : current) EXPECT_TRUE(w.is_alive(e)) << c.path;
    // The world holds nothing but arena, so any entity left over from the failed load would raise
    // the count.
    EXPECT_EQ(w.entity_count(), current.size()) << c.path;  // nothing half-spawned

    request(w, SceneRequestKind::Add, c.path);  // an add fails the same way and changes nothing
    events = run(w);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SceneEventKind::Failed);
    EXPECT_EQ(w.entity_count(), current.size()) << c.path;
  }
}

TEST(SceneRequestsRun, WithoutResources) {
  World w;
  w.insert_resource(SceneRequests{});
  w.insert_resource(SceneEvents{});
  request(w, SceneRequestKind::Switch, "arena");
  // A missing Resources is reported as a failed load, still under the normalised path.
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::failed("arena.zscene", "no project resources")}));
}

TEST(SceneRequestsRun, FromAGamePack) {
  resource::GamePack pack;
  const std::string text = R"({"version": 1, "entities": [{"id": 1, "name": "Packed"}]})";
  // Pack keys are project-relative paths with the extension, the form a request has after
  // normalising.
  pack.files["levels/packed.zscene"] = resource::Bytes(text.begin(), text.end());
  World w;
  w.insert_resource(resource::resources_from_pack(std::move(pack)));
  w.insert_resource(SceneRequests{});
  w.insert_resource(SceneEvents{});
  request(w, SceneRequestKind::Switch, "levels/packed");
  request(w, SceneRequestKind::Add, "arena");  // on disk beside the tests, but not in the pack
  std::vector<SceneEvent> events = run(w);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], SceneEvent::loaded("levels/packed.zscene", false));
  // The failed add doesn't undo the switch that ran before it in the same frame.
  EXPECT_EQ(events[1].kind, SceneEventKind::Failed);
  EXPECT_EQ(events[1].message, "loading scene `arena.zscene`: reading arena.zscene: not in the game files");
}

TEST(SceneRequestsRun, RegisteredMainScene) {
  World w = project_world();
  auto file = load_scene_file(w, "arena.zscene");
  ASSERT_TRUE(file) << file.error().chain();
  auto spawned = spawn_scene(w, *file);
  ASSERT_TRUE(spawned);
  // Registering normalises the path and records the entities without raising an event. From then
  // on the scene is entry 0, and the switch below unloads it like one that was requested.
  register_loaded_scene(w, "./arena", *spawned);
  EXPECT_EQ(loaded_paths(w), (std::vector<std::string>{"arena.zscene"}));
  EXPECT_TRUE(w.resource<SceneEvents>()->events.empty());

  request(w, SceneRequestKind::Switch, "town");
  EXPECT_EQ(run(w), (std::vector<SceneEvent>{SceneEvent::unloaded("arena.zscene"), SceneEvent::loaded("town.zscene", false)}));
  for (Entity e : *spawned) EXPECT_FALSE(w.is_alive(e));
}

}  // namespace
}  // namespace zub::gamesys
