// Play mode: the world runs, and stop brings back the scene as it was.

#include "editor_fixture.hpp"
#include "zub/diagram/runtime.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, PlayThenStopRestoresSceneAndSelection) {
  open("basic");
  s().selected = *scene::find_entity_by_name(w(), "Hat");
  SceneFile before = capture_editor_scene(w());
  // Remembered and compared later, so the test does not depend on whether the scene counts as
  // changed after opening.
  bool dirty_before = s().scene_is_dirty();

  start_play(s(), ui_);
  EXPECT_TRUE(s().playing && s().game_camera);
  EXPECT_FALSE(s().app.paused);
  EXPECT_EQ(s().log_console().lines.back().text, "▶ play");
  // Play changes the world in both directions, with one entity added and the selected one deleted.
  // Stop has to undo both.
  scene::spawn_with_transform(w(), "Spawned in play", {});
  s().delete_entity(*scene::find_entity_by_name(w(), "Hat"));
  // Lets game time move on from zero, which gives the check of elapsed at the end something to
  // detect.
  core::run_frame(s().app, 0.1f);

  s().stop_play();
  EXPECT_FALSE(s().playing || s().game_camera);
  EXPECT_TRUE(s().app.paused);
  EXPECT_EQ(s().log_console().lines.back().text, "■ stop");
  EXPECT_FALSE(scene::find_entity_by_name(w(), "Spawned in play"));
  EXPECT_TRUE(same_document(capture_editor_scene(w()), before));
  // The deleted entity is back and selected again, by its position.
  ASSERT_TRUE(s().selected);
  EXPECT_EQ(entity_display_name(w(), *s().selected), "Hat");
  EXPECT_EQ(s().scene_is_dirty(), dirty_before);
  EXPECT_EQ(w().resource<core::Time>()->elapsed, 0.0);
}

TEST_F(EditorTest, EachPlayRunsStartupOnceFromTimeZero) {
  open("basic");
  // Shared with the system's lambda, which holds its own copy of the pointer and counts into the
  // same int.
  auto runs = std::make_shared<int>(0);
  core::add_system(s().app, core::Stage::Startup, "count_startup", [runs](World&) { ++*runs; }, true);
  core::run_frame(s().app, 0.1f);  // editing: the startup stage is done, pausable systems skipped
  // Taken as the base rather than assumed to be zero, so the rounds below count the runs that play
  // itself causes.
  int editing_runs = *runs;
  for (int round = 1; round <= 2; ++round) {
    start_play(s(), ui_);
    EXPECT_EQ(w().resource<core::Time>()->elapsed, 0.0);
    // Two frames per round tell a startup system from an ordinary one: round 1 must end at the
    // base plus 1, not plus 2.
    core::run_frame(s().app, 0.1f);
    core::run_frame(s().app, 0.1f);
    EXPECT_EQ(*runs, editing_runs + round);
    s().stop_play();
  }
}

TEST_F(EditorTest, PlayAndStopReplaceTheDiagramRuntimeAndRewindRigs) {
  open("basic");
  ASSERT_TRUE(w().has_resource<diagram::DiagramRuntime>());
  ASSERT_TRUE(w().has_resource<rigg::RigRuntime>());
  // A marker in the old runtime. It has to be gone after the start of play, and the one set again
  // during play has to be gone after the stop.
  w().resource_mut<diagram::DiagramRuntime>()->scene_variables["score"] = diagram::Value{};
  start_play(s(), ui_);
  EXPECT_TRUE(w().resource<diagram::DiagramRuntime>()->scene_variables.empty());
  w().resource_mut<diagram::DiagramRuntime>()->scene_variables["score"] = diagram::Value{};
  {
    // Fills both kinds of rig state: autoplay and playback belong to one run and are reset, while
    // the meshes are a cache that survives. The block ends the mutable handle before stop_play is
    // called.
    auto rigs = w().resource_mut<rigg::RigRuntime>();
    rigs->autoplay_done = true;
    rigs->playback[Entity{}] = rigg::Playback{"walk", 1.0};
    rigs->meshes["builtin:Cube"] = {};
  }
  s().stop_play();
  EXPECT_TRUE(w().resource<diagram::DiagramRuntime>()->scene_variables.empty());
  auto rigs = w().resource<rigg::RigRuntime>();
  EXPECT_FALSE(rigs->autoplay_done);
  EXPECT_TRUE(rigs->playback.empty());
  EXPECT_EQ(rigs->meshes.size(), 1u);  // cached rest meshes stay
}

TEST_F(EditorTest, PlayAndStopTwiceDoNothing) {
  open("basic");
  // Stopping while not playing must not log anything. The count is taken after it, then two starts
  // add one line and two stops add one more.
  s().stop_play();
  auto lines = s().log_console().lines.size();
  start_play(s(), ui_);
  start_play(s(), ui_);
  EXPECT_EQ(s().log_console().lines.size(), lines + 1);
  s().stop_play();
  s().stop_play();
  EXPECT_EQ(s().log_console().lines.size(), lines + 2);
  EXPECT_FALSE(s().selected);  // no selection before play, none after
}

TEST_F(EditorTest, OpeningAProjectEndsPlay) {
  open("basic");
  start_play(s(), ui_);
  open("missing_main");
  EXPECT_FALSE(s().playing);
  // The snapshot goes together with play mode, so a later stop cannot bring the old project's
  // scene back over the new one.
  EXPECT_FALSE(s().play_snapshot);
  EXPECT_TRUE(s().app.paused);
}

}  // namespace
}  // namespace zub::editor::testing
