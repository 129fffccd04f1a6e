// The windowed run of the real program in a window of its own X server (Xvfb):
// frames run until a quit event (SIGTERM, which SDL turns into one) closes it.
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zub::player::testing
