/*
 * Assembles the whole engine over small project folders and checks what add_engine_modules
 * produced: the module order, the systems in each stage, the resources and the physics settings.
 * The helpers read the finished app, so most tests compare plain lists of names. The lock file
 * decides whether the sky module is added, and it can come from the project folder or from a game
 * pack. The last test checks that decision alone, on lock file text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zub/collider/service.hpp"
#include "zub/collider/state.hpp"
#include "zub/engine/modules.hpp"
#include "zub/engine/torvel_lock.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/input/input.hpp"
#include "zub/localization/localization.hpp"
#include "zub/resource/resources.hpp"

namespace zub::engine {
namespace {

// The build must define ZUB_TEST_DATA as the path of the test data folder.
const std::filesystem::path kData = ZUB_TEST_DATA;

// The exact order is compared, so a new or moved module has to be entered here at the same
// position. Sky is left out because it depends on the lock file.
const std::vector<std::string> kModules21 = {
    "resource", "localization", "scene",  "input",     "gamesys",  "shader_grass", "shader_water",
    "script",   "xui",          "path",   "gamedata",  "diagram",  "rigg",         "collider",
    "physics",  "audio",        "particles", "fog",    "voxel",    "multiplayer",  "cinematics"};

// Uses the form without a resources argument, so the lock file is looked up in the folder itself.
core::App assembled(const std::filesystem::path& folder) {
  core::App app;
  add_engine_modules(app, folder, resource::ProjectConfig{});
  return app;
}

// Returns the systems in the order the schedule holds them, or an empty list when the app has no
// such stage.
std::vector<std::string> names_of(const core::App& app, core::StageId stage) {
  std::vector<std::string> out;
  for (const auto& [id, systems] : app.schedule)
    if (id == stage)
      for (const auto& s : systems) out.push_back(s.name);
  return out;
}

// Lists the systems that still run while the app is paused, stage by stage in schedule order.
std::vector<std::string> always_running(const core::App& app) {
  std::vector<std::string> out;
  for (const auto& [id, systems] : app.schedule)
    for (const auto& s : systems)
      if (!s.pausable) out.push_back(s.name);
  return out;
}

// Pins the full schedule of an app without sky. System order within a stage is part of the
// contract, since later systems work on what earlier ones wrote.
TEST(EngineModules, WithoutLockFile) {
  core::App app = assembled(kData / "plain");
  EXPECT_EQ(app.module_names, kModules21);

  // Five stages, no Startup.
  std::vector<core::StageId> stages;
  for (const auto& [id, systems] : app.schedule) stages.push_back(id);
  // The stages themselves must also be in running order, not merely present.
  EXPECT_EQ(stages, (std::vector<core::StageId>{core::Stage::First, core::Stage::PreUpdate, core::Stage::Update,
                                                 core::Stage::PostUpdate, core::Stage::Last}));

  struct Row {
    core::StageId stage;
    std::vector<std::string> systems;
  };
  const Row rows[] = {
      {core::Stage::First, {"clear_scene_events", "debug_draw_expire"}},
      {core::Stage::PreUpdate, {"shader_grass", "shader_water", "xui_instances", "multiplayer_receive",
                                "cinematics_restore"}},
      {core::Stage::Update, {"animation_clocks", "x_scripts", "follow_paths", "run_diagrams", "animate_rigs",
                             "collision_step", "voxel_world"}},
      {core::Stage::PostUpdate, {"propagate_transforms", "x_late_update", "xui_update", "deform_rigs", "particles",
                                 "particles_preview", "fog", "fog_preview", "multiplayer_send", "cinematics"}},
      {core::Stage::Last, {"input_end_frame", "scene_requests", "shader_grass_stop", "shader_water_stop",
                           "update_audio", "voxel_stop", "multiplayer_scenes", "multiplayer_stop",
                           "cinematics_stop"}},
  };
  for (const Row& r : rows) EXPECT_EQ(names_of(app, r.stage), r.systems) << core::stage_name(r.stage);

  // The stop systems must be on this list, because they do their clean-up during a paused frame. A
  // stop system made pausable would leave its effects standing.
  EXPECT_EQ(always_running(app),
            (std::vector<std::string>{"propagate_transforms", "deform_rigs", "particles_preview", "fog_preview",
                                      "input_end_frame", "shader_grass_stop", "shader_water_stop", "voxel_stop",
                                      "multiplayer_stop", "cinematics_stop"}));
}

// Sky is appended after the other modules, so its systems also close their stages.
TEST(EngineModules, EnabledSkyComesLast) {
  core::App app = assembled(kData / "sky_on");
  std::vector<std::string> expected = kModules21;
  expected.push_back("sky");
  EXPECT_EQ(app.module_names, expected);
  EXPECT_EQ(names_of(app, core::Stage::PostUpdate).back(), "sky_update");
  EXPECT_EQ(names_of(app, core::Stage::Last).back(), "sky_disable");
  auto always = always_running(app);
  EXPECT_NE(std::find(always.begin(), always.end(), "sky_disable"), always.end());

  // An entry that is switched off gives the same modules as no lock file at all.
  EXPECT_EQ(assembled(kData / "sky_off").module_names, kModules21);
}

TEST(EngineModules, ResourcesOfTheAssembledWorld) {
  core::App app = assembled(kData / "plain");
  const ecs::World& w = app.world;
  {
    // The inner block ends the access to the resource before the other checks begin.
    auto loc = w.resource<localization::Localization>();
    EXPECT_EQ(loc->language, "en-US");
    EXPECT_EQ(loc->fallback_language, "en-US");
    EXPECT_TRUE(loc->translations.empty());
  }
  EXPECT_EQ(w.resource<resource::Resources>()->root, kData / "plain");
  EXPECT_FALSE(w.resource<resource::Resources>()->holds_pack());
  EXPECT_TRUE(w.has_resource<input::Input>());
  EXPECT_TRUE(w.has_resource<gamesys::SceneRequests>());
  EXPECT_TRUE(w.has_resource<gamesys::SceneEvents>());
  EXPECT_TRUE(w.has_resource<gamesys::CinematicOverlay>());
  // Assembly loads no scene, so this resource must not exist yet.
  EXPECT_FALSE(w.has_resource<gamesys::LoadedScenes>());
}

TEST(EngineModules, AssembledAppRunsFrames) {
  core::App app = assembled(kData / "sky_on");
  for (int i = 0; i < 3; ++i) core::run_frame(app, 1.0f / 60);
  EXPECT_FALSE(app.paused);
  // Console errors would show a system that fails without stopping the frame. Three frames also
  // cover work that depends on an earlier frame.
  EXPECT_EQ(app.world.resource<core::Console>()->error_count, 0u);
}

TEST(EngineModules, PhysicsSectionReachesThePhysicsState) {
  resource::ProjectConfig config;
  config.physics.rate = 30;
  config.physics.gravity = {0, -20, 0};
  core::App app;
  add_engine_modules(app, kData / "plain", config);
  auto physics = app.world.resource<collider::Physics>();
  const collider::PhysicsState* state = physics->service->as_physics_state();
  // The service may be of a kind that has no such state, so the pointer is checked before use.
  ASSERT_NE(state, nullptr);
  // The rate is in steps per second, so 30 becomes a fixed step of 1/30 second.
  EXPECT_FLOAT_EQ(state->fixed_dt, 1.0f / 30);
  EXPECT_EQ(state->gravity(), (Vec3{0, -20, 0}));
}

// When resources are passed in, the lock file is read through them. The folder used here gives no
// sky in the first test, so sky can only come from the pack.
TEST(EngineModules, LockFileInsideTheGamePackDecides) {
  resource::GamePack pack;
  std::string lock = "[[torvel]]\nid = \"zub_sky\"\n";
  pack.files["torvels.lock"] = resource::Bytes(lock.begin(), lock.end());
  resource::Resources files = resource::resources_from_pack(std::move(pack));

  core::App app;
  // The folder has no lock file; the pack's copy counts.
  add_engine_modules(app, kData / "plain", resource::ProjectConfig{}, files);
  EXPECT_EQ(app.module_names.back(), "sky");
}

// Sky needs a "torvel" array holding a table whose id is exactly "zub_sky", case included. Only
// the boolean false disables an entry: "no" and 0 leave it enabled. One enabled entry is enough,
// even after a disabled one with the same id. Text that fails to parse gives false, although a
// good entry stands before the error.
TEST(TorvelLock, SkyDecision) {
  struct Row {
    const char* text;
    bool sky;
  };
  const Row rows[] = {
      {"", false},
      {"[[torvel]]\nid = \"zub_sky\"\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = true\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = false\n", false},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = \"no\"\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = 0\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = false\n[[torvel]]\nid = \"zub_sky\"\n", true},
      {"[[torvel]]\nid = \"Zub_Sky\"\n", false},
      {"[[torvel]]\nid = \"zub_sky_extra\"\n", false},
      {"[[torvel]]\nid = 5\n", false},
      {"[[torvel]]\nname = \"zub_sky\"\n", false},
      {"[torvel]\nid = \"zub_sky\"\n", false},  // a single table, not an array
      {"torvel = [\"zub_sky\", 3]\n", false},
      {"torvel = [\"zub_sky\", { id = \"zub_sky\" }]\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\n[[torvel]\n", false},  // not valid TOML
      {"[other]\nid = \"zub_sky\"\n", false},
  };
  for (const Row& r : rows) EXPECT_EQ(lock_enables_sky_torvel(r.text), r.sky) << r.text;

  // The bytes 0xff and 0xfe do not occur in UTF-8, which TOML requires, so the whole text is
  // rejected despite its good entry. Each hex escape ends at the backslash that follows it.
  std::string not_utf8 = "[[torvel]]\nid = \"zub_sky\"\nnote = \"\xff\xfe\"\n";
  EXPECT_FALSE(lock_enables_sky_torvel(not_utf8));
}

}  // namespace
}  // namespace zub::engine
