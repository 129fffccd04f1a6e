// The headless run of the real program on the sample projects and on small broken
// ones: the picture, the lines it prints and its exit codes.
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "large_scene.hpp"
#include "process.hpp"
#include "zub/core/error_naming.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/resource/model_loading.hpp"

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
  std::string read(const std::string& rel) const {
    std::ifstream in(path_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// What a player sees of the samples at a small size and after their opening: the
// courtyard's name stands whole inside its bar, and the cinematic hands over to a
// camera that sees the box.
TEST(Screenshot, SamplesStayWholeSmallAndAfterTheirOpening) {
  const struct {
    const char* sample;
    const char* frames;
  } rows[] = {{"courtyard", "12"}, {"cinematic", "600"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sample);
    Scratch out;
    auto o = player({std::string(ZUB_SOURCE_DIR) + "/samples/" + row.sample, "--screenshot", "out.png", "--frames",
                     row.frames, "--size", "320x240"},
                    out.path());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    Picture p = load(out.path() / "out.png");
    ASSERT_EQ(p.height, 240);
    if (std::string_view(row.sample) == "courtyard") {
      // The label's light pixels lie in the bar, clear of the picture's bottom edge.
      auto light = [&](int y) {
        int n = 0;
        for (int x = 0; x < p.width; ++x) {
          auto [r, g, b] = p.at(x, y);
          n += r > 200 && g > 170;
        }
        return n;
      };
      int text_rows = 0;
      for (int y = 190; y < 240; ++y) text_rows += light(y) > 0;
      EXPECT_GT(text_rows, 8);
      EXPECT_EQ(light(239) + light(238), 0) << "the name is cut by the bottom edge";
    } else {
      EXPECT_TRUE(looks(p.at(237, 143), Hue::Red)) << "after the cinematic the camera sees the box";
    }
  }
}

// A viewer shows a picture's transparent pixels over its own background, so a screenshot
// has none, also where the frame blended items over the scene (the voxel sample's hotbar
// and crosshair, a half-transparent model over the ground).
TEST(Screenshot, EveryPixelIsOpaque) {
  Scratch glass;
  glass.write("zub.project", "[project]\ntitle = \"T\"\n");
  glass.write("main.zscene", R"({"version": 1, "entities": [
  {"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 5]}, "camera": {"active": true}},
  {"id": 2, "name": "Ground", "model": {"mesh": "Cube"}, "transform": {"translation": [0, 0, -2], "scale": [20, 20, 1]}},
  {"id": 3, "name": "Glass", "model": {"mesh": "Cube", "color": [1, 0, 0, 0.5]}}]})");
  struct Row {
    const char* what;
    fs::path project;
    std::string frames;
  };
  const Row rows[] = {{"voxel sample", fs::path(ZUB_SOURCE_DIR) / "samples/voxel", "12"},
                      {"half-transparent model", glass.path(), "1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scratch out;
    auto o = player({row.project.string(), "--screenshot", "out.png", "--frames", row.frames, "--size", "640x480"},
                    out.path());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    Picture p = load(out.path() / "out.png");
    ASSERT_EQ(p.rgba.size(), std::size_t{640} * 480 * 4);
    std::size_t see_through = 0;
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) see_through += p.rgba[i] != 255;
    EXPECT_EQ(see_through, 0u);
  }
}

// The voxel sample's sun drawing a shadow map leaves its lit block faces as they are
// without shadows: no dots where a face's own depth in the map shadows it.
TEST(Screenshot, ShadowMapLeavesLitVoxelFacesClean) {
  auto picture = [](const std::string& sun) {
    Scratch game;
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/voxel", game.path(), fs::copy_options::recursive);
    std::ifstream in(game.path() / "main.zscene");
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string_view bare = R"("light": {})";
    const std::size_t light = scene.find(bare);
    EXPECT_NE(light, std::string::npos);
    if (light != std::string::npos) scene.replace(light, bare.size(), R"("light": )" + sun);
    game.write("main.zscene", scene);
    auto o = player({".", "--screenshot", "out.png", "--frames", "12", "--size", "640x480"}, game.path());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    return load(game.path() / "out.png");
  };
  const Picture mapped = picture(R"({"shadow": {"technique": "shadow_map"}})");
  const Picture plain = picture(R"({"cast_shadows": false})");
  ASSERT_EQ(mapped.rgba.size(), std::size_t{640} * 480 * 4);
  ASSERT_EQ(plain.rgba.size(), mapped.rgba.size());
  // The lavender pillars' faces that the sun lights, and those of them the map darkens.
  std::size_t lit = 0, darkened = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      auto [r, g, b] = plain.at(x, y);
      if (b < 250 || r <= 200 || g <= 160 || g >= 215) continue;
      ++lit;
      auto shadowed = mapped.at(x, y);
      if (r - shadowed[0] > 8 || g - shadowed[1] > 8 || b - shadowed[2] > 8) ++darkened;
    }
  EXPECT_GT(lit, 1000u);
  EXPECT_EQ(darkened, 0u) << "of " << lit << " lit pillar pixels";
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
      // The picture is written beside the game's end; a file that does not open is the
      // run's error, before a script's.
      {"a picture into a missing folder", "", {".", "--screenshot", "no/a.png", "--frames", "1", "--size", "8x8"},
       "zub-player: saving the screenshot: could not write no/a.png", false},
      {"a script fails and the picture cannot be written",
       "TAKE Transform\nCREATE S[\n  CREATE Update(FLOAT dt)[ Transform.Nope() ]\n]\n",
       {".", "--screenshot", "no/a.png", "--frames", "2", "--size", "32x32"},
       "zub-player: saving the screenshot: could not write no/a.png", false},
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

// Every format the screenshot writes is written whole or not at all: a write the disk
// refuses part way, or a folder where the file would go, is the run's error, and a
// picture written there before is left as it was.
TEST(Screenshot, APictureNotWrittenInFullIsAnErrorAndKeepsTheOneBefore) {
  const char* formats[] = {"png", "bmp", "tga", "jpg", "jpeg", "PNG"};
  for (const char* format : formats) {
    const std::string name = std::string("shot.") + format;
    struct Row {
      const char* what;
      rlim_t file_size;
      bool folder;  // a folder stands where the picture goes
    } rows[] = {{"written", 0, false}, {"the disk full part way", 64, false}, {"a folder in its place", 0, true}};
    for (const Row& r : rows) {
      SCOPED_TRACE(name + ": " + r.what);
      Scratch project;
      project.write("zub.project", "[project]\ntitle = \"T\"\n");
      project.write("main.zscene", camera_scene);
      project.write("s.zx", "CREATE S[\n  CREATE Update(FLOAT dt)[ ]\n]\n");
      const std::string before = "a picture written before";
      if (r.folder) fs::create_directories(project.path() / name / "inside");
      else project.write(name, before);
      Launch launch{ZUB_PLAYER, {".", "--screenshot", name, "--frames", "1", "--size", "48x32"}, project.path()};
      launch.file_size = r.file_size;
      auto o = run(launch);
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(project.path())) left.push_back(e.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"main.zscene", "s.zx", name, "zub.project"})) << "no sibling is left";
      if (!r.file_size && !r.folder) {
        EXPECT_EQ(o.exit_code, 0) << o.err;
        int w = 0, h = 0, comp = 0;
        unsigned char* back = stbi_load((project.path() / name).c_str(), &w, &h, &comp, 4);
        EXPECT_TRUE(back != nullptr && w == 48 && h == 32);
        stbi_image_free(back);
        continue;
      }
      EXPECT_EQ(o.exit_code, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_TRUE(last_line(o.err).starts_with("zub-player: saving the screenshot: could not write " + name + ": "))
          << o.err;
      if (r.folder) EXPECT_TRUE(fs::is_directory(project.path() / name / "inside"));
      else EXPECT_EQ(project.read(name), before);
    }
  }
}

// What the game writes as it stops (its Final's save and lines) is written, the
// picture is the same, and the exit code says how it went, whether the game ends
// cleanly or fails in its Final.
TEST(Screenshot, AStoppingGameWritesAllItWritesBeforeTheRunEnds) {
  struct Row {
    const char* what;
    const char* final_body;
    const char* err_line;  // empty: a clean run
  };
  const Row rows[] = {
      {"clean", "Save.Set(\"end\", 7)\n    DISPLAY[\"final\"]", ""},
      {"failing in Final", "Save.Set(\"end\", 7)\n    DISPLAY[\"final\"]\n    Transform.Nope()",
       "zub-player: a script failed: s.zx:7: Transform.Nope: unknown member `Nope`"},
  };
  std::optional<std::string> first_picture;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Scratch project;
    project.write("zub.project", "[project]\ntitle = \"T\"\n");
    project.write("main.zscene", camera_scene);
    project.write("s.zx", fmt::format("TAKE Transform\nTAKE Save\nCREATE S[\n  CREATE Final()[\n    {}\n  ]\n]\n",
                                      r.final_body));
    Launch launch{ZUB_PLAYER, {".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path()};
    launch.env = {{"ZUB_SAVE_FILE", (project.path() / "save.json").string()}};
    auto o = run(launch);
    if (*r.err_line) {
      EXPECT_EQ(o.exit_code, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(last_line(o.err), r.err_line);
    } else {
      EXPECT_EQ(o.exit_code, 0) << o.err;
      EXPECT_EQ(o.out, "screenshot written to a.png\n");
    }
    EXPECT_NE(o.err.find("final"), std::string::npos) << o.err;
    auto bytes = [&](const char* name) {
      std::ifstream in(project.path() / name, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_NE(bytes("save.json").find("\"end\""), std::string::npos) << bytes("save.json");
    EXPECT_EQ(load(project.path() / "a.png").width, 32);
    const std::string picture = bytes("a.png");
    if (!first_picture) first_picture = picture;
    EXPECT_TRUE(picture == *first_picture) << "the picture differs from the clean run's";
  }
}

// The device is made beside the game's build, and either may end first; the error
// reported is the one of a run that built the world before making the device: a world
// that does not build wins over a device that cannot be made. Nothing is left behind:
// no picture, no other file, and the device made meanwhile is let go without a crash.
// The main scene is read before the device's start begins; a read that fails is still
// the build's error, whether the device is made or refused after it.
TEST(Screenshot, AWorldThatDoesNotBuildWinsOverTheDeviceWhicheverEndsFirst) {
  Scratch project;
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  project.write("main.zscene", camera_scene);
  project.write("missing/zub.project", "[project]\ntitle = \"M\"\n");
  // Read before the device's start begins, and refused by the build after it.
  project.write("binary/zub.project", "[project]\ntitle = \"B\"\n");
  project.write("binary/main.zscene", "{\"version\": 1, \"entities\": [\xff\xfe]}");
  project.write("folder/zub.project", "[project]\ntitle = \"F\"\n");
  fs::create_directories(project.path() / "folder/main.zscene");
  // Each loads for a good part of a second, longer than a device takes to be made or refused.
  project.write("late/zub.project", "[project]\ntitle = \"L\"\n");
  project.write("late/main.zscene", large_scene(400000, true));
  project.write("slow/zub.project", "[project]\ntitle = \"S\"\n");
  project.write("slow/main.zscene", large_scene(400000, false));
  const std::map<std::string, std::string>& no_driver = no_vulkan_driver();
  const std::map<std::string, std::string> driver;
  struct Row {
    const char* what;
    const char* folder;
    const std::map<std::string, std::string>& env;
    const char* err_line;
  };
  const Row rows[] = {
      {"main scene missing, no device", "missing", no_driver, "zub-player: loading main scene `main.zscene`"},
      {"a game that builds, no device", ".", no_driver, "zub-player: creating Vulkan instance"},
      {"main scene missing while the device is made", "missing", driver,
       "zub-player: loading main scene `main.zscene`"},
      {"main scene not text, no device", "binary", no_driver,
       "zub-player: loading main scene `main.zscene`: reading main.zscene: stream did not contain valid UTF-8"},
      {"main scene not text while the device is made", "binary", driver,
       "zub-player: loading main scene `main.zscene`: reading main.zscene: stream did not contain valid UTF-8"},
      {"main scene a folder, no device", "folder", no_driver,
       "zub-player: loading main scene `main.zscene`: reading main.zscene: Is a directory"},
      {"main scene a folder while the device is made", "folder", driver,
       "zub-player: loading main scene `main.zscene`: reading main.zscene: Is a directory"},
      {"a scene failing at its end, the device made before", "late", driver,
       "zub-player: duplicate entity id 1 in scene"},
      {"a scene failing at its end, the device refused before", "late", no_driver,
       "zub-player: duplicate entity id 1 in scene"},
      {"a large game that builds, the device refused while it loads", "slow", no_driver,
       "zub-player: creating Vulkan instance"},
  };
  auto files = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(project.path())) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<fs::path> before = files();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto o = run({ZUB_PLAYER, {row.folder, "--screenshot", "a.png", "--frames", "1", "--size", "8x8"}, project.path(),
                  row.env});
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(last_line(o.err).starts_with(row.err_line)) << o.err;
    EXPECT_EQ(files(), before);
  }
}

// Each error line the renderer writes to the game's Console is logged once, under the renderer's target.
TEST(Screenshot, RenderConsoleErrorsAreLoggedOnce) {
  Scratch project;
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  project.write("bad.glsl", "#version 450\nvoid main() { nope }\n");
  project.write("main.zscene", R"({"version": 1, "entities": [
  {"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 5]}, "camera": {"active": true}},
  {"id": 2, "name": "Box", "model": {"mesh": "Cube", "fragment_shader": "bad.glsl"}},
  {"id": 3, "name": "Lamp", "light": {"kind": "point", "color": [1.0, 2.0, 1.0], "intensity": 3e38}}]})");
  auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
  EXPECT_EQ(o.exit_code, 0) << o.err;
  auto count = [&](std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = o.err.find(text); at != std::string::npos; at = o.err.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("material shader bad.glsl: "), 1u) << o.err;
  EXPECT_EQ(count("zub_render::vulkan: material shader bad.glsl: "), 1u) << o.err;
  EXPECT_EQ(count("zub_render::vulkan: light Lamp: "), 1u) << o.err;
  EXPECT_EQ(count("light Lamp: its colour times intensity is not finite; it is skipped"), 1u) << o.err;
}

// The garden sample with `shader` written at `path` and given to the Spinner's model.
bool garden_with_shader(const Scratch& game, const std::string& path, const std::string& shader) {
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", game.path(), fs::copy_options::recursive);
  game.write(path, shader);
  std::ifstream in(game.path() / "main.zscene");
  std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string_view model = R"("model": {)";
  const std::size_t at = scene.find(model, scene.find(R"("name": "Spinner")"));
  if (at == std::string::npos) return false;
  scene.insert(at + model.size(), fmt::format(R"("fragment_shader": "{}", )", path));
  game.write("main.zscene", scene);
  return true;
}

// A shader file the game carries never ends the program: a long sum compiles, one past
// the bound (or macros multiplying it) is refused as other shader errors are.
TEST(Screenshot, LongMaterialShadersCompileOrAreRefused) {
  auto sum = [](int terms) {
    std::string s = "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 out_color;\n"
                    "void main() { float s = v_uv.x; s = s";
    for (int i = 0; i < terms; ++i) s += "+s";
    return s + "; out_color = vec4(s, 0.0, 1.0, 1.0); }\n";
  };
  std::string doubling = "#version 450\nlayout(location = 0) out vec4 out_color;\n#define A0 1.0\n";
  for (int i = 1; i <= 30; ++i) doubling += "#define A" + std::to_string(i) + " (A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + ")\n";
  doubling += "void main() { out_color = vec4(A30); }\n";
  struct Row {
    const char* what;
    std::string shader;
    const char* refusal;  // the Console line's end; none: no error
  };
  const Row rows[] = {
      {"15,000 terms", sum(15000), nullptr},
      {"40,000 terms", sum(40000), "the GLSL text is over the limit of 65536 tokens with its macros expanded"},
      {"macros doubling 30 times", doubling, "the GLSL text is over the limit of 65536 tokens with its macros expanded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scratch game;
    ASSERT_TRUE(garden_with_shader(game, "shaders/chain.glsl", row.shader));
    auto o = player({".", "--screenshot", "out.png", "--frames", "2", "--size", "64x64"}, game.path());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "screenshot written to out.png\n");
    const std::string line = "zub_render::vulkan: material shader shaders/chain.glsl: ";
    if (row.refusal) EXPECT_NE(o.err.find(line + row.refusal + "\n"), std::string::npos) << o.err;
    else EXPECT_EQ(o.err.find(line), std::string::npos) << o.err;
  }
}

// Shaders of a kilobyte or so that ask the driver or the device for unbounded work (every
// call inlined, every element of a value expanded, deep nesting, long switches, many calls
// from one function, loops whose rounds multiply past the work per pixel) are refused
// before a pipeline is made, as GLSL and as SPIR-V, in bounded time and memory, the line
// naming the file; the shapes within the bounds (loops of plain rounds, loops bound at run
// time, loops inside loops, a loop around calls, many small functions) draw their frames.
TEST(Screenshot, MaterialShadersAskingTheDriverTooMuchAreRefused) {
  const std::string head = "#version 450\n#extension GL_EXT_control_flow_attributes : require\n"
                           "layout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 out_color;\n";
  auto tree = [&](int levels) {
    std::string s = head + "float f0(float x) { return sin(x); }\n";
    for (int i = 1; i <= levels; ++i)
      s += fmt::format("float f{}(float x) {{ return f{}(x) + f{}(x * 0.5); }}\n", i, i - 1, i - 1);
    return s + fmt::format("void main() {{ out_color = vec4(f{}(v_uv.x), 0.0, 0.0, 1.0); }}\n", levels);
  };
  auto arrays = [&](int numbers, int count) {
    std::string s = head + "void main() { out_color = vec4(0.0);\n";
    for (int a = 0; a < count; ++a) {
      s += "{ float t[] = float[](";
      for (int i = 0; i < numbers; ++i) s += fmt::format("{}{}.5", i ? "," : "", a * numbers + i);
      s += fmt::format("); out_color.x += t[int(v_uv.x * {}.0)]; }}\n", numbers);
    }
    return s + "}\n";
  };
  auto spirv = [](const std::string& glsl) {
    auto words = zub::graphics::compile_glsl(glsl + "//! entry fragment fs_main\n", "test");
    EXPECT_TRUE(words) << words.error().chain();
    return words ? std::string(reinterpret_cast<const char*>(words->data()), words->size() * 4) : std::string();
  };
  const std::string inlined = "too large for the driver: its code with every call inlined is ";
  const std::string value = "too large for the driver: it holds a value of ";
  const std::string unrolled = head + "void main() { float s = v_uv.y;\n"
                               "[[unroll]] for (int i = 0; i < 20; i++) [[unroll]] for (int j = 0; j < 20; j++)\n"
                               "[[unroll]] for (int k = 0; k < 20; k++) { s += sin(s * v_uv.x); }\n"
                               "out_color = vec4(s, 0.0, 0.0, 1.0); }\n";
  std::string deep = head + "void main() { float s = v_uv.x;\n";
  for (int i = 0; i < 1000; ++i) deep += "if (s > 0.1) { s += 0.01;\n";
  deep += std::string(1000, '}') + "\nout_color = vec4(s); }\n";
  std::string cases = head + "void main() { float s = v_uv.x; switch (int(s * 9000.0)) {\n";
  for (int i = 0; i < 6000; ++i) cases += fmt::format("case {}: s += {}.5; break;\n", i, i);
  cases += "}\nout_color = vec4(s); }\n";
  auto nested = [&](int depth, int rounds) {
    std::string loops = "s += sin(s * v_uv.x);";
    for (int i = 0; i < depth; ++i)
      loops = fmt::format("for (int i{0} = 0; i{0} < {1}; i{0}++) {{ {2} }}", i, rounds, loops);
    return head + "void main() { float s = v_uv.y;\n" + loops + "\nout_color = vec4(s, 0.0, 0.0, 1.0); }\n";
  };
  // `loop` (a loop statement's head) around `sines` sines.
  auto around = [&](const std::string& loop, int sines) {
    std::string s = head + "void main() { float s = v_uv.x;\n" + loop + " {";
    for (int i = 0; i < sines; ++i) s += " s += sin(s);";
    return s + " }\nout_color = vec4(fract(s), 0.0, 0.0, 1.0); }\n";
  };
  // A loop of `rounds` around a call tree of 64 sines.
  auto tree_in_loop = [&](int rounds) {
    std::string s = tree(6);
    const std::string call = "out_color = vec4(f6(v_uv.x), 0.0, 0.0, 1.0);";
    s.replace(s.find(call), call.size(),
              fmt::format("float s = v_uv.x; for (int i = 0; i < {}; i++) s += f6(s); out_color = vec4(fract(s));",
                          rounds));
    return s;
  };
  auto small_functions = [&](int n) {
    std::string s = head + "float s;\n";
    for (int i = 0; i < n; ++i) s += fmt::format("void f{}() {{ s *= 1.0001; }}\n", i);
    s += "void main() { s = v_uv.x;\n";
    for (int i = 0; i < n; ++i) s += fmt::format("f{}();\n", i);
    return s + "out_color = vec4(fract(s), 0.0, 0.0, 1.0); }\n";
  };
  const std::string per_pixel = "too large for the driver: its work per pixel with every loop round counted is ";
  struct Row {
    const char* what;
    const char* file;
    std::string shader;
    std::string refusal;  // the start of the Console line's end; empty: drawn
  };
  const Row rows[] = {
      {"call tree of 16 levels", "shaders/tree.glsl", tree(16), inlined},
      {"call tree of 20 levels", "shaders/tree.glsl", tree(20), inlined},
      {"call tree of 20 levels as SPIR-V", "shaders/tree.spv", spirv(tree(20)), inlined},
      {"constructor of 16,000 numbers", "shaders/table.glsl", arrays(16000, 1), value + "16000 numbers"},
      {"constructor of 16,000 numbers as SPIR-V", "shaders/table.spv", spirv(arrays(16000, 1)), value + "16000 numbers"},
      {"constructors of 1,000 numbers", "shaders/table.glsl", arrays(1000, 1), value + "1000 numbers"},
      {"many constructors of 256 numbers", "shaders/tables.glsl", arrays(256, 8), inlined},
      {"local array of a million numbers", "shaders/local.glsl",
       head + "void main() { float a[1000000]; a[int(v_uv.x * 9.0)] = v_uv.y; out_color = vec4(a[int(v_uv.y * 9.0)]); }\n",
       value + "1000000 numbers"},
      {"branches 1,000 deep", "shaders/deep.glsl", deep, "too large for the driver: its branches and loops nest 1000 deep"},
      {"switch of 6,000 cases", "shaders/cases.glsl", cases, inlined},
      {"loops the driver is told to unroll", "shaders/loops.glsl", unrolled, ""},
      {"loops of four steps nested twelve deep", "shaders/loops.glsl", nested(12, 4), per_pixel},
      {"loops of eight steps nested four deep", "shaders/loops.glsl", nested(4, 8), ""},
      {"a loop of 1,000 rounds", "shaders/loop.glsl", around("for (int i = 0; i < 1000; i++)", 1), ""},
      {"a loop of a million rounds around a hundred sines", "shaders/loop.glsl",
       around("for (int i = 0; i < 1000000; i++)", 100), per_pixel},
      {"a loop of a million rounds as SPIR-V", "shaders/loop.spv",
       spirv(around("for (int i = 0; i < 1000000; i++)", 100)), per_pixel},
      {"a loop bound at run time", "shaders/loop.glsl", around("for (int i = 0; i < int(v_uv.x * 100.0); i++)", 1), ""},
      {"a loop bound at run time around a hundred sines", "shaders/loop.glsl",
       around("for (int i = 0; i < int(v_uv.x * 100.0); i++)", 100), per_pixel},
      {"a loop whose counter the body resets", "shaders/loop.glsl",
       around("for (int i = 0; i < 10; i = s > 0.5 ? 0 : i + 1)", 100), per_pixel},
      {"a loop of 20 rounds around a call tree", "shaders/tree.glsl", tree_in_loop(20), ""},
      {"a loop of 100,000 rounds around a call tree", "shaders/tree.glsl", tree_in_loop(100000), per_pixel},
      {"1,000 small functions each called once", "shaders/calls.glsl", small_functions(1000), ""},
      {"8,000 small functions each called once", "shaders/calls.spv", spirv(small_functions(8000)), inlined},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scratch game;
    ASSERT_TRUE(garden_with_shader(game, row.file, row.shader));
    auto o = run({ZUB_PLAYER,
                  {".", "--screenshot", "out.png", "--frames", "2", "--size", "160x120"},
                  game.path(),
                  {},
                  {},
                  rlim_t{4} << 30,
                  std::chrono::seconds(30)});
    ASSERT_FALSE(o.timed_out) << o.err;
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "screenshot written to out.png\n");
    const std::string line = fmt::format("zub_render::vulkan: material shader {}: ", row.file);
    if (row.refusal.empty()) EXPECT_EQ(o.err.find(line), std::string::npos) << o.err;
    else EXPECT_NE(o.err.find(line + row.refusal), std::string::npos) << o.err;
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

// The player for three frames on a game whose one script takes the three modules and
// runs `body` (from line 6) in its Update, with a minute's deadline.
Outcome run_update(const std::array<const char*, 3>& takes, const std::string& body) {
  Scratch project;
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  project.write("main.zscene", camera_scene);
  project.write("s.zx", fmt::format("TAKE {}\nTAKE {}\nTAKE {}\nCREATE S[\n  CREATE Update(FLOAT dt)[\n    {}\n  ]\n]\n",
                                    takes[0], takes[1], takes[2], body));
  Launch launch{ZUB_PLAYER, {".", "--screenshot", "a.png", "--frames", "3", "--size", "32x32"}, project.path()};
  launch.env = {{"ZUB_SAVE_FILE", (project.path() / "save.json").string()}};
  launch.deadline = std::chrono::seconds(60);
  return run(launch);
}

// Turning a huge list into text in a game's Update is work the step budget
// counts: the frame ends with the budget's message in a fraction of a second,
// not after a second of writing text nobody asked to be so long.
TEST(Screenshot, ConversionsInUpdateEndAtTheStepBudget) {
  const std::string budget = "script ran too long without returning (infinite LOOP?)";
  struct Row {
    const char* body;      // the Update's statements, from line 6
    std::string err_line;  // the run's last line, after "a script failed: s.zx:"
  } rows[] = {
      {"STRING s: STRING(RANGE(-8169662, 7940))", "6: " + budget},
      {"STRING s: \"a\" + RANGE(-8169662, 7940)", "6: " + budget},
      {"STRING s: RANGE(-8169662, 7940).Join(\",\")", "6: " + budget},
      {"OBJECT O: {}\n    O[RANGE(-8169662, 7940)]: 1", "7: " + budget},
      // The last line's items fit in the steps left, the bytes they make do not.
      {"INDEX L: RANGE(100000)\n    LOOP(TRUE)[ Log.Info(L) ]",
       "7: Log.Info: " + budget +
           ": the step budget ran out (4998664 of its 5000000 steps spent) in one operation that needed 10763 more, a "
           "step for each item, or 64 bytes of text, it goes through"},
      {"Log.Info(\"n\", RANGE(0, 160000))", "6: Log.Info: value is too large to display"},
      {"Entity.SetName(RANGE(-8169662, 7940))", "6: Entity.SetName: " + budget},
      {"Save.Set(\"k\", RANGE(-8169662, 7940))", "6: Save.Set: " + budget},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    auto o = run_update({"Log", "Entity", "Save"}, r.body);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(last_line(o.err), "zub-player: a script failed: s.zx:" + r.err_line) << o.err;
  }
}

// Work a built-in does on every item of a list or object (searching, copying, moving,
// splitting, naming layers or keys) counts against the step budget as a loop doing it
// would: a game's Update that repeats it ends with the budget's message, not after
// hours of frames.
TEST(Screenshot, ListWorkInUpdateEndsAtTheStepBudget) {
  // The budget's message names what the step that passed it needed, and how far the Update got.
  auto budget = [](uint64_t spent, uint64_t needed) {
    return fmt::format("script ran too long without returning (infinite LOOP?): the step budget ran out ({} of its "
                       "5000000 steps spent) in one operation that needed {} more, a step for each item, or 64 bytes "
                       "of text, it goes through",
                       spent, needed);
  };
  struct Row {
    const char* body;      // the Update's statements, from line 6: the list, then the repeated work
    std::string err_line;  // the run's last line, after "a script failed: s.zx:"
  } rows[] = {
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ L.Find(-1) ]", "7: " + budget(4250012, 1000000)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ L.Contains(-1) ]", "7: " + budget(4250012, 1000000)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ INDEX C: L.Copy() ]", "7: " + budget(4250012, 1000000)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ L.Reverse() ]", "7: " + budget(4250012, 1000000)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ INDEX C: L + L ]", "7: " + budget(4250008, 2000000)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ L.Insert(0, 1) ]", "7: " + budget(4250018, 1000004)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ L.Remove(0) ]", "7: " + budget(4250006, 999996)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ GRAB i IN L [ EXIT ] ]", "7: " + budget(4250020, 1000000)},
      {"OBJECT O: {}\n    GRAB i IN 300000 [ O[STRING(i)]: 1 ]\n    LOOP(TRUE)[ INDEX K: O.Keys() ]",
       "8: " + budget(4800033, 300000)},
      {"OBJECT O: {}\n    GRAB i IN 300000 [ O[STRING(i)]: 1 ]\n    LOOP(TRUE)[ GRAB k IN O [ EXIT ] ]",
       "8: " + budget(4800061, 300000)},
      {"STRING T: RANGE(200000).Join(\"\")\n    LOOP(TRUE)[ INDEX C: T.Split(\"\") ]",
       "7: " + budget(4707658, 1088892)},
      {"STRING T: RANGE(200000).Join(\"\")\n    LOOP(TRUE)[ GRAB c IN T [ EXIT ] ]",
       "7: " + budget(4622593, 1088890)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ Physics.FindNear(VECTOR(0, 0, 0), 1, L) ]",
       "7: Physics.FindNear: " + budget(4250012, 1000000)},
      {"INDEX L: RANGE(1000000)\n    LOOP(TRUE)[ Input.Bind(\"jump\", L) ]", "7: Input.Bind: " + budget(4250012, 1000000)},
      {"Save.Set(\"k\", RANGE(1000000))\n    LOOP(TRUE)[ Save.Get(\"k\") ]", "7: Save.Get: " + budget(4250010, 1000000)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    auto o = run_update({"Physics", "Input", "Save"}, r.body);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(last_line(o.err), "zub-player: a script failed: s.zx:" + r.err_line) << o.err;
  }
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
       "zub-player: a script failed: s.zx: the link points outside the project"},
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

// An hour of stereo silence at 48 kHz as FLAC: some 600 KB, 1.3 GB once decoded.
bool hour_of_silence(const fs::path& file) {
  return ffmpeg("-f lavfi -i anullsrc=r=48000:cl=stereo -t 3600 -c:a flac \"" + file.string() + "\"");
}

// The player on the project with one play_on_start source for each clip, in a child of
// 4.5 GiB of address space (the software Vulkan driver reserves some 4) and 30 s.
Launch play_on_start_launch(const Scratch& project, const std::vector<std::string>& clips) {
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  std::string entities = R"({"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 5]}, "camera": {"active": true}})";
  for (std::size_t i = 0; i < clips.size(); ++i)
    entities += fmt::format(R"(, {{"id": {}, "name": "S{}", "audio": {{"clip": "{}", "play_on_start": true}}}})", i + 2,
                            i, clips[i]);
  project.write("main.zscene", R"({"version": 1, "entities": [)" + entities + "]}");
  Launch launch{ZUB_PLAYER, {".", "--screenshot", "a.png", "--frames", "3", "--size", "32x32"}, project.path()};
  launch.address_space = rlim_t{4608} << 20;
  launch.deadline = std::chrono::seconds(30);
  return launch;
}

Outcome play_on_start(const Scratch& project, const std::vector<std::string>& clips) {
  return run(play_on_start_launch(project, clips));
}

// Not one of the sounds was decoded up to the limit (1 GiB), which the address
// sanitizer's own memory (a player of some 780 MB there) must not hide.
void expect_nothing_decoded_to_the_limit(const Outcome& o) {
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(o.peak_rss_kib, 1024 * 1024);
#else
  EXPECT_LT(o.peak_rss_kib, 600 * 1024);
#endif
}

// Three hour-long FLAC files on play_on_start sources, and a FIFO: each is refused from
// what it declares, before anything is decoded, and the reason is logged once beside
// the Console line of its play.
TEST(Screenshot, SoundsPastTheLimitAreRefusedUndecodedAndSayWhy) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test sounds";
  Scratch project;
  fs::create_directories(project.path() / "a");
  ASSERT_TRUE(hour_of_silence(project.path() / "a/s1.flac"));
  fs::copy_file(project.path() / "a/s1.flac", project.path() / "a/s2.flac");
  fs::copy_file(project.path() / "a/s1.flac", project.path() / "a/s3.flac");
  ASSERT_EQ(::mkfifo((project.path() / "a/pipe.wav").c_str(), 0600), 0);
  const std::vector<std::string> clips = {"a/s1.flac", "a/s2.flac", "a/s3.flac", "a/pipe.wav"};
  auto o = play_on_start(project, clips);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  for (const std::string& clip : clips) {
    SCOPED_TRACE(clip);
    const std::string reason =
        clip.ends_with(".flac") ? clip + ": the decoded sound is larger than the limit of 1073741824 bytes"
                                : clip + ": not a regular file";
    EXPECT_EQ(count_of(o.err, reason), 1u) << o.err;
    EXPECT_EQ(count_of(o.err, "[audio] " + clip + " couldn't be played"), 1u) << o.err;
  }
  expect_nothing_decoded_to_the_limit(o);
}

// Clears the total-samples field of a FLAC file's STREAMINFO, as a writer that cannot
// seek back leaves it.
void unstate_flac_length(const fs::path& file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  char b[26];
  f.read(b, sizeof b);
  b[21] = static_cast<char>(b[21] & 0xF0);
  b[22] = b[23] = b[24] = b[25] = 0;
  f.seekp(0);
  f.write(b, sizeof b);
}

// The same three hour-long sounds, their lengths left unstated: each frame still
// numbers itself, so each is refused from where its last frame ends, before anything is
// decoded and before the first frame is shown (each was decoded to 1 GiB before).
TEST(Screenshot, SoundsOfUnstatedLengthPastTheLimitAreRefusedUndecoded) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test sounds";
  Scratch project;
  fs::create_directories(project.path() / "a");
  ASSERT_TRUE(hour_of_silence(project.path() / "a/s1.flac"));
  unstate_flac_length(project.path() / "a/s1.flac");
  fs::copy_file(project.path() / "a/s1.flac", project.path() / "a/s2.flac");
  fs::copy_file(project.path() / "a/s1.flac", project.path() / "a/s3.flac");
  // A short one of unstated length still plays.
  ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 -c:a flac \"" +
                     (project.path() / "a/short.flac").string() + "\""));
  unstate_flac_length(project.path() / "a/short.flac");
  const std::vector<std::string> clips = {"a/s1.flac", "a/s2.flac", "a/s3.flac", "a/short.flac"};
  auto o = play_on_start(project, clips);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  for (const std::string& clip : clips) {
    SCOPED_TRACE(clip);
    const std::size_t refused = clip == "a/short.flac" ? 0 : 1;
    EXPECT_EQ(count_of(o.err, clip + ": the decoded sound is larger than the limit of 1073741824 bytes"), refused)
        << o.err;
    EXPECT_EQ(count_of(o.err, "[audio] " + clip + " couldn't be played"), refused) << o.err;
  }
  expect_nothing_decoded_to_the_limit(o);
}

// Bytes that hold no FLAC frame header (no 0xFF), 6 MiB of them: past the 5 MiB searched
// from the end for the last frame, so the length cannot be measured.
void bury_flac_end(const fs::path& file) {
  std::ofstream f(file, std::ios::binary | std::ios::app);
  const std::string zeros(std::size_t{6} << 20, '\0');
  f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// 50 minutes of AAC silence as raw ADTS frames (a minute repeated, as ADTS streams may
// be), with a stray byte after the first frame: the walk over the frame headers stops
// there, while the decoder finds the next frame and goes on.
bool adts_past_its_measure(const fs::path& file) {
  const fs::path minute = file.string() + ".minute.aac";
  if (!ffmpeg("-f lavfi -i anullsrc=r=48000:cl=stereo -t 60 -c:a aac -b:a 32k -f adts \"" + minute.string() + "\""))
    return false;
  std::ifstream in(minute, std::ios::binary);
  const std::string one((std::istreambuf_iterator<char>(in)), {});
  in.close();
  fs::remove(minute);
  if (one.size() < 7) return false;
  const std::size_t first = std::size_t(one[3] & 0x03) << 11 | std::size_t(std::uint8_t(one[4])) << 3 |
                            std::uint8_t(one[5]) >> 5;
  std::ofstream out(file, std::ios::binary);
  out.write(one.data(), static_cast<std::streamsize>(first));
  out.put('\0');
  out.write(one.data() + first, static_cast<std::streamsize>(one.size() - first));
  for (int i = 1; i < 50; ++i) out.write(one.data(), static_cast<std::streamsize>(one.size()));
  return true;
}

// Sounds whose length cannot be told before they are decoded (a FLAC of unstated length
// with no frame to be found near its end, an ADTS stream whose headers stop being
// readable) are decoded up to what is left of the budget: aside, so the first frame
// does not wait for them. The picture is written before any of them is refused, in
// about the time a game without them takes; the run then reports each of them, and the
// short sound among them plays.
TEST(Screenshot, SoundsBeingDecodedDoNotHoldTheFirstFrame) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test sounds";
  Scratch sounds;
  ASSERT_TRUE(hour_of_silence(sounds.path() / "buried.flac"));
  unstate_flac_length(sounds.path() / "buried.flac");
  bury_flac_end(sounds.path() / "buried.flac");
  ASSERT_TRUE(adts_past_its_measure(sounds.path() / "stray.aac"));
  ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 -c:a flac \"" +
                     (sounds.path() / "short.flac").string() + "\""));
  struct Row {
    const char* what;
    std::vector<std::string> hostile;  // copies of the hostile sounds, beside the short one
  };
  const Row rows[] = {
      {"only the short sound", {}},
      {"two buried FLAC files", {"buried.flac", "buried.flac"}},
      {"a buried FLAC file and a stray ADTS stream", {"buried.flac", "stray.aac"}},
  };
  std::chrono::duration<double> alone{};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Scratch project;
    fs::create_directories(project.path() / "a");
    std::vector<std::string> clips;
    for (std::size_t i = 0; i < r.hostile.size(); ++i) {
      const std::string& from = r.hostile[i];
      clips.push_back(fmt::format("a/h{}{}", i, fs::path(from).extension().string()));
      fs::copy_file(sounds.path() / from, project.path() / clips.back());
    }
    fs::copy_file(sounds.path() / "short.flac", project.path() / "a/short.flac");
    clips.push_back("a/short.flac");
    Launch launch = play_on_start_launch(project, clips);
    // The software Vulkan driver reserves some 4 GiB, beside the 1 GiB being decoded.
    launch.address_space = rlim_t{6} << 30;
    launch.deadline = std::chrono::seconds(120);  // the run decodes them all before it ends
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::duration<double>> pictured;
    std::string err_when_pictured;
    launch.watch = [&](const Outcome& so_far, pid_t) {
      if (pictured || !fs::exists(project.path() / "a.png")) return;
      pictured = std::chrono::steady_clock::now() - start;
      err_when_pictured = so_far.err;
    };
    auto o = run(launch);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    ASSERT_TRUE(pictured);
    const std::string refused = ": the decoded sound is larger than the limit of 1073741824 bytes";
    EXPECT_EQ(count_of(err_when_pictured, refused), 0u) << "a sound was decoded before the picture:\n" << err_when_pictured;
    for (const std::string& clip : clips) {
      SCOPED_TRACE(clip);
      const std::size_t expected = clip == "a/short.flac" ? 0 : 1;
      EXPECT_EQ(count_of(o.err, clip + refused), expected) << o.err;
      EXPECT_EQ(count_of(o.err, "[audio] " + clip + " couldn't be played"), expected) << o.err;
    }
    if (r.hostile.empty()) {
      alone = *pictured;
      continue;
    }
    // Decoded before the first frame, each took some 2.5 s.
    EXPECT_LT(pictured->count(), alone.count() + 2.5) << "the game alone was pictured after " << alone.count() << " s";
  }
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
// column, and one whose squared length passes the f32 range would pose as no rotation
// at all: each is refused when the scene is read, named by its clip, track and key, as
// a number beyond the f32 range is.
TEST(Screenshot, RigKeysThatCannotBeSampledAreRefusedWithTheirPath) {
  const std::string key = "zub-player: in rigged.zscene: invalid scene file: scene entity 3 \"Figure\": component "
                          "`rig`: clip 1 \"Bend\": track 1 \"Top\": key 2: field `rotation`: ";
  const std::string zero = key + "a key rotation of length zero has no direction";
  const std::string overlong = key + "a key rotation whose squared length passes the f32 range cannot be normalised";
  struct Row {
    std::string rotation, line;
  };
  const Row rows[] = {
      {"[0, 0, 0, 0]", zero},
      {"[0, -0.0, 1e-30, 0]", zero},
      {"[0, 0, -1e39, 0.93]", key + "number out of range for f32"},
      {"[3e38, 3e38, 0, 0]", overlong},
      {"[-1e19, 1e19, 1e19, 1e19]", overlong},
      {"[0, 0, -0.5, 0.5]", ""},  // not of unit length, but it has a direction
      {"[0, 0, -1e18, 1e18]", ""},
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

// A terrain that could not be drawn (no size, heights out of all range) vanished
// without a word: the player says what is wrong and where, and draws nothing.
TEST(Screenshot, TerrainsThatCannotBeDrawnAreRefusedWithTheirField) {
  const std::string at = "zub-player: in main.zscene: invalid scene file: scene entity 4 \"Ground\": component `terrain`: ";
  struct Row {
    std::function<void(std::string&)> spoil;
    std::string line;
  };
  auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    const auto found = text.find(from);
    ASSERT_NE(found, std::string::npos) << from;
    text.replace(found, from.size(), to);
  };
  const Row rows[] = {
      {[&](std::string& t) { replace(t, R"("size": 40.0)", R"("size": -5)"); },
       at + "field `size`: a terrain's size must be more than 0, not -5"},
      {[&](std::string& t) { replace(t, "\"heights\": [\n          0.0,\n          0.0,", "\"heights\": [3e38, -3e38,"); },
       at + "field `heights`: height 1 of 81 is 3e+38, beyond the limit of ±1000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Scratch project;
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project.path(), fs::copy_options::recursive);
    std::ifstream in(project.path() / "main.zscene");
    std::string scene((std::istreambuf_iterator<char>(in)), {});
    in.close();
    r.spoil(scene);
    project.write("main.zscene", scene);
    auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(last_line(o.err), r.line);
    EXPECT_FALSE(fs::exists(project.path() / "a.png"));
  }
}

// A Transform no scene may hold (a scale past what can be drawn, a rotation of no
// direction) is refused with where it stands instead of vanishing without a word.
TEST(Screenshot, TransformsThatCannotBeDrawnAreRefusedWithTheirField) {
  const std::string at =
      "zub-player: in main.zscene: invalid scene file: scene entity 4 \"Ground\": component `transform`: ";
  struct Row {
    std::string transform, line;
  };
  const Row rows[] = {
      {R"("rotation": [0, 0, 0, 1], "scale": [1, 3e38, 1])", at + "field `scale`: a scale of 3e+38 passes the limit of ±1e+12"},
      {R"("rotation": [0, 0, 0, 0], "scale": [1, 1, 1])", at + "field `rotation`: a rotation of length zero has no direction"},
      {R"("rotation": [3e38, 0, 3e38, 0], "scale": [-1, 1, 1])", ""},  // normalised, and mirrored
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.transform);
    Scratch project;
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project.path(), fs::copy_options::recursive);
    std::ifstream in(project.path() / "main.zscene");
    std::string scene((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The ground's transform, the record before its terrain.
    const auto terrain = scene.find("\"terrain\"");
    ASSERT_NE(terrain, std::string::npos);
    const auto rotation = scene.rfind("\"rotation\"", terrain);
    const auto end = scene.find("}", scene.find("\"scale\"", rotation));
    scene.replace(rotation, end - rotation, r.transform);
    project.write("main.zscene", scene);
    auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
    if (r.line.empty()) {
      EXPECT_EQ(o.exit_code, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(last_line(o.err), r.line);
    EXPECT_FALSE(fs::exists(project.path() / "a.png"));
  }
}

// A mirror turns every face's winding over: a mirrored cube and a mirrored terrain are
// drawn as their plain selves (both are symmetric across the mirror), not inside out
// or culled away.
TEST(Screenshot, MirroredObjectsAreDrawnTheRightWayOut) {
  auto picture = [](const std::string& scale) {
    Scratch project;
    project.write("zub.project", "[project]\ntitle = \"Mirror\"\nversion = \"1.0.0\"\nmain_scene = \"main.zscene\"\n");
    const std::string t = R"("rotation": [0, 0, 0, 1], "scale": )" + scale;
    project.write("main.zscene", R"({"version": 1, "entities": [
      {"id": 1, "name": "Camera", "transform": {"translation": [0, 3, 6], "rotation": [-0.2588, 0, 0, 0.9659], "scale": [1, 1, 1]},
       "camera": {"projection": {"kind": "Perspective", "fov_y": 50.0, "near": 0.1, "far": 100.0}, "active": true}},
      {"id": 2, "name": "Sun", "transform": {"translation": [0, 5, 0], "rotation": [-0.3, 0.3, 0.1, 0.9], "scale": [1, 1, 1]},
       "light": {"kind": "directional", "color": [1, 1, 1], "intensity": 2}},
      {"id": 3, "name": "Cube", "transform": {"translation": [0, 1, 0], )" + t + R"(}, "model": {"mesh": "Cube", "color": [0.9, 0.2, 0.2, 1]}},
      {"id": 4, "name": "Ground", "transform": {"translation": [0, 0, 0], )" + t + R"(},
       "terrain": {"size": 40.0, "resolution": 2, "heights": [0, 0, 0, 0]}}]})");
    auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "96x64"}, project.path());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    return load(project.path() / "a.png");
  };
  const Picture plain = picture("[1, 1, 1]");
  ASSERT_EQ(plain.width, 96);
  for (const std::string mirror : {"[-1, 1, 1]", "[1, 1, -1]"}) {
    SCOPED_TRACE(mirror);
    const Picture mirrored = picture(mirror);
    ASSERT_EQ(mirrored.width, plain.width);
    ASSERT_EQ(mirrored.height, plain.height);
    long differ = 0;
    for (int y = 0; y < plain.height; ++y)
      for (int x = 0; x < plain.width; ++x) {
        auto a = plain.at(x, y), b = mirrored.at(x, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24) ++differ;
      }
    // Edges may be rasterised a pixel apart; a face seen from inside or a ground gone
    // changes hundreds of pixels.
    EXPECT_LT(differ, plain.width * plain.height / 50) << differ << " pixels differ";
  }
}

}  // namespace
}  // namespace zub::player::testing

namespace zub::player::testing {
namespace {

void append_u32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
}

// A GLB file of `doc` (JSON) and its binary chunk.
std::string glb_file(std::string doc, std::string bin) {
  while (doc.size() % 4) doc += ' ';
  while (bin.size() % 4) bin.push_back('\0');
  std::string out = "glTF";
  append_u32(out, 2);
  append_u32(out, static_cast<std::uint32_t>(12 + 8 + doc.size() + 8 + bin.size()));
  append_u32(out, static_cast<std::uint32_t>(doc.size()));
  append_u32(out, 0x4E4F534A);
  out += doc;
  append_u32(out, static_cast<std::uint32_t>(bin.size()));
  append_u32(out, 0x004E4942);
  return out + bin;
}

// 65,536 positions of small separate triangles, named by `nodes` nodes: under 1 MB of
// file that places 65,536 vertices a node.
std::string crowd_glb(std::size_t nodes) {
  std::string bin;
  for (std::uint32_t i = 0; i < 65536; ++i) {
    const float t = static_cast<float>(i / 3), k = static_cast<float>(i % 3);
    const float p[3] = {t * 1e-4f + (k == 1 ? 1e-4f : 0), k == 2 ? 1e-4f : 0, 0};
    bin.append(reinterpret_cast<const char*>(p), sizeof p);
  }
  std::string list;
  for (std::size_t i = 0; i < nodes; ++i) list += i ? R"(,{"mesh":0})" : R"({"mesh":0})";
  return glb_file(fmt::format(R"({{"asset": {{"version": "2.0"}}, "nodes": [{}],
    "meshes": [{{"primitives": [{{"attributes": {{"POSITION": 0}}}}]}}], "buffers": [{{"byteLength": {}}}],
    "bufferViews": [{{"buffer": 0, "byteLength": {}}}],
    "accessors": [{{"bufferView": 0, "componentType": 5126, "count": 65536, "type": "VEC3"}}]}})",
                              list, bin.size(), bin.size()),
                  bin);
}

// One triangle whose list of 65,499 indices 5,000 primitives name: some 300 KB of file
// that places 327 million indices.
std::string shared_indices_glb() {
  std::string bin;
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  bin.append(reinterpret_cast<const char*>(corners), sizeof corners);
  bin.resize(64 + 65499 * 2, '\0');
  std::string prims;
  for (int i = 0; i < 5000; ++i) prims += fmt::format(R"({}{{"attributes": {{"POSITION": 0}}, "indices": 1}})", i ? "," : "");
  return glb_file(fmt::format(R"({{"asset": {{"version": "2.0"}}, "nodes": [{{"mesh": 0}}], "meshes": [{{"primitives": [{}]}}],
    "buffers": [{{"byteLength": {}}}], "bufferViews": [{{"buffer": 0, "byteLength": 36}}, {{"buffer": 0, "byteOffset": 64, "byteLength": {}}}],
    "accessors": [{{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}},
                  {{"bufferView": 1, "componentType": 5123, "count": 65499, "type": "SCALAR"}}]}})",
                              prims, bin.size(), 65499 * 2),
                  bin);
}

// A project whose scene draws `model`, the camera looking at it.
void model_project(const Scratch& project, const std::string& model) {
  project.write("zub.project", "[project]\ntitle = \"T\"\n");
  project.write("main.zscene", fmt::format(R"({{"version": 1, "entities": [
  {{"id": 1, "name": "Cam", "transform": {{"translation": [0, 0, 5]}}, "camera": {{"active": true}}}},
  {{"id": 2, "name": "M", "model": {{"mesh_asset": "{}"}}}}]}})",
                                           model));
}

// The player draws plain models through the project's model reader, the one the
// editor's preview reads them with: a model past each of its limits is refused in the
// reader's own words, naming the file, and the game goes on.
TEST(Screenshot, ModelsPastTheReadersLimitsAreRefusedInItsWords) {
  struct Row {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  const Row rows[] = {
      {"vertices", "models/crowd.glb",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary) << crowd_glb(257); },
       fmt::format("the model places {} vertices, more than the limit of {}", 257 * 65536,
                   resource::max_model_vertices)},
      {"indices", "models/shared.glb",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary) << shared_indices_glb(); },
       fmt::format("the model places {} indices, more than the limit of {}",
                   (resource::max_model_indices / 65499 + 1) * 65499, resource::max_model_indices)},
      {"file size", "models/huge.obj",
       [](const fs::path& f) {
         std::ofstream(f, std::ios::binary) << "v 0 0 0\n";
         fs::resize_file(f, resource::max_resource_file_bytes + 1);  // sparse: nothing is written
       },
       fmt::format("the file is {} bytes, more than the limit of {} bytes", resource::max_resource_file_bytes + 1,
                   resource::max_resource_file_bytes)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scratch project;
    model_project(project, row.file);
    fs::create_directories(project.path() / "models");
    row.make(project.path() / row.file);
    // The editor's preview reads the model with this call; the player's Console line
    // is the file, then the reader's chain without the links naming it again.
    auto editor = resource::load_model(resource::Resources{project.path(), nullptr}, row.file);
    ASSERT_FALSE(editor);
    const std::string words = context_naming(editor.error(), row.file, row.file).chain();
    EXPECT_EQ(words, fmt::format("{}: {}", row.file, row.reason));
    auto o = player({".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.err.find(words), std::string::npos) << words << "\n" << o.err;
  }
}

// A model within the limits that needs more memory than the player has left is that
// model's failure, in the reader's words, never the end of the game. The player's own
// need depends on the graphics driver, so a few address-space limits are tried: each
// run ends cleanly, and at least one of them meets the model's need.
TEST(Screenshot, AModelNeedingMoreMemoryThanThereIsIsRefusedInTheReadersWords) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more than any limit";
#endif
  Scratch project;
  model_project(project, "crowd.glb");
  std::ofstream(project.path() / "crowd.glb", std::ios::binary) << crowd_glb(256);
  const std::string refused = "crowd.glb: not enough memory to load the model";
  std::size_t met = 0;
  for (rlim_t mib : {3600, 3700, 3800, 3900}) {
    SCOPED_TRACE(mib);
    Launch launch{ZUB_PLAYER, {".", "--screenshot", "a.png", "--frames", "2", "--size", "32x32"}, project.path()};
    launch.address_space = mib << 20;
    launch.deadline = std::chrono::seconds(60);
    auto o = run(launch);
    // Too little for the graphics device itself is a failure of the start, told as one.
    if (o.exit_code == 1) {
      EXPECT_NE(last_line(o.err).find("VK_ERROR_OUT_OF_DEVICE_MEMORY"), std::string::npos) << o.err;
      continue;
    }
    EXPECT_EQ(o.exit_code, 0) << o.err;
    met += o.err.find(refused) != std::string::npos;
  }
  EXPECT_GE(met, 1u);
}

}  // namespace
}  // namespace zub::player::testing
