// The windowed run of the real program in a window of its own X server (Xvfb):
// frames run until a quit event (SIGTERM, which SDL turns into one) closes it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "heavy_shader.hpp"
#include "large_scene.hpp"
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

// The device is made beside the game's build. A world that does not build opens no
// window, whichever of the two ends first, and reports its own error over the
// device's; a game that builds where there is no driver reports what its window lacks.
// A main scene that cannot be read, read before the device's start, is such a world.
TEST(Windowed, AWorldThatDoesNotBuildOpensNoWindowWhicheverEndsFirst) {
  graphics::testing::XvfbServer x("800x600x24");
  auto display = x.display();
  if (!display) GTEST_SKIP() << x.why();
  std::random_device rd;
  fs::path project = fs::temp_directory_path() / ("zub_windowed_fails_" + std::to_string(rd()));
  fs::create_directories(project / "late");
  const char* config = "[project]\ntitle = \"Failing Game\"\n[display]\nwidth = 320\nheight = 240\n";
  std::ofstream(project / "zub.project") << config;
  std::ofstream(project / "main.zscene") << R"({"version": 1, "entities": [{"id": 1, "name": "Box", "model": {"mesh": "Cube"}}]})";
  std::ofstream(project / "late/zub.project") << config;
  // Loads for a good part of a second, longer than a device takes to be made or refused, then fails.
  std::ofstream(project / "late/main.zscene") << large_scene(400000, true);
  // Read before the device's start begins, and refused by the build after it.
  fs::create_directories(project / "missing");
  std::ofstream(project / "missing/zub.project") << config;
  const std::map<std::string, std::string>& no_driver = no_vulkan_driver();
  const std::map<std::string, std::string> driver;
  struct Row {
    const char* what;
    const char* folder;
    const std::map<std::string, std::string>& env;
    const char* err_line;
    bool window;  // may be shown
  };
  const Row rows[] = {
      {"a scene failing at its end, the device made before", "late", driver,
       "zub-player: duplicate entity id 1 in scene", false},
      {"a scene failing at its end, the device refused before", "late", no_driver,
       "zub-player: duplicate entity id 1 in scene", false},
      {"main scene missing while the device is made", "missing", driver,
       "zub-player: loading main scene `main.zscene`: reading main.zscene: No such file or directory", false},
      {"main scene missing, no device", "missing", no_driver,
       "zub-player: loading main scene `main.zscene`: reading main.zscene: No such file or directory", false},
      // SDL's window asks the loader for its surface before the device is wanted.
      {"a game that builds, no device", ".", no_driver, "zub-player: opening a window", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::map<std::string, std::string> env = row.env;
    env["DISPLAY"] = *display;
    env["SDL_VIDEODRIVER"] = "x11";
    bool shown = false;
    auto o = run({ZUB_PLAYER, {(project / row.folder).string()}, project, env,
                  // Looks for the game's window while the player runs.
                  [&](const Outcome&, pid_t) {
                    std::string command = "xwininfo -display " + *display + " -root -tree 2>/dev/null";
                    if (FILE* p = ::popen(command.c_str(), "r")) {
                      std::string tree;
                      char buffer[4096];
                      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) tree.append(buffer, n);
                      ::pclose(p);
                      if (tree.find("Failing Game") != std::string::npos) shown = true;
                    }
                  },
                  0, std::chrono::seconds(60)});
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(last_line(o.err).starts_with(row.err_line)) << o.err;
    if (!row.window) EXPECT_FALSE(shown);
  }
  fs::remove_all(project);
}

}  // namespace
}  // namespace zub::player::testing
