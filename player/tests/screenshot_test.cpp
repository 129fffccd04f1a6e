// The headless run of the real program on the sample projects and on small broken
// ones: the picture, the lines it prints and its exit codes.
#include <stb/stb_image.h>

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "process.hpp"

namespace zub::player::testing {
namespace {
namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("zub_player_test_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

Outcome player(const std::vector<std::string>& args, const fs::path& folder) {
  return run({ZUB_PLAYER, args, folder});
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  std::array<int, 3> at(int x, int y) const {
    const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

Picture load(const fs::path& file) {
  Picture p;
  int channels = 0;
  unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 4);
  if (data) p.rgba.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 4);
  stbi_image_free(data);
  return p;
}

// What a spot of the picture must look like: its strongest channel, and roughly how bright.
// DeepBlue is a saturated blue darker than the sky (the garden's ball against it).
enum class Hue { Red, Green, Blue, DeepBlue, Dark, Warm };
bool looks(std::array<int, 3> c, Hue hue) {
  auto [r, g, b] = c;
  switch (hue) {
    case Hue::Red: return r > 150 && r > 2 * g && r > 2 * b;
    case Hue::Green: return g > r && g > b && g > 100;
    case Hue::Blue: return b > r + 40 && b > g + 40 && b > 100;
    case Hue::DeepBlue: return b > 100 && r < 80 && g < 110 && b > 2 * g;
    case Hue::Dark: return r < 80 && g < 80 && b < 100;
    case Hue::Warm: return r > 200 && g > 100 && b < 120;
  }
  return false;
}

TEST(Screenshot, SamplesShowTheirScenes) {
  struct Spot {
    const char* what;
    int x, y;
    Hue hue;
  };
  struct Row {
    const char* sample;
    std::vector<Spot> spots;
  };
  const Row rows[] = {
      {"garden",
       {{"sky", 320, 120, Hue::Blue}, {"grass", 320, 420, Hue::Green}, {"interface banner", 300, 20, Hue::Dark},
        {"red cube", 212, 300, Hue::Red}, {"falling ball", 340, 150, Hue::DeepBlue}, {"sky beside the ball", 400, 150, Hue::Blue}}},
      {"courtyard",
       {{"clear colour", 20, 20, Hue::Dark}, {"interface bar", 300, 450, Hue::Dark},
        {"orange ball", 440, 272, Hue::Warm}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sample);
    Scratch out;
    auto o = player({std::string(ZUB_SOURCE_DIR) + "/samples/" + row.sample, "--screenshot", "out.png", "--frames",
                     "+12", "--size", "640x480"},
                    out.path());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "screenshot written to out.png\n");
    Picture p = load(out.path() / "out.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    for (const auto& s : row.spots) {
      auto c = p.at(s.x, s.y);
      EXPECT_TRUE(looks(c, s.hue)) << s.what << " at " << s.x << "," << s.y << ": " << c[0] << " " << c[1] << " "
                                   << c[2];
    }
  }
}

const char* camera_scene = R"({"version": 1, "entities": [
  {"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 5]}, "camera": {"active": true}},
  {"id": 2, "name": "Box", "model": {"mesh": "Cube"}, "script": {"path": "s.zx"}}]})";

TEST(Screenshot, FailuresEndWithOneLineAndExitCodeOne) {
  struct Row {
    const char* what;
    std::string script;  // s.zx; empty: none
    std::vector<std::string> args;
    std::string err_line;  // the last line on standard error
    bool picture;          // the file is written all the same
  };
  const Row rows[] = {
      {"size zero", "", {".", "--screenshot", "a.png", "--size", "0x480"},
       "zub-player: --size 0x480: a screenshot needs at least one pixel in each direction", false},
      {"size beyond the device", "", {".", "--screenshot", "a.png", "--size", "4000000x2"},
       "zub-player: --size 4000000x2: this graphics device draws images of at most", false},
      {"main scene missing", "", {"missing", "--screenshot", "a.png"}, "zub-player: loading main scene `main.zscene`",
       false},
      {"unknown image format", "", {".", "--screenshot", "a.xyz", "--frames", "1", "--size", "8x8"},
       "zub-player: saving the screenshot: the image format of `.xyz` is not known", false},
      {"a script fails", "TAKE Transform\nCREATE S[\n  CREATE Update(FLOAT dt)[ Transform.Nope() ]\n]\n",
       {".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, "zub-player: a script failed: ", true},
      {"a clean script", "TAKE Transform\nCREATE S[\n  CREATE Update(FLOAT dt)[ Transform.Rotate(0, 1, 0) ]\n]\n",
       {".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, "", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Scratch project;
    project.write("zub.project", "[project]\ntitle = \"T\"\n");
    project.write("main.zscene", camera_scene);
    if (!r.script.empty()) project.write("s.zx", r.script);
    fs::create_directories(project.path() / "missing");
    project.write("missing/zub.project", "[project]\ntitle = \"M\"\n");
    auto o = player(r.args, project.path());
    bool written = fs::exists(project.path() / "a.png");
    EXPECT_EQ(written, r.picture);
    if (r.err_line.empty()) {
      EXPECT_EQ(o.exit_code, 0) << o.err;
      EXPECT_EQ(o.out, "screenshot written to a.png\n");
      continue;
    }
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(last_line(o.err).starts_with(r.err_line)) << o.err;
  }
}

// The Console keeps only its newest 1000 lines; a script failing in Init is still the
// run's failure when another script prints more than that afterwards.
TEST(Screenshot, AnEarlyScriptFailureOutlivesTheConsoleLines) {
  Scratch project;
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  project.write("main.zscene", R"({"version": 1, "entities": [
  {"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 5]}, "camera": {"active": true}},
  {"id": 2, "name": "Box", "model": {"mesh": "Cube"}, "script": {"path": "s.zx"}},
  {"id": 3, "name": "Talker", "script": {"path": "t.zx"}}]})");
  project.write("s.zx", "TAKE Transform\nCREATE S[\n  CREATE Init()[ Transform.Nope() ]\n]\n");
  project.write("t.zx", "CREATE T[\n  CREATE Update(FLOAT dt)[\n    INTEGER k: 0\n    LOOP(k < 1001)[\n"
                        "      DISPLAY[k]\n      k: k + 1\n    ]\n  ]\n]\n");
  auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(last_line(o.err), "zub-player: a script failed: s.zx:3: Transform.Nope: unknown member `Nope`");
}

// A project file that is a link is read only when its target lies inside the project:
// a script linked from elsewhere is neither read nor run.
TEST(Screenshot, FilesLinkedFromOutsideTheProjectAreRefused) {
  const std::string failing = "TAKE Transform\nCREATE S[\n  CREATE Update(FLOAT dt)[ Transform.Nope() ]\n]\n";
  const std::string clean = "TAKE Transform\nCREATE S[\n  CREATE Update(FLOAT dt)[ Transform.Rotate(0, 1, 0) ]\n]\n";
  struct Row {
    const char* what;
    bool outside;         // the link's target lies outside the project
    std::string err_line;  // the start of the last line on standard error; empty: a clean run
  };
  const Row rows[] = {
      {"a script linked from outside", true,
       "zub-player: a script failed: s.zx: reading s.zx: the link points outside the project"},
      {"a script linked from inside", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Scratch outside, project;
    project.write("zub.project", "[project]\ntitle = \"T\"\n");
    project.write("main.zscene", camera_scene);
    // Run, the outside script would end the run with its own failure.
    if (r.outside) {
      outside.write("s.zx", failing);
      fs::create_symlink(outside.path() / "s.zx", project.path() / "s.zx");
    } else {
      project.write("lib/s.zx", clean);
      fs::create_symlink("lib/s.zx", project.path() / "s.zx");
    }
    auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
    if (r.err_line.empty()) {
      EXPECT_EQ(o.exit_code, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_TRUE(last_line(o.err).starts_with(r.err_line)) << o.err;
    EXPECT_EQ(o.err.find("unknown member"), std::string::npos) << o.err;
  }
}

TEST(Screenshot, DefaultsAndTheCurrentFolder) {
  Scratch game;
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/courtyard", game.path(), fs::copy_options::recursive);
  // Alone, --screenshot finds the project in the current folder and renders 1280x720.
  auto o = player({"--screenshot"}, game.path());
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "screenshot written to screenshot.png\n");
  Picture p = load(game.path() / "screenshot.png");
  EXPECT_EQ(p.width, 1280);
  EXPECT_EQ(p.height, 720);
  // The value after --screenshot is the path whatever it is: here a file named --frames.
  auto named = player({"--screenshot", "--frames", "5", "--size", "16x16"}, game.path());
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_EQ(last_line(named.err), "zub-player: saving the screenshot: the file name has no image extension");
}

}  // namespace
}  // namespace zub::player::testing
