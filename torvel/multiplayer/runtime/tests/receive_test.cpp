#include <gtest/gtest.h>

#include <limits>

#include "zub/gamesys/scene_file.hpp"

#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/multiplayer/multiplayer.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"

using namespace zub;
using namespace zub::multiplayer;
using gamesys::Script;
using gamesys::physics::BodyKind;
using gamesys::physics::RigidBody;
namespace rt = zub::realtime;

namespace {

// A joined client (id 1) tracking its own Hero and Door, without a connection.
struct Fixture : ::testing::Test {
  core::App app;
  MultiplayerState st;
  Entity hero, door;

  void SetUp() override {
    core::add_module(app, scene::scene_module());
    core::add_module(app, gamesys::gamesys_module());
    hero = track("Hero", "player:Hero");
    door = track("Door", "scene:Door");
    st.joined = true;
    st.own_client_id = 1;
  }
  Entity track(std::string_view name, std::string key) {
    Entity e = scene::spawn_with_transform(app.world, name, scene::Transform{});
    app.world.insert(e, Script{"door.zx", {}});
    app.world.insert(e, RigidBody{});
    app.world.insert(e, gamesys::scene_file::ExtraData{json::Object{{"realtime", json::Object{}}}});
    TrackedEntry t;
    t.key = std::move(key);
    t.has_object_id = true;
    t.object_id = 1000 + e.index;
    st.tracked.emplace(e, std::move(t));
    return e;
  }
  void apply(rt::ServerRecord r) { apply_sector_record(app.world, st, r, 1.0); }
  rt::TransformUpdate at(float x) {
    rt::TransformUpdate t;
    t.position = Vec3{x, 0, 0};
    return t;
  }
  std::vector<Entity> named(std::string_view name) {
    std::vector<Entity> out;
    for (Entity e : app.world.entities_with<scene::Name>())
      if (app.world.get<scene::Name>(e)->value == name) out.push_back(e);
    return out;
  }
};

TEST_F(Fixture, AnotherPlayersObjectIsACopyThatGoesWhenThePlayerLeaves) {
  apply(rt::ObjectSpawned{50, 7, 0, "player:Hero", at(3)});
  apply(rt::ObjectSpawned{50, 7, 0, "player:Hero", at(3)});  // a repeat changes nothing
  auto copies = named("Hero (player 7)");
  ASSERT_EQ(copies.size(), 1u);
  Entity copy = copies[0];
  EXPECT_FALSE(app.world.get<Script>(copy));
  EXPECT_EQ(app.world.get<RigidBody>(copy)->kind, BodyKind::Kinematic);
  EXPECT_FALSE(app.world.get<gamesys::scene_file::ExtraData>(copy)->values.contains("realtime"));
  ASSERT_EQ(st.remote.size(), 1u);
  EXPECT_TRUE(st.remote.at(50).created_here);

  apply(rt::Presence{rt::PresenceEvent::Left, 7, ""});
  EXPECT_FALSE(app.world.is_alive(copy));
  EXPECT_TRUE(st.remote.empty());
  EXPECT_EQ(app.world.resource<core::Console>()->lines.back().text, "player 7 left");
}

TEST_F(Fixture, MissingTemplateIsNamedInTheWarning) {
  apply(rt::ObjectSpawned{51, 7, 0, "player:Ghost", {}});
  EXPECT_EQ(app.world.resource<core::Console>()->lines.back().text,
            "another player has `Ghost`, but this scene has no object with that name");
}

TEST_F(Fixture, TakenOverSceneObjectComesBackOnRemovalAndOnReconnect) {
  using Release = std::function<void(Fixture&)>;
  const std::pair<std::string_view, Release> rows[] = {
      {"removed", [](Fixture& f) { f.apply(rt::ObjectRemoved{60}); }},
      {"welcome", [](Fixture& f) { f.apply(rt::Welcome{1, "world/main/sector/a", 1, 0, 0, 0, 0, std::nullopt, 0}); }},
      {"left", [](Fixture& f) { f.apply(rt::Presence{rt::PresenceEvent::Left, 9, ""}); }},
  };
  for (const auto& [name, release] : rows) {
    SCOPED_TRACE(name);
    TrackedEntry& t = st.tracked.at(door);
    t.has_object_id = false;  // free for another player's object of the same key
    apply(rt::ObjectSpawned{60, 9, 4, "scene:Door", at(5)});
    ASSERT_TRUE(t.remote_controlled);
    EXPECT_FALSE(app.world.get<Script>(door));
    EXPECT_EQ(app.world.get<RigidBody>(door)->kind, BodyKind::Kinematic);

    release(*this);
    EXPECT_FALSE(t.remote_controlled);
    EXPECT_FALSE(t.has_object_id);
    EXPECT_TRUE(app.world.get<Script>(door));
    EXPECT_EQ(app.world.get<RigidBody>(door)->kind, BodyKind::Dynamic);
    EXPECT_TRUE(st.remote.empty());
  }
}

TEST_F(Fixture, SpawnAcceptedBindsThePendingEntity) {
  TrackedEntry& t = st.tracked.at(hero);
  t.has_object_id = false;
  t.spawn_pending = true;
  st.pending_spawns[3] = hero;
  apply(rt::SpawnAccepted{3, 77});
  EXPECT_FALSE(t.spawn_pending);
  EXPECT_TRUE(t.has_object_id);
  EXPECT_EQ(t.object_id, 77u);
  apply(rt::ObjectSpawned{77, 1, 0, "player:Hero", {}});  // our own object comes back: no copy
  EXPECT_TRUE(named("Hero (player 1)").empty());
}

TEST_F(Fixture, ARemotePoseThatCannotBeShownKeepsTheLastGoodOne) {
  apply(rt::ObjectSpawned{52, 7, 0, "player:Hero", at(3)});
  rt::TransformUpdate broken;
  broken.position = Vec3{std::numeric_limits<float>::quiet_NaN(), 0, 0};
  broken.scale = Vec3{1e38f, 1e38f, 1e38f};
  apply(rt::ObjectState{52, broken});
  const rt::SyncReceiveState& r = st.remote.at(52).receive;
  EXPECT_EQ(r.position, (Vec3{3, 0, 0}));
  EXPECT_FALSE(r.scale);
  EXPECT_EQ(r.history.back().position, (Vec3{3, 0, 0}));
}

// A scene with root order: A, Hero (with a part), B (with a Wing).
gamesys::SceneFile copy_scene() {
  gamesys::SceneFile f;
  auto add = [&](std::string name, std::optional<std::uint32_t> parent) {
    gamesys::EntityData d;
    d.id = std::uint32_t(f.entities.size());
    d.name = std::move(name);
    d.parent = parent;
    f.entities.push_back(std::move(d));
  };
  add("A", std::nullopt);
  add("Hero", std::nullopt);
  add("Part", 1);
  add("B", std::nullopt);
  add("Wing", 3);
  return f;
}

std::vector<std::string> names_of(ecs::World& w, const std::vector<Entity>& list) {
  std::vector<std::string> out;
  for (Entity e : list) out.push_back(w.get<scene::Name>(e)->value);
  return out;
}

TEST(Copies, OneBatchPlacesCopiesAsCopyingOneByOneWould) {
  auto world_with_scene = [](core::App& app) {
    core::add_module(app, scene::scene_module());
    core::add_module(app, gamesys::gamesys_module());
    ASSERT_TRUE(gamesys::spawn_scene(app.world, copy_scene()));
  };
  core::App batch_app, reference_app;
  world_with_scene(batch_app);
  world_with_scene(reference_app);

  MultiplayerState st;
  st.joined = true;
  st.own_client_id = 1;
  rt::TransformUpdate moved;
  moved.position = Vec3{1, 0, 0};
  const std::vector<rt::ServerRecord> frame = {
      rt::ObjectSpawned{100, 7, 0, "player:Hero", {}}, rt::ObjectSpawned{101, 8, 0, "player:Hero", {}},
      rt::ObjectSpawned{102, 11, 0, "player:Wing", {}}, rt::ObjectRemoved{101},
      rt::ObjectSpawned{103, 9, 0, "player:Hero", {}}, rt::ObjectSpawned{104, 12, 0, "player:Wing", {}},
      rt::ObjectState{103, moved},
  };
  apply_sector_records(batch_app.world, st, frame, 1.0);

  // The same copies one by one, as the entity copy places them.
  ecs::World& ref = reference_app.world;
  for (auto [name, owner] : {std::pair{"Hero", 7}, {"Wing", 11}, {"Hero", 9}, {"Wing", 12}}) {
    auto copy = gamesys::duplicate_entity(ref, *scene::find_entity_by_name(ref, name));
    ASSERT_TRUE(copy);
    ref.get_mut<scene::Name>(*copy)->value = fmt::format("{} (player {})", name, owner);
  }

  ecs::World& w = batch_app.world;
  EXPECT_EQ(names_of(w, scene::root_entities(w)), names_of(ref, scene::root_entities(ref)));
  Entity b = *scene::find_entity_by_name(w, "B");
  Entity ref_b = *scene::find_entity_by_name(ref, "B");
  EXPECT_EQ(names_of(w, scene::children_of(w, b)), names_of(ref, scene::children_of(ref, ref_b)));
  EXPECT_FALSE(scene::find_entity_by_name(w, "Hero (player 8)"));  // removed before it was made
  EXPECT_FALSE(st.remote.contains(101));
  ASSERT_EQ(st.remote.size(), 4u);
  Entity hero9 = st.remote.at(103).entity;
  EXPECT_EQ(w.get<scene::Name>(hero9)->value, "Hero (player 9)");
  EXPECT_EQ(names_of(w, scene::children_of(w, hero9)), std::vector<std::string>{"Part"});
  EXPECT_EQ(st.remote.at(103).receive.history.size(), 2u);  // the state reached the copy made later
}

}  // namespace
