// The frame's small rules: frame time cap, sleep decision, screenshot frame,
// window title, clear-colour conversion and the screenshot's file format.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_camera.hpp"
#include "zub/editor/shell/view_target.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

using namespace std::chrono_literals;

// A step is kept between 0 and 0.25 s: 2 s becomes 0.25, and a clock that went back 5 ms gives 0,
// not a negative step.
TEST(FrameTime, CapsLongStallsAndIgnoresABackwardClock) {
  const Clock::time_point t0 = Clock::now();
  struct Row {
    Clock::duration step;
    float expected;
  } rows[] = {{16ms, 0.016f}, {250ms, 0.25f}, {2s, 0.25f}, {-5ms, 0.0f}, {0ms, 0.0f}};
  for (const Row& r : rows) EXPECT_NEAR(frame_time(t0, t0 + r.step), r.expected, 1e-4f);
}

// The same cap seen from the game's clock: after a stall of 2 s, one frame moves elapsed on by
// 0.25 s, so the game doesn't leap ahead.
TEST(FrameTime, TwoSecondStallAdvancesTheGameByAQuarterSecond) {
  EditorState s = new_editor_world();
  EditorUi ui;
  // Play has to start before the first reading, so that both readings come from the world that is
  // playing.
  start_play(s, ui);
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
    // Seconds until the interface wants to be drawn again, or nothing when it has no wish.
    std::optional<double> repaint;
    bool screenshot;
    bool continuous;
    // Expected wait in milliseconds, compared only when the decision isn't continuous.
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
  // A near repaint time replaces the idle wait, even when it is longer: 3.0 gives 3000 ms, not
  // 500. At 12.0 the idle wait of 500 ms applies again.
  for (const Row& r : rows) {
    SleepDecision d = sleep_rule(r.moving, r.repaint, r.screenshot);
    EXPECT_EQ(d.continuous, r.continuous);
    if (!r.continuous) {
      EXPECT_EQ(d.wait.count(), r.wait_ms);
    }
  }
}

TEST(ScreenshotFile, FrameOfTheShot) {
  // The third frame is the earliest for a shot, so 0 and 1 both become 3, while 4 and 10 stand as
  // asked.
  const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 3}, {1, 3}, {3, 3}, {4, 4}, {10, 10}};
  for (auto [frames, expected] : rows) EXPECT_EQ(screenshot_frame(frames), expected) << frames;
}

TEST(ScreenshotFile, FormatFollowsTheExtension) {
  auto folder = std::filesystem::temp_directory_path() / "zub_frame_rules_shot";
  std::filesystem::create_directories(folder);
  // Four pixels of four bytes each, for a picture 2 wide and 2 high.
  const std::uint8_t px[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  struct Row {
    const char* name;
    bool ok;
    // The first bytes of the file, which show the format really written and not just the name it
    // was given.
    const char* magic;
  } rows[] = {{"a.png", true, "\x89PNG"}, {"b.JPG", true, "\xFF\xD8\xFF"}, {"c.jpeg", true, "\xFF\xD8\xFF"},
              {"d.bmp", false, ""},       {"e", false, ""}};
  // The extension is matched without regard to case. An unknown or missing one is an error, and no
  // file may be created for it.
  for (const Row& r : rows) {
    auto path = folder / r.name;
    auto written = write_screenshot(path, 2, 2, px);
    EXPECT_EQ(written.has_value(), r.ok) << r.name;
    if (!r.ok) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    // Sized by strlen, which works because none of the signatures contains a zero byte.
    std::string head(std::strlen(r.magic), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, r.magic) << r.name;
  }
  std::filesystem::remove_all(folder);
}

// A shot is written whole or not at all: a disk that refuses part of it, or a folder
// where the file would go, is an error, and a shot written there before is kept.
TEST(ScreenshotFile, AShotNotWrittenInFullIsAnErrorAndKeepsTheOneBefore) {
  namespace fs = std::filesystem;
  // The process id keeps two runs of the tests at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("zub_frame_rules_full_" + std::to_string(::getpid()));
  std::vector<std::uint8_t> px(64 * 64 * 4);
  // Varied bytes keep the picture from compressing to next to nothing, so the encoded file can't
  // fit the child's limit of 64 bytes.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  for (const char* name : {"a.png", "b.jpg", "c.JPEG"}) {
    SCOPED_TRACE(name);
    fs::remove_all(folder);
    // A folder that isn't empty stands under a picture's name, ready for the case after the loop.
    fs::create_directories(folder / "in place.png" / "inside");
    const fs::path path = folder / name;
    // The temporary stream closes at the end of this statement, so "before" is on disk when the
    // child starts.
    std::ofstream(path, std::ios::binary) << "before";
    // The disk's limit is the child's alone.
    const pid_t child = ::fork();
    // The limit is set in a child because it would hold for the rest of the process. Ignoring
    // SIGXFSZ turns a write past the limit into an ordinary error instead of a signal that kills
    // the child. _exit leaves without running the exit handlers and buffer flushes copied from the
    // parent.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limit of 64 bytes for any file the child writes.
      rlimit limit{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::_exit(write_screenshot(path, 64, 64, px) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 1 means that write_screenshot returned an error. The WIFEXITED part rules out a
    // child ended by a signal, which would say nothing about that.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "before");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    // The two are the folder "in place.png" and the earlier shot; a leftover temporary file would
    // be a third.
    EXPECT_EQ(entries, 2u) << "no sibling is left";
  }
  // No size limit applies here: the write fails only because a folder has the target's name, and
  // that folder must keep its contents.
  auto over_folder = write_screenshot(folder / "in place.png", 64, 64, px);
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_NE(over_folder.error().root_cause().message().find("could not write "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder / "in place.png" / "inside"));
  fs::remove_all(folder);
}

// The escaped bytes are UTF-8: E2 80 94 is the long dash between the parts, E2 80 A2 the bullet
// that marks unsaved edits.
TEST(WindowTitle, ProjectSceneAndUnsavedMark) {
  EditorState s = new_editor_world();
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene");
  s.add_object(0, std::nullopt);
  // The title is read only after the history has taken in the new object, which is what puts the
  // mark there.
  s.sync_history(true);
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene \xE2\x80\xA2");
  // The edits made before Play are still not in the file while it plays.
  EditorUi ui;
  start_play(s, ui);
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene \xE2\x80\xA2");
  s.stop_play();
  EXPECT_EQ(editor_window_title(s), "Zub \xE2\x80\x94 No project \xE2\x80\x94 untitled.zscene \xE2\x80\xA2");
}

TEST(SrgbToLinear, ClearColoursOfBothThemes) {
  struct Row {
    float in, out;
  } rows[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {24 / 255.0f, 0.009134f}, {1.0f, 1.0f}, {0.5f, 0.214041f}};
  for (const Row& r : rows) {
    auto c = srgb_to_linear({r.in, r.in, r.in, 0.7f});
    EXPECT_NEAR(c[0], r.out, 1e-5f) << r.in;
    EXPECT_NEAR(c[2], r.out, 1e-5f);
    // Alpha isn't a colour channel and passes through unconverted.
    EXPECT_FLOAT_EQ(c[3], 0.7f);
  }
}

// The editor camera's views drawn off-screen: a cube at the camera target sits in
// the middle of the picture, in 3D and in the 2D view straight down the Z axis.
TEST(EditorCamera, TargetSitsInTheMiddleOfBothViews) {
  auto gfx = graphics::create_gfx(std::nullopt, "zub editor camera test");
  ASSERT_TRUE(gfx) << gfx.error().chain();
  auto renderer = render::create_renderer(**gfx);
  ASSERT_TRUE(renderer) << renderer.error().chain();
  EditorState s = new_editor_world();
  Entity cube = s.add_object(0, std::nullopt);
  scene::propagate_transforms(s.world());
  auto tr = s.world().get<scene::Transform>(cube);
  ASSERT_TRUE(tr);
  // Aiming at the cube's own position is what makes the centre pixel the one to test.
  s.editor_camera.target = tr->translation;
  s.editor_camera.distance = 6;
  s.editor_camera.height_2d = 4;
  // A grid line could colour one of the two compared pixels and make them differ, or match,
  // without the cube.
  s.show_grid = false;
  render::upload_scene(*renderer, **gfx, s.world());
  for (bool two_d : {false, true}) {
    SCOPED_TRACE(two_d ? "2D" : "3D");
    s.editor_camera.is_2d = two_d;
    auto pixels = render::render_offscreen(*renderer, **gfx, editor_viewport_scene_view(s, 1.0f), s.world(), 64, 64);
    ASSERT_TRUE(pixels) << pixels.error().chain();
    // Four bytes a pixel, row by row: pixel (32, 32) starts at (32 * 64 + 32) * 4 = 8320. The
    // fourth byte, alpha, is left out of the comparison.
    auto at = [&](int x, int y) { return std::array<int, 3>{(*pixels)[(y * 64 + x) * 4], (*pixels)[(y * 64 + x) * 4 + 1],
                                                            (*pixels)[(y * 64 + x) * 4 + 2]}; };
    // The centre must differ from a spot near the corner, which shows that something is drawn in
    // the middle without fixing its colour.
    EXPECT_NE(at(32, 32), at(2, 2));
  }
  // Destroyed before the count is read, so validation errors raised by the teardown are counted
  // too.
  render::destroy_renderer(*renderer, **gfx);
  EXPECT_EQ(graphics::validation_error_count(), 0u);
}

}  // namespace
}  // namespace zub::editor
