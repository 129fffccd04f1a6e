// The headless run of the real program on the sample projects and on small broken
// ones: the picture, the lines it prints and its exit codes.
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include <fmt/format.h>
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
      // One DISPLAY line holds at most 1 MiB: a larger list is refused as soon as its
      // text passes that, not after 64 MiB of it were written.
      {"a list too large to display", "CREATE S[\n  CREATE Update(FLOAT dt)[ DISPLAY[RANGE(-8169662, 7940)] ]\n]\n",
       {".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"},
       "zub-player: a script failed: s.zx:2: value is too large to display", true},
      {"a list just over a line", "CREATE S[\n  CREATE Update(FLOAT dt)[ DISPLAY[\"n\", RANGE(0, 160000)] ]\n]\n",
       {".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"},
       "zub-player: a script failed: s.zx:2: value is too large to display", true},
      {"a list within a line", "CREATE S[\n  CREATE Update(FLOAT dt)[ DISPLAY[\"n\", RANGE(0, 140000)] ]\n]\n",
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

namespace zub::player::testing {
namespace {

bool ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -v error -y -nostdin " + args + " >/dev/null 2>&1").c_str()) == 0;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Three hour-long FLAC files (600 KB each, 1.3 GB each once decoded) on play_on_start
// sources, and a FIFO: each is refused from what it declares, before anything is
// decoded, and the reason is logged once beside the Console line of its play.
TEST(Screenshot, SoundsPastTheLimitAreRefusedUndecodedAndSayWhy) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test sounds";
  Scratch project;
  fs::create_directories(project.path() / "a");
  ASSERT_TRUE(ffmpeg("-f lavfi -i anullsrc=r=48000:cl=stereo -t 3600 -c:a flac \"" +
                     (project.path() / "a/s1.flac").string() + "\""));
  fs::copy_file(project.path() / "a/s1.flac", project.path() / "a/s2.flac");
  fs::copy_file(project.path() / "a/s1.flac", project.path() / "a/s3.flac");
  ASSERT_EQ(::mkfifo((project.path() / "a/pipe.wav").c_str(), 0600), 0);
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  std::string entities = R"({"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 5]}, "camera": {"active": true}})";
  const std::vector<std::string> clips = {"a/s1.flac", "a/s2.flac", "a/s3.flac", "a/pipe.wav"};
  for (std::size_t i = 0; i < clips.size(); ++i)
    entities += fmt::format(R"(, {{"id": {}, "name": "S{}", "audio": {{"clip": "{}", "play_on_start": true}}}})", i + 2,
                            i, clips[i]);
  project.write("main.zscene", R"({"version": 1, "entities": [)" + entities + "]}");
  auto o = player({".", "--screenshot", "a.png", "--frames", "3", "--size", "32x32"}, project.path());
  EXPECT_EQ(o.exit_code, 0) << o.err;
  for (const std::string& clip : clips) {
    SCOPED_TRACE(clip);
    const std::string reason =
        clip.ends_with(".flac") ? clip + ": the decoded sound is larger than the limit of 1073741824 bytes"
                                : clip + ": not a regular file";
    EXPECT_EQ(count_of(o.err, reason), 1u) << o.err;
    EXPECT_EQ(count_of(o.err, "[audio] " + clip + " couldn't be played"), 1u) << o.err;
  }
  // Not one of the sounds was decoded up to the limit.
  EXPECT_LT(o.peak_rss_kib, 600 * 1024);
}

}  // namespace
}  // namespace zub::player::testing

namespace zub::player::testing {
namespace {

// The rigged column whose bending key has the rotation `rotation` (JSON text).
void rigged_project(const Scratch& project, const std::string& rotation) {
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "modules/zub_rigg/tests/data/rigged", project.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  project.write("zub.project", "[project]\ntitle = \"Rigged\"\nmain_scene = \"rigged.zscene\"\n");
  std::ifstream in(project.path() / "rigged.zscene");
  std::string scene((std::istreambuf_iterator<char>(in)), {});
  const std::string bend = "-0.34289780745545134,\n                      0.9393727128473789";
  const auto at = scene.find(bend);
  ASSERT_NE(at, std::string::npos);
  // The key's whole rotation: the two numbers before it belong to it too.
  const auto open = scene.rfind('[', at), close = scene.find(']', at);
  scene.replace(open, close - open + 1, rotation);
  project.write("rigged.zscene", scene);
}

// A key rotation of length zero would be normalised into NaNs and erase the top of the
// column: it is refused when the scene is read, with where it stands, as a number
// beyond the f32 range is.
TEST(Screenshot, RigKeysThatCannotBeSampledAreRefusedWithTheirPath) {
  const std::string key = "zub-player: in rigged.zscene: invalid scene file: scene entity 3 \"Figure\": component "
                          "`rig`: field `clips`: field `tracks`: field `keys`: field `rotation`: ";
  struct Row {
    std::string rotation, line;
  };
  const Row rows[] = {
      {"[0, 0, 0, 0]", key + "a key rotation of length zero has no direction"},
      {"[0, -0.0, 1e-30, 0]", key + "a key rotation of length zero has no direction"},
      {"[0, 0, -1e39, 0.93]", key + "number out of range for f32"},
      {"[0, 0, -0.5, 0.5]", ""},  // not of unit length, but it has a direction
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rotation);
    Scratch project;
    rigged_project(project, r.rotation);
    auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
    if (r.line.empty()) {
      EXPECT_EQ(o.exit_code, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(last_line(o.err), r.line);
    EXPECT_FALSE(fs::exists(project.path() / "a.png"));
  }
}

}  // namespace
}  // namespace zub::player::testing
