// The frame's small rules: frame time cap, sleep decision, screenshot frame,
// window title, clear-colour conversion and the screenshot's file format.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/view_target.hpp"

namespace zub::editor {
namespace {

using namespace std::chrono_literals;

TEST(FrameTime, CapsLongStallsAndIgnoresABackwardClock) {
  const Clock::time_point t0 = Clock::now();
  struct Row {
    Clock::duration step;
    float expected;
  } rows[] = {{16ms, 0.016f}, {250ms, 0.25f}, {2s, 0.25f}, {-5ms, 0.0f}, {0ms, 0.0f}};
  for (const Row& r : rows) EXPECT_NEAR(frame_time(t0, t0 + r.step), r.expected, 1e-4f);
}

TEST(FrameTime, TwoSecondStallAdvancesTheGameByAQuarterSecond) {
  EditorState s = new_editor_world();
  s.start_play();
  double before = s.world().get_resource<core::Time>()->elapsed;
  const Clock::time_point t0 = Clock::now();
  core::run_frame(s.app, frame_time(t0, t0 + 2s));
  double after = s.world().get_resource<core::Time>()->elapsed;
  EXPECT_NEAR(after - before, 0.25, 1e-6);
  s.stop_play();
}

TEST(SleepRule, ContinuousOnlyWhileSomethingMoves) {
  struct Row {
    bool moving;
    std::optional<double> repaint;
    bool screenshot;
    bool continuous;
    long long wait_ms;
  } rows[] = {
      {false, std::nullopt, false, false, 500},  // idle: twice a second
      {false, 3.0, false, false, 3000},          // the interface's own time
      {false, 12.0, false, false, 500},          // too far away
      {false, 0.0, false, true, 0},              // an immediate repaint
      {true, std::nullopt, false, true, 0},      // playing, rotating, focusing
      {false, std::nullopt, true, true, 0},      // a screenshot is due
      {false, 0.25, false, false, 250},
  };
  for (const Row& r : rows) {
    SleepDecision d = sleep_rule(r.moving, r.repaint, r.screenshot);
    EXPECT_EQ(d.continuous, r.continuous);
    if (!r.continuous) EXPECT_EQ(d.wait.count(), r.wait_ms);
  }
}

TEST(Screenshot, FrameOfTheShot) {
  const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 3}, {1, 3}, {3, 3}, {4, 4}, {10, 10}};
  for (auto [frames, expected] : rows) EXPECT_EQ(screenshot_frame(frames), expected) << frames;
}

TEST(Screenshot, FormatFollowsTheExtension) {
  auto folder = std::filesystem::temp_directory_path() / "zub_frame_rules_shot";
  std::filesystem::create_directories(folder);
  const std::uint8_t px[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  struct Row {
    const char* name;
    bool ok;
    const char* magic;
  } rows[] = {{"a.png", true, "\x89PNG"}, {"b.JPG", true, "\xFF\xD8\xFF"}, {"c.jpeg", true, "\xFF\xD8\xFF"},
              {"d.bmp", false, ""},       {"e", false, ""}};
  for (const Row& r : rows) {
    auto path = folder / r.name;
    auto written = write_screenshot(path, 2, 2, px);
    EXPECT_EQ(written.has_value(), r.ok) << r.name;
    if (!r.ok) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    std::string head(std::strlen(r.magic), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, r.magic) << r.name;
  }
  std::filesystem::remove_all(folder);
}

TEST(WindowTitle, ProjectSceneAndUnsavedMark) {
  EditorState s = new_editor_world();
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene");
  s.add_object(0, std::nullopt);
  s.sync_history(true);
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene \xE2\x80\xA2");
  s.start_play();
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene");
  s.stop_play();
}

TEST(SrgbToLinear, ClearColoursOfBothThemes) {
  struct Row {
    float in, out;
  } rows[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {24 / 255.0f, 0.009134f}, {1.0f, 1.0f}, {0.5f, 0.214041f}};
  for (const Row& r : rows) {
    auto c = srgb_to_linear({r.in, r.in, r.in, 0.7f});
    EXPECT_NEAR(c[0], r.out, 1e-5f) << r.in;
    EXPECT_NEAR(c[2], r.out, 1e-5f);
    EXPECT_FLOAT_EQ(c[3], 0.7f);
  }
}

}  // namespace
}  // namespace zub::editor
