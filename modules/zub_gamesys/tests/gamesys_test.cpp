/*
 * Tests how the gamesys module registers itself and how its per-frame systems behave. Some tests
 * call a system directly on a bare world to check single values, including worlds that lack the
 * resource it works on. Others run whole frames of an app with the scene and gamesys modules,
 * because clearing, expiry and pausing depend on the stage a system runs in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/scene/module.hpp"

namespace zub::gamesys {
namespace {

// The scene module has to go in first; RequiresScene shows that adding gamesys without it throws.
core::App gamesys_app() {
  core::App app;
  core::add_module(app, scene::scene_module());
  core::add_module(app, gamesys_module());
  return app;
}

// Lists the systems in the order they are scheduled and marks those that also run while paused.
// One comparison thus checks names, order and pausing.
std::vector<std::string> stage_names(const core::App& app, core::StageId stage) {
  std::vector<std::string> out;
  for (const auto& [id, systems] : app.schedule)
    if (id == stage)
      for (const auto& s : systems) out.push_back(s.name + (s.pausable ? "" : " (always)"));
  return out;
}

TEST(GamesysModule, RegistersItsSystemsAndResources) {
  core::App app = gamesys_app();
  EXPECT_EQ(app.module_names, (std::vector<std::string>{"scene", "gamesys"}));
  // No name carries the "(always)" mark, so both systems rest while the app is paused. The frame
  // tests below depend on that.
  EXPECT_EQ(stage_names(app, core::Stage::First),
            (std::vector<std::string>{"clear_scene_events", "debug_draw_expire"}));
  EXPECT_EQ(stage_names(app, core::Stage::Update), (std::vector<std::string>{"animation_clocks"}));
  EXPECT_EQ(stage_names(app, core::Stage::Last), (std::vector<std::string>{"scene_requests"}));
  const ecs::World& w = app.world;
  EXPECT_TRUE(w.has_resource<SoundCommands>());
  EXPECT_TRUE(w.has_resource<PlayingSounds>());
  EXPECT_TRUE(w.has_resource<DiagramEvents>());
  EXPECT_TRUE(w.has_resource<ScriptCalls>());
  EXPECT_TRUE(w.has_resource<SceneRequests>());
  EXPECT_TRUE(w.has_resource<SceneEvents>());
  EXPECT_TRUE(w.has_resource<DebugLines>());
  EXPECT_TRUE(w.has_resource<InterfaceOverrides>());
  EXPECT_TRUE(w.has_resource<CinematicControl>());
  EXPECT_TRUE(w.has_resource<CinematicOverlay>());
  // This one is missing on purpose: run_scene_loading creates it when the first request is
  // handled.
  EXPECT_FALSE(w.has_resource<LoadedScenes>());
  auto control = w.resource<CinematicControl>();
  EXPECT_FALSE(control->current);
  EXPECT_EQ(control->shot, 0u);
  EXPECT_FALSE(control->available);
}

TEST(GamesysModule, RequiresScene) {
  core::App app;
  EXPECT_THROW(core::add_module(app, gamesys_module()), ecs::FatalError);
}

TEST(GamesysModule, BuildResetsResourcesAlreadyThere) {
  core::App app;
  // Old contents are planted first, so the test can tell a reset from a build that keeps what it
  // finds.
  app.world.insert_resource(DebugLines{{DebugLine{{}, {}, {}, 5.0}}});
  CinematicOverlay overlay;
  overlay.caption = "old";
  overlay.fade = 1;
  app.world.insert_resource(overlay);
  // Calls the build step directly, so this app needs no scene module.
  gamesys_module_build(app);
  EXPECT_TRUE(app.world.resource<DebugLines>()->lines.empty());
  EXPECT_EQ(app.world.resource<CinematicOverlay>()->caption, "");
  EXPECT_EQ(app.world.resource<CinematicOverlay>()->fade, 0.0f);
}

TEST(GamesysSystems, DebugLinesExpire) {
  struct Row {
    double until;
    double now;
    bool kept;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A line is still kept at the very moment it expires and goes only once time has passed it. A
  // NaN expiry never compares as still valid, so that line is dropped at once.
  const Row rows[] = {{1.0, 0.5, true}, {1.0, 1.0, true}, {1.0, 1.5, false}, {nan, 0.0, false}};
  for (const Row& r : rows) {
    ecs::World w;
    w.insert_resource(core::Time{});
    w.resource_mut<core::Time>()->elapsed = r.now;
    w.insert_resource(DebugLines{{DebugLine{{}, {}, {}, r.until}}});
    debug_draw_expire(w);
    EXPECT_EQ(w.resource<DebugLines>()->lines.size(), r.kept ? 1u : 0u) << r.until << " at " << r.now;
  }
  ecs::World without;
  without.insert_resource(core::Time{});
  debug_draw_expire(without);  // no DebugLines: nothing to do
}

TEST(GamesysSystems, LineDrawnThisFrameGoesWhenTimeAdvances) {
  core::App app = gamesys_app();
  core::run_frame(app, 0.1f);
  // Expiry equal to the current time is how a line for a single frame is expressed: it lasts until
  // elapsed moves on.
  double now = app.world.resource<core::Time>()->elapsed;
  app.world.resource_mut<DebugLines>()->lines.push_back(DebugLine{{}, {1, 0, 0}, {1, 1, 1, 1}, now});
  app.world.resource_mut<DebugLines>()->lines.push_back(DebugLine{{}, {2, 0, 0}, {1, 1, 1, 1}, now + 10});

  app.paused = true;  // paused: no expiry
  core::run_frame(app, 0.1f);
  EXPECT_EQ(app.world.resource<DebugLines>()->lines.size(), 2u);

  app.paused = false;
  // Here the system does run, unlike in the paused frame, but elapsed doesn't change, so the line
  // is still exactly at its limit.
  app.world.resource_mut<core::Time>()->time_scale = 0;  // time stands still: the line stays
  core::run_frame(app, 0.1f);
  EXPECT_EQ(app.world.resource<DebugLines>()->lines.size(), 2u);

  app.world.resource_mut<core::Time>()->time_scale = 1;
  // Elapsed now passes the first line's limit, while the second has 10 seconds left.
  core::run_frame(app, 0.1f);
  auto lines = app.world.resource<DebugLines>();
  // ASSERT stops the test here on a wrong count, since the next line reads the first element.
  ASSERT_EQ(lines->lines.size(), 1u);
  EXPECT_EQ(lines->lines[0].to.x, 2.0f);  // the survivor keeps its place
}

TEST(GamesysSystems, AnimationClocks) {
  struct Row {
    std::optional<double> time;
    float speed;
    bool enabled;
    std::optional<double> expected;
  };
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  // The delta is a float, so the expected value widens 0.1f to double as well; a plain 0.1 would
  // differ by more than the comparison allows. Negative and NaN speeds leave the time as it is, a
  // disabled model stands still, and a model without a time doesn't gain one.
  const Row rows[] = {
      {2.0, 1.5f, true, 2.0 + 1.5 * double(0.1f)},
      {2.0, -1.0f, true, 2.0},
      {2.0, nanf, true, 2.0},
      {2.0, 1.5f, false, 2.0},
      {std::nullopt, 1.5f, true, std::nullopt},
  };
  // The rows once, and over and over in a storage large enough to be walked in parts:
  // every model of every part advanced, and each by its own fields.
  for (std::size_t count : {std::size(rows), std::size_t{70001}}) {
    SCOPED_TRACE(count);
    ecs::World w;
    w.insert_resource(core::Time{});
    w.resource_mut<core::Time>()->delta = 0.1f;
    animation_clocks(w);  // no Model storage yet
    std::vector<ecs::Entity> entities;
    for (std::size_t i = 0; i < count; ++i) {
      const Row& r = rows[i % std::size(rows)];
      Model m;
      // Adding the index gives each model with a time its own value, so a result written to the
      // wrong entity shows up. Entity 5 uses row 0 again: it starts at 7.0 and must end near 7.15.
      m.animation_time = r.time ? std::optional<double>(*r.time + double(i)) : std::nullopt;
      m.animation_speed = r.speed;
      m.animation_enabled = r.enabled;
      ecs::Entity e = w.spawn();
      w.insert(e, m);
      entities.push_back(e);
    }
    animation_clocks(w);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const Row& r = rows[i % std::size(rows)];
      auto m = w.get<Model>(entities[i]);
      // ASSERT ends the test at the first wrong model, which spares the output tens of thousands
      // of repeats.
      ASSERT_EQ(m->animation_time.has_value(), r.expected.has_value()) << i;
      if (r.expected) {
        ASSERT_DOUBLE_EQ(*m->animation_time, *r.expected + double(i)) << i;
      }
    }
  }
}

TEST(GamesysSystems, SceneEventsClearedAtTheStartOfTheNextFrame) {
  core::App app = gamesys_app();
  std::vector<std::size_t> seen_in_update;
  // Runs between the clearing in First and the producer in Last, so it records what an Update
  // system gets to see.
  core::add_system(app, core::Stage::Update, "watch",
                   [&](ecs::World& w) { seen_in_update.push_back(w.resource<SceneEvents>()->events.size()); }, true);
  core::add_system(app, core::Stage::Last, "produce", [](ecs::World& w) {
    w.resource_mut<SceneEvents>()->events.push_back(SceneEvent::unloaded("a.zscene"));
  }, true);
  core::run_frame(app, 0.016f);
  EXPECT_EQ(app.world.resource<SceneEvents>()->events.size(), 1u);  // visible between frames
  core::run_frame(app, 0.016f);
  // The event from the first frame was already cleared when the second frame reached Update, so
  // both counts are 0. Code that wants these events has to read them after Last and before the
  // next First.
  EXPECT_EQ(seen_in_update, (std::vector<std::size_t>{0, 0}));

  app.paused = true;  // paused: events stay
  core::run_frame(app, 0.016f);
  // Still exactly one: neither the clearing nor the producer ran. Had only the producer run, there
  // would be two.
  EXPECT_EQ(app.world.resource<SceneEvents>()->events.size(), 1u);

  ecs::World empty;
  clear_scene_events(empty);  // no SceneEvents: nothing to do
}

TEST(GamesysSystems, SceneRequestsRunInLast) {
  core::App app = gamesys_app();
  core::run_frame(app, 0.016f);
  // run_scene_loading returns before it takes its snapshot of the world, so the resource isn't
  // created by idle frames.
  EXPECT_FALSE(app.world.has_resource<LoadedScenes>());  // an empty queue touches nothing
}

TEST(InterfaceOverrides, OnePairPerPropertyNewestLast) {
  InterfaceOverrides o;
  o.set_property("title", "text", "A");
  o.set_property("title", "color", "#fff");
  o.set_property("title", "text", "B");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Setting "text" again drops the old pair and adds the new one at the end, which moves it behind
  // "color".
  EXPECT_EQ(o.properties["title"], (Pairs{{"color", "#fff"}, {"text", "B"}}));
  o.set_property("title", "Text", "C");  // exact comparison
  // "Text" and "text" are separate properties here, unlike feature names, so a third pair is
  // added.
  EXPECT_EQ(o.properties["title"].size(), 3u);
}

}  // namespace
}  // namespace zub::gamesys
