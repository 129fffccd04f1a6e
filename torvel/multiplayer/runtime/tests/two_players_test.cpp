// Two apps synchronise one entity through the loopback realtime service.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/multiplayer/multiplayer.hpp"
#include "zub/realtime/test_server.hpp"
#include "zub/resource/module.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"

using namespace zub;
using namespace zub::multiplayer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path make_project(const realtime::RealtimeTestServer& server, std::string_view name) {
  fs::path dir = fs::temp_directory_path() / fmt::format("zub_mp_{}_{}", name, ::getpid());
  fs::create_directories(dir);
  std::ofstream(dir / "torvels.lock") << "[[torvel]]\nid = \"zub.multiplayer\"\n";
  std::ofstream(dir / "torvels.settings.toml")
      << fmt::format("[\"zub.multiplayer\"]\nenvironment = \"test\"\nconnect_url = \"{}\"\n", server.connect_url());
  std::ofstream(dir / "zub.project") << "[project]\nmain_scene = \"levels/one.zscene\"\n";
  return dir;
}

struct Player {
  core::App app;
  Entity hero;
  explicit Player(const fs::path& project) {
    core::add_module(app, resource::resource_module(project));
    core::add_module(app, scene::scene_module());
    core::add_module(app, gamesys::gamesys_module());
    core::add_module(app, multiplayer_module());
    hero = scene::spawn_with_transform(app.world, "Hero", scene::Transform{});
    app.world.insert(hero, gamesys::scene_file::ExtraData{json::Object{{"realtime", json::Object{{"per_player", true}}}}});
  }
  void frame() { core::run_frame(app, 1.0f / 60.0f); }
  const MultiplayerState& state() { return *app.world.resource<MultiplayerState>(); }
  std::optional<Entity> copy() {
    for (Entity e : app.world.entities_with<scene::Name>())
      if (app.world.get<scene::Name>(e)->value.starts_with("Hero (player ")) return e;
    return std::nullopt;
  }
  std::size_t copies() {
    std::size_t n = 0;
    for (Entity e : app.world.entities_with<scene::Name>())
      n += app.world.get<scene::Name>(e)->value.starts_with("Hero (player ");
    return n;
  }
  bool console_has(std::string_view text) {
    for (auto& line : app.world.resource<core::Console>()->lines)
      if (line.text == text) return true;
    return false;
  }
};

// Runs frames of both players until `done` or the time runs out.
template <class Done>
bool frames_until(Player& a, Player& b, Done done, std::chrono::milliseconds limit = 8000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < until; ++i) {
    a.frame();
    b.frame();
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(TwoPlayers, MovementReachesTheOtherPlayerAndSurvivesAReconnect) {
  realtime::RealtimeTestServer server;
  fs::path project = make_project(server, "two");
  Player a(project), b(project);

  ASSERT_TRUE(frames_until(a, b, [&] { return a.copy() && b.copy(); }));
  EXPECT_EQ(a.state().status_text, "Connected");
  EXPECT_EQ(*a.state().client->active_scope(), "world/main/sector/levels/one");

  auto position_on_b = [&] { return b.app.world.get<scene::Transform>(*b.copy())->translation; };
  a.app.world.get_mut<scene::Transform>(a.hero)->translation = {4, 0, 0};
  ASSERT_TRUE(frames_until(a, b, [&] { return std::fabs(position_on_b().x - 4) < 1e-4; }));
  EXPECT_EQ(b.copies(), 1u);

  // The service cuts both: each reconnects, joins again and announces its hero anew.
  server.drop_all();
  ASSERT_TRUE(frames_until(a, b, [&] { return b.state().status_text == "Reconnecting…"; }));
  ASSERT_TRUE(frames_until(a, b, [&] { return b.state().status_text == "Connected" && b.copy(); }));
  EXPECT_EQ(b.copies(), 1u);
  a.app.world.get_mut<scene::Transform>(a.hero)->translation = {-2, 1, 0};
  ASSERT_TRUE(frames_until(a, b, [&] { return b.copy() && std::fabs(position_on_b().x + 2) < 1e-4; }));

  // A switch to a scene of the same sector keeps the connection and keeps sending.
  bool switch_now = true;
  core::add_system(a.app, core::Stage::Update, "switch_scene", [&](ecs::World& w) {
    if (!std::exchange(switch_now, false)) return;
    w.resource_mut<gamesys::SceneEvents>()->events.push_back(gamesys::SceneEvent::loaded("./levels/one.zscene", false));
  }, true);
  a.frame();
  EXPECT_TRUE(a.console_has("moving to ./levels/one.zscene"));
  EXPECT_TRUE(a.state().sector_ready);
  ASSERT_TRUE(frames_until(a, b, [&] {
    auto it = a.state().tracked.find(a.hero);
    return it != a.state().tracked.end() && it->second.has_object_id;
  }));

  // Play stops on A: its run ends, and B drops A's hero.
  a.app.paused = true;
  a.frame();
  EXPECT_TRUE(a.console_has("disconnected (play stopped)"));
  EXPECT_EQ(a.state().phase, Phase::NotStarted);
  ASSERT_TRUE(frames_until(a, b, [&] { return !b.copy(); }));
  fs::remove_all(project);
}

TEST(TwoPlayers, MissingEnvironmentTurnsTheRunOff) {
  realtime::RealtimeTestServer server;
  fs::path project = make_project(server, "off");
  std::ofstream(project / "torvels.settings.toml") << "";
  Player a(project);
  a.frame();
  EXPECT_EQ(a.state().phase, Phase::Off);
  EXPECT_EQ(a.state().status_text, "Off: set the environment id in Project → Multiplayer");
  a.app.paused = true;
  a.frame();
  EXPECT_EQ(a.state().phase, Phase::NotStarted);
  EXPECT_FALSE(a.console_has("disconnected (play stopped)"));
  fs::remove_all(project);
}

}  // namespace
