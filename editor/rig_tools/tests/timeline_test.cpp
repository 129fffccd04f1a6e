// The rig timeline: its rules as tables, and the panel clicked in a headless frame.

#include "zub/editor/rig_tools/timeline.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "zub/editor/ui/test_harness.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::rig_tools {
namespace {

using gamesys::rig::Rig;
using gamesys::rig::RigClip;

TEST(TimelineRules, KeysRulerAndPreview) {
  const std::vector<float> keys = {0, 1.0f, 1.0004f};
  EXPECT_FLOAT_EQ(next_key_time(keys, 0, 2), 1.0f);
  EXPECT_FLOAT_EQ(previous_key_time(std::vector<float>{0, 1.0f}, 1.0005f, 2), 0);  // 1.0 lies within 0.001
  EXPECT_FLOAT_EQ(next_key_time(keys, 1.0f, 2), 2);  // none above: the length
  EXPECT_FLOAT_EQ(previous_key_time(keys, 0, 2), 0);

  bool previewing = true;
  EXPECT_FLOAT_EQ(preview_advance(1.95f, 0.5f, 2, false, previewing), 2);  // at most 0.1 s, then the end
  EXPECT_FALSE(previewing);
  previewing = true;
  EXPECT_NEAR(preview_advance(1.95f, 0.1f, 2, true, previewing), 0.05f, 1e-5);
  EXPECT_TRUE(previewing);
  EXPECT_NEAR(preview_advance(0.5f, 0.5f, 2, true, previewing), 0.6f, 1e-6);  // a 0.5 s frame moves 0.1 s

  EXPECT_EQ(ruler_ticks(1, 200).size(), 5u);  // 0, 0.25, 0.5, 0.75, 1
  EXPECT_TRUE(ruler_ticks(1, 200)[2].major);
  EXPECT_FALSE(ruler_ticks(1, 200)[1].major);
  EXPECT_EQ(ruler_ticks(10, 200).size(), 11u);  // whole seconds past 8 s
  EXPECT_EQ(timeline_time_label(1.25f, 2), "01.250 / 02.000");

  // Scrubbing snaps to a key within 6 points; x(t) = left + 12 + t / length * (width - 24).
  EXPECT_FLOAT_EQ(timeline_x(1, 0, 224, 2), 112);
  EXPECT_FLOAT_EQ(scrub_time(116, 0, 224, 2, keys), 1.0f);
  EXPECT_FLOAT_EQ(scrub_time(62, 0, 224, 2, std::vector<float>{}), 0.5f);
  EXPECT_FLOAT_EQ(scrub_time(-50, 0, 224, 2, std::vector<float>{}), 0);
}

TEST(TimelineRules, DamagedLengthsNeitherFailNorChange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float length : {-1.0f, nan, std::numeric_limits<float>::infinity(), 0.0f}) {
    EXPECT_EQ(usable_clip_length(length), 0.001f) << length;
    EXPECT_FLOAT_EQ(clamp_clip_time(5, length), 0.001f);
    bool previewing = true;
    EXPECT_TRUE(std::isfinite(preview_advance(0, 0.05f, length, true, previewing)));
    EXPECT_FALSE(ruler_ticks(length, 200).empty());
    EXPECT_TRUE(std::isfinite(scrub_time(40, 0, 224, length, std::vector<float>{})));
  }
}

// A clip's stored length can be anything a scene holds: the ruler follows the points
// it is drawn over, never the length.
TEST(TimelineRules, RulerTicksFollowTheWidthWhateverTheLength) {
  struct Row {
    float length, span;
    float step;  // the spacing expected
  };
  const Row rows[] = {
      {8, 200, 0.25f},     // 32 gaps of 6.25 points: as they are
      {8, 100, 0.5f},      // 25 points hold no more than 25 ticks
      {600, 200, 20.0f},   // the longest a typed length may be
      {1e6f, 200, 20000.0f},
      {3e38f, 200, 1e37f},
      {3e38f, 0, 3e38f},  // no room at all: the start and no more than one other
  };
  for (const Row& row : rows) {
    const std::vector<RulerTick> ticks = ruler_ticks(row.length, row.span);
    ASSERT_FALSE(ticks.empty()) << row.length;
    EXPECT_LE(ticks.size(), std::max<std::size_t>(2, static_cast<std::size_t>(row.span / min_tick_gap) + 1))
        << row.length << " over " << row.span;
    EXPECT_EQ(ticks[0].time, 0.0f);
    EXPECT_TRUE(ticks[0].major);
    if (ticks.size() > 1) {
      EXPECT_NEAR(ticks[1].time / row.step, 1.0, 1e-5) << row.length << " over " << row.span;
    }
    EXPECT_LE(ticks.back().time, row.length * 1.0001f);
  }
}

TEST(TimelineRules, ClipNamesAndDeletingKeys) {
  Rig rig;
  rig.clips.push_back(RigClip{.name = "Idle"});
  EXPECT_EQ(new_clip_name_to_add(rig, "  Walk "), "Walk");
  EXPECT_EQ(new_clip_name_to_add(rig, "Idle"), std::nullopt);
  EXPECT_EQ(new_clip_name_to_add(rig, "idle"), "idle");
  EXPECT_EQ(new_clip_name_to_add(rig, "   "), std::nullopt);

  RigClip clip;
  clip.tracks.push_back({"Arm", {{.time = 0}, {.time = 1}}});
  clip.tracks.push_back({"Leg", {{.time = 1.0005f}}});
  delete_keys_at(clip, 0.5f);  // nothing there
  EXPECT_EQ(clip.tracks.size(), 2u);
  delete_keys_at(clip, 1);
  ASSERT_EQ(clip.tracks.size(), 1u);  // the only key of Leg went, and Leg with it
  EXPECT_EQ(clip.tracks[0].keys.size(), 1u);
}

TEST(TimelineRules, TheFingerprintFollowsThePose) {
  ecs::World w;
  ecs::Entity owner = scene::spawn_with_transform(w, "Robot", {});
  w.insert(owner, Rig{});
  ecs::Entity arm = rigg::add_rig_volume(w, owner, "Arm", gamesys::rig::RigSphere{0.1f}, {});
  const std::uint64_t rest = rig_pose_fingerprint(w, owner);
  EXPECT_NE(rest, 0u);
  w.get_mut<scene::Transform>(arm)->translation.x = 0.5f;
  EXPECT_NE(rig_pose_fingerprint(w, owner), rest);
  w.get_mut<scene::Transform>(arm)->translation.x = 0;
  EXPECT_EQ(rig_pose_fingerprint(w, owner), rest);
}

struct Timeline : ::testing::Test {
  ui::testing::UiHarness h;
  ecs::Entity owner, arm;
  void SetUp() override {
    ecs::World& w = h.state->world();
    owner = scene::spawn_with_transform(w, "Robot", {});
    w.insert(owner, Rig{});
    arm = rigg::add_rig_volume(w, owner, "Arm", gamesys::rig::RigSphere{0.1f}, {});
    rigg::add_rig_volume(w, owner, "Leg", gamesys::rig::RigSphere{0.1f}, {});
  }
  const Rig& rig() { return *h.state->world().get<Rig>(owner); }
  void draw() {
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 170});
      ImGui::Begin("Animation");
      rig_timeline_panel(h.ui, *h.state, h.state->rig_editor, owner);
      ImGui::End();
    });
  }
};

TEST_F(Timeline, PlusStartsAClipFromThePose) {
  h.state->rig_editor.new_clip_name = "  Walk ";
  draw();
  auto plus = ui::ui_mark(h.ui, "rig_add_clip");
  ASSERT_TRUE(plus);
  h.click(plus->center());
  draw();
  draw();
  ASSERT_EQ(rig().clips.size(), 1u);
  const RigClip& walk = rig().clips[0];
  EXPECT_EQ(walk.name, "Walk");
  EXPECT_EQ(walk.length, 2.0f);
  EXPECT_TRUE(walk.looping);
  EXPECT_EQ(walk.tracks.size(), 2u);  // one key per volume, at 0
  EXPECT_EQ(rigg::clip_key_times(walk), std::vector<float>{0.0f});
  EXPECT_EQ(h.state->rig_editor.selected_clip, "Walk");
  EXPECT_TRUE(h.state->rig_editor.new_clip_name.empty());
  // The same name again leaves "+" disabled.
  h.state->rig_editor.new_clip_name = "Walk";
  draw();
  h.click(ui::ui_mark(h.ui, "rig_add_clip")->center());
  draw();
  EXPECT_EQ(rig().clips.size(), 1u);
}

TEST_F(Timeline, AutoKeyWritesOnceOnReleaseAndNeverWhilePreviewing) {
  ecs::World& w = h.state->world();
  w.get_mut<Rig>(owner)->clips.push_back(RigClip{.name = "Idle", .length = 2, .looping = false});
  RigEditorState& tl = h.state->rig_editor;
  tl.auto_key = true;
  rig_timeline_step(w, tl, owner, 0.016f, false);  // first sight: the pose is taken, nothing keyed
  EXPECT_EQ(tl.selected_clip, "Idle");
  EXPECT_TRUE(rig().clips[0].tracks.empty());
  tl.clip_time = 1;
  w.get_mut<scene::Transform>(arm)->translation.y = 0.3f;  // dragging
  rig_timeline_step(w, tl, owner, 0.016f, true);
  w.get_mut<scene::Transform>(arm)->translation.y = 0.4f;
  rig_timeline_step(w, tl, owner, 0.016f, true);
  EXPECT_TRUE(rig().clips[0].tracks.empty());
  rig_timeline_step(w, tl, owner, 0.016f, false);  // released
  ASSERT_EQ(rig().clips[0].tracks.size(), 2u);
  EXPECT_EQ(rigg::clip_key_times(rig().clips[0]), std::vector<float>{1.0f});
  rig_timeline_step(w, tl, owner, 0.016f, false);  // no change since: no new keys
  EXPECT_EQ(rig().clips[0].tracks[0].keys.size(), 1u);

  // While previewing the pose moves every frame and nothing is keyed.
  tl.previewing = true;
  tl.clip_time = 0;
  for (int i = 0; i < 30; ++i) rig_timeline_step(w, tl, owner, 0.1f, false);
  EXPECT_FALSE(tl.previewing);  // a 2 s clip that does not loop ends
  EXPECT_FLOAT_EQ(tl.clip_time, 2);
  EXPECT_EQ(rig().clips[0].tracks[0].keys.size(), 1u);
}

TEST_F(Timeline, AnotherRigResetsAndAMissingClipSelectsTheFirst) {
  ecs::World& w = h.state->world();
  w.get_mut<Rig>(owner)->clips.push_back(RigClip{.name = "Idle"});
  w.get_mut<Rig>(owner)->clips.push_back(RigClip{.name = "Walk"});
  RigEditorState& tl = h.state->rig_editor;
  tl.selected_clip = "Gone";
  tl.clip_time = 1.5f;
  rig_timeline_step(w, tl, owner, 0.016f, false);
  EXPECT_EQ(tl.selected_clip, "Idle");
  EXPECT_EQ(tl.clip_time, 0);
  tl.selected_clip = "Walk";
  tl.previewing = true;
  ecs::Entity other = scene::spawn_with_transform(w, "Other", {});
  w.insert(other, Rig{});
  rig_timeline_step(w, tl, other, 0.016f, false);
  EXPECT_EQ(tl.timeline_rig, other);
  EXPECT_EQ(tl.selected_clip, std::nullopt);
  EXPECT_FALSE(tl.previewing);
}

TEST_F(Timeline, ThePanelDrawsAClipAndScrubs) {
  ecs::World& w = h.state->world();
  w.get_mut<Rig>(owner)->clips.push_back(RigClip{.name = "Idle", .length = 2});
  rigg::key_rig_volumes(w, owner, "Idle", 1.0f);
  draw();
  auto area = ui::ui_mark(h.ui, "rig_track_area");
  ASSERT_TRUE(area);
  // A press on the key's x snaps the time to it.
  const float x = timeline_x(1.0f, area->min.x, area->max.x - area->min.x, 2) + 3;
  h.move({x, area->center().y});
  h.button_down(0, {x, area->center().y});
  draw();
  draw();
  EXPECT_FLOAT_EQ(h.state->rig_editor.clip_time, 1.0f);
  h.button_up(0, {x, area->center().y});
  draw();
}

TEST_F(Timeline, ADamagedLengthIsShownAndKeptUntilEdited) {
  ecs::World& w = h.state->world();
  for (float length : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    w.get_mut<Rig>(owner)->clips = {RigClip{.name = "Broken", .length = length, .looping = true}};
    h.state->rig_editor.previewing = true;
    for (int i = 0; i < 5; ++i) draw();
    const float kept = rig().clips[0].length;
    EXPECT_TRUE(kept == length || (std::isnan(kept) && std::isnan(length)));
    EXPECT_TRUE(std::isfinite(h.state->rig_editor.clip_time));
  }
}

}  // namespace
}  // namespace zub::editor::rig_tools
