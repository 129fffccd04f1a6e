// The windowed run of the real program in a window of its own X server (Xvfb):
// frames run until a quit event (SIGTERM, which SDL turns into one) closes it.
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "heavy_shader.hpp"
#include "process.hpp"
#include "zub/graphics/test_display.hpp"

namespace zub::player::testing {
namespace {
namespace fs = std::filesystem;

TEST(Windowed, RunsFramesAndClosesCleanlyOnQuit) {
  graphics::testing::XvfbServer x("800x600x24");
  auto display = x.display();
  if (!display) GTEST_SKIP() << x.why();

  std::random_device rd;
  fs::path project = fs::temp_directory_path() / ("zub_windowed_test_" + std::to_string(rd()));
  fs::create_directories(project);
  std::ofstream(project / "zub.project") << "[project]\ntitle = \"Window\"\n[display]\nwidth = 320\nheight = 240\n";
  std::ofstream(project / "main.zscene")
      << R"({"version": 1, "entities": [{"id": 1, "name": "Ticker", "model": {"mesh": "Cube"}, "script": {"path": "t.zx"}}]})";
  std::ofstream(project / "t.zx") << "CREATE Ticker[\n  INTEGER frames: 0\n"
                                     "  CREATE Update(FLOAT dt)[\n    frames: frames + 1\n"
                                     "    IF (frames == 3) [ DISPLAY[\"third frame\"] ]\n  ]\n"
                                     "  CREATE Final()[ DISPLAY[\"final\"] ]\n]\n";

  auto o = run({ZUB_PLAYER, {project.string()}, project,
                {{"DISPLAY", *display}, {"SDL_VIDEODRIVER", "x11"}},
                // Ends the game once it has run its frames, or after a minute in any case.
                [start = std::chrono::steady_clock::now(), sent = false](const Outcome& so_far, pid_t pid) mutable {
                  bool ran = so_far.err.find("third frame") != std::string::npos;
                  if (!sent && (ran || std::chrono::steady_clock::now() - start > std::chrono::seconds(60))) {
                    ::kill(pid, SIGTERM);
                    sent = true;
                  }
                }});
  fs::remove_all(project);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("third frame"), std::string::npos) << o.err;
  auto final_at = o.err.find("final");
  EXPECT_NE(final_at, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("final", final_at + 1), std::string::npos) << "Final ran more than once: " << o.err;
  EXPECT_EQ(o.err.find(" error "), std::string::npos) << o.err;
}

// A frame the driver holds for tens of seconds (an accepted material shader near its
// work limit over the whole window, on a software driver) does not hold up SIGTERM:
// the player ends within 10 s, and the game still ends its run.
TEST(Windowed, SigtermEndsThePlayerWhileAFrameIsHeldInTheDriver) {
  graphics::testing::XvfbServer x("800x600x24");
  auto display = x.display();
  if (!display) GTEST_SKIP() << x.why();
  std::random_device rd;
  fs::path project = fs::temp_directory_path() / ("zub_windowed_held_" + std::to_string(rd()));
  fs::create_directories(project / "shaders");
  std::ofstream(project / "zub.project") << "[project]\ntitle = \"Held\"\n[display]\nwidth = 640\nheight = 480\n";
  std::ofstream(project / "shaders/heavy.glsl") << heavy_material_shader();
  // Eight cubes around the camera: every pixel eight times.
  std::ofstream(project / "main.zscene")
      << R"({"version": 1, "entities": [)"
      << R"({"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 9]}, "camera": {"active": true}}, )"
      << heavy_walls(2, 8) << "]}";
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> sent;
  auto o = run({ZUB_PLAYER, {project.string()}, project,
                {{"DISPLAY", *display}, {"SDL_VIDEODRIVER", "x11"}},
                [&](const Outcome&, pid_t pid) {
                  const auto now = std::chrono::steady_clock::now();
                  if (!sent && now - start > std::chrono::seconds(10)) {
                    ::kill(pid, SIGTERM);
                    sent = now;
                  }
                },
                0, std::chrono::seconds(120)});
  const auto ended = std::chrono::steady_clock::now();
  fs::remove_all(project);
  ASSERT_TRUE(sent) << o.err;
  EXPECT_LT(ended - *sent, std::chrono::seconds(10)) << o.err;
  // The frame was held when the signal came, or this tells nothing. The wait for it
  // was given up, so the game ended its run; only a device held past that (releasing
  // it waits for the frame) is left behind.
  EXPECT_NE(o.err.find("the quit could not wait for the frame held in the driver; the game ended its run"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.exit_code, 0) << o.err;
}

}  // namespace
}  // namespace zub::player::testing
