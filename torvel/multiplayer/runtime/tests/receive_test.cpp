#include <gtest/gtest.h>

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

}  // namespace
