// The real editor program under a virtual X server (Xvfb) on lavapipe with
// validation on: the screenshot, the idle and playing frame rates, dialog windows.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "editor_window.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

bool have_xvfb() { return fs::exists("/usr/bin/Xvfb"); }

Outcome run_editor(std::vector<std::string> args, const fs::path& folder) {
  return testing::run_on_own_display(Launch{
      ZUB_EDITOR, args, folder, {{"ZUB_VALIDATION", "1"}, {"SDL_VIDEODRIVER", "x11"}, {"HOME", folder.string()}}});
}

class EditorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_editor_screenshot_" + std::to_string(rd()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path folder_;
};

struct Case {
  const char* theme;  // "" for the default
  std::uint8_t r, g, b;
};

TEST_F(EditorProgram, HeaderBackgroundFollowsTheTheme) {
  const Case cases[] = {{"", 24, 23, 28}, {"--light", 244, 243, 248}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    fs::path out = folder_ / "out.png";
    std::vector<std::string> args{"--screenshot", out.string(), "--frames", "10"};
    if (*c.theme) args.emplace_back(c.theme);
    args.push_back(std::string(ZUB_SOURCE_DIR) + "/samples/garden");
    Outcome o = run_editor(args, folder_);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.err.find("screenshot written to " + out.string()), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("vulkan: "), std::string::npos) << o.err;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(out.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 1480);
    EXPECT_EQ(h, 900);
    // A spot of the header bar away from the logo, the title, the search box in the
    // middle and the buttons on the right.
    const unsigned char* p = px + (std::size_t(30) * w + 1010) * 4;
    EXPECT_NEAR(p[0], c.r, 1);
    EXPECT_NEAR(p[1], c.g, 1);
    EXPECT_NEAR(p[2], c.b, 1);
    // The picture is opaque wherever the window blended something over another.
    std::size_t see_through = 0;
    for (std::size_t i = 3; i < std::size_t(w) * h * 4; i += 4) see_through += px[i] != 255;
    EXPECT_EQ(see_through, 0u);
    stbi_image_free(px);
    fs::remove(out);
  }
}

TEST_F(EditorProgram, WithoutAProjectTheWelcomeCardShows) {
  fs::path out = folder_ / "w.png";
  Outcome o = run_editor({"--screenshot", out.string(), "--frames", "3"}, folder_);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(out.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  auto at = [&](int x, int y) { return px + (std::size_t(y) * w + x) * 4; };
  // Inside the card's left margin: the dark card fill; beside the card: the dimmed editor.
  const unsigned char* card = at(w / 2 - 246 + 8, h / 2);
  EXPECT_NEAR(card[0], 41, 1);
  EXPECT_NEAR(card[1], 39, 1);
  EXPECT_NEAR(card[2], 47, 1);
  const unsigned char* beside = at(w / 2 - 246 - 40, h / 2);
  EXPECT_FALSE(beside[0] == card[0] && beside[1] == card[1] && beside[2] == card[2]);
  stbi_image_free(px);
}

TEST_F(EditorProgram, JpegByExtensionAndOtherExtensionsRefused) {
  fs::path jpg = folder_ / "out.jpg";
  Outcome o = run_editor({"--screenshot", jpg.string(), "--frames", "3"}, folder_);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  std::ifstream in(jpg, std::ios::binary);
  char magic[3] = {};
  in.read(magic, 3);
  EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");

  fs::path bmp = folder_ / "out.bmp";
  Outcome bad = run_editor({"--screenshot", bmp.string(), "--frames", "3"}, folder_);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("zub-editor: "), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(bmp));
}

// A controls.toml that cannot be used gives the default controls without a word.
TEST_F(EditorProgram, AControlsFileThatCannotBeUsedIsPassedOverQuietly) {
  const fs::path settings = folder_ / "config" / "Zub", file = settings / "controls.toml";
  fs::create_directories(settings);
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"broken", [&] { std::ofstream(file) << "[bindings.jump]\n[gestures\n"; }},
      {"oversized", [&] { std::ofstream(file) << "# " << std::string(std::size_t(2) << 20, 'x') << "\n"; }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    c.make();
    fs::path out = folder_ / "c.png";
    Outcome o = testing::run_on_own_display(Launch{ZUB_EDITOR,
                                                   {"--screenshot", out.string(), "--frames", "2"},
                                                   folder_,
                                                   {{"SDL_VIDEODRIVER", "x11"},
                                                    {"HOME", folder_.string()},
                                                    {"XDG_CONFIG_HOME", (folder_ / "config").string()}}});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.err.find("screenshot written to"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("controls"), std::string::npos) << o.err;
  }
}

// A material shader the project carries never ends the editor: a sum of 15,000 terms
// (deeper than the compiler's recursion fits on the window thread's stack) compiles
// while the project opens, and the editor goes on to its screenshot.
TEST_F(EditorProgram, ALongMaterialShaderOpensWithTheProject) {
  fs::path project = folder_ / "garden";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
  std::string shader = "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 out_color;\n"
                       "void main() { float s = v_uv.x; s = s";
  for (int i = 0; i < 15000; ++i) shader += "+s";
  shader += "; out_color = vec4(s, 0.0, 1.0, 1.0); }\n";
  fs::create_directories(project / "shaders");
  std::ofstream(project / "shaders/chain.glsl") << shader;
  std::string scene;
  {
    std::ifstream in(project / "main.zscene");
    scene.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string_view model = R"("model": {)";
  const std::size_t at = scene.find(model, scene.find(R"("name": "Spinner")"));
  ASSERT_NE(at, std::string::npos);
  scene.insert(at + model.size(), R"("fragment_shader": "shaders/chain.glsl", )");
  std::ofstream(project / "main.zscene") << scene;
  fs::path out = folder_ / "out.png";
  Outcome o = run_editor({"--screenshot", out.string(), "--frames", "4", project.string()}, folder_);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.err.find("screenshot written to " + out.string()), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("material shader shaders/chain.glsl"), std::string::npos) << o.err;
}

// Frames the editor presented, from the line it logs when it ends.
// The count logged at exit before `what` (" frames presented"), or -1.
int logged_count(const std::string& err, std::string_view what) {
  auto at = err.rfind(what);
  if (at == std::string::npos) return -1;
  auto start = err.rfind(' ', at - 1);
  return std::stoi(err.substr(start + 1, at - start - 1));
}

int frames_presented(const std::string& err) { return logged_count(err, " frames presented"); }

// Runs the editor on a copy of the sample for `seconds` after its project opened, then
// asks it to quit (SIGTERM, which SDL turns into a quit event).
// `project` is a folder of `folder`: a copy of the garden sample, or an empty project.
// `edit`, when given, changes the project before the editor opens it.
Outcome run_for(const fs::path& folder, std::vector<std::string> args, double seconds, bool empty = false,
                const std::function<void(const fs::path&)>& edit = {}) {
  fs::path project = folder / (empty ? "empty" : "garden");
  if (empty) {
    fs::create_directories(project);
    std::ofstream(project / "zub.project") << "[project]\ntitle = \"Empty\"\nmain_scene = \"main.zscene\"\n";
    std::ofstream(project / "main.zscene") << R"({"version": 1, "entities": []})";
  } else {
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
  }
  if (edit) edit(project);
  args.push_back(project.string());
  std::optional<std::chrono::steady_clock::time_point> opened;
  bool sent = false;
  auto start = std::chrono::steady_clock::now();
  return testing::run_on_own_display(Launch{
      ZUB_EDITOR, args, folder, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder.string()}},
      [&](const Outcome& so_far, pid_t pid) {
        auto now = std::chrono::steady_clock::now();
        if (!opened && so_far.err.find("opened project") != std::string::npos) opened = now;
        bool due = opened && now - *opened > std::chrono::duration<double>(seconds);
        if (!sent && (due || now - start > std::chrono::seconds(90))) {
          ::kill(pid, SIGTERM);
          sent = true;
        }
      }});
}

TEST_F(EditorProgram, IdleEditorSleepsBetweenFrames) {
  Outcome o = run_for(folder_, {}, 5.0, true);
  const int presented = frames_presented(o.err), kept = logged_count(o.err, " frames left as shown");
  ASSERT_GE(presented, 1) << o.err;
  ASSERT_GE(kept, 0) << o.err;
  EXPECT_GE(presented + kept, 8) << o.err;
  EXPECT_LE(presented + kept, 14) << o.err;  // 8 to 12 in the 5 s, and the frames of start and close
  // Their picture stays the same, so the window is presented only while the project opens.
  EXPECT_LE(presented, 6) << o.err;
  // Nothing changes in the view, so its picture is drawn only while the project opens.
  int pictures = logged_count(o.err, " scene pictures drawn");
  EXPECT_GE(pictures, 1) << o.err;
  EXPECT_LE(pictures, 4) << o.err;
}

TEST_F(EditorProgram, PlayRunsContinuously) {
  // Idle, 4 s hold at most 9 frames. An empty scene keeps each frame cheap, so even a
  // loaded software renderer running flat out presents clearly more.
  Outcome o = run_for(folder_, {"--play"}, 4.0, true);
  EXPECT_GT(frames_presented(o.err), 12) << o.err;
}

// Project shaders are built on workers: while eight slow ones are built, the playing
// editor keeps presenting frames with the built-in material.
TEST_F(EditorProgram, ProjectShadersBeingBuiltDoNotHoldTheFrameLoop) {
  // 256 copies of eight atan and pow calls once inlined: within the limits, but about a
  // second of a software driver's time for the four pipelines a material needs.
  auto slow_shader = [](int seed) {
    std::string s = "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 out_color;\n"
                    "float f0(float x) {\n";
    for (int i = 1; i <= 4; ++i) s += fmt::format("  x = atan(x, pow(abs(x) + 0.{}{}, 1.{}));\n", seed, i, i);
    s += "  return x;\n}\n";
    for (int i = 1; i <= 8; ++i) s += fmt::format("float f{}(float x) {{ return f{}(x) + f{}(x * 0.5); }}\n", i, i - 1, i - 1);
    return s + "void main() { out_color = vec4(f8(v_uv.x), 0.0, 0.0, 1.0); }\n";
  };
  auto edit = [&](const fs::path& project) {
    std::string entities = R"({"id": 1, "name": "Cam", "transform": {"translation": [0, 0, 9]}, "camera": {"active": true}})";
    for (int i = 0; i < 8; ++i) {
      fs::create_directories(project / "shaders");
      std::ofstream(project / fmt::format("shaders/slow{}.glsl", i)) << slow_shader(i);
      entities += fmt::format(R"(, {{"id": {}, "name": "Box{}", "transform": {{"translation": [{}, 0, 0]}},)"
                              R"( "model": {{"mesh": "Cube", "fragment_shader": "shaders/slow{}.glsl"}}}})",
                              i + 2, i, i * 1.5 - 5, i);
    }
    std::ofstream(project / "main.zscene") << R"({"version": 1, "entities": [)" << entities << "]}";
  };
  Outcome o = run_for(folder_, {"--play"}, 4.0, true, edit);
  EXPECT_EQ(o.err.find("material shader shaders/slow"), std::string::npos) << o.err;
  EXPECT_GT(frames_presented(o.err), 12) << o.err;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The signals a closed terminal, a dropped ssh connection, Ctrl+C and Ctrl+\ send end
// the editor as its window's close does: the scene's change is saved first.
TEST_F(EditorProgram, CloseSignalsSaveTheOpenWorkFirst) {
  const struct {
    const char* name;
    int number;
  } rows[] = {{"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path run = folder_ / row.name, project = run / "garden";
    fs::create_directories(run);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
    const std::string before = file_text(project / "main.zscene");
    std::optional<std::chrono::steady_clock::time_point> opened;
    bool sent = false;
    const auto start = std::chrono::steady_clock::now();
    Outcome o = testing::run_on_own_display(Launch{
        ZUB_EDITOR, {"--terrain", project.string()}, run, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", run.string()}},
        [&](const Outcome& so_far, pid_t pid) {
          const auto now = std::chrono::steady_clock::now();
          if (!opened && so_far.err.find("opened project") != std::string::npos) opened = now;
          if (!sent && ((opened && now - *opened > std::chrono::seconds(2)) || now - start > std::chrono::seconds(90))) {
            ::kill(pid, row.number);
            sent = true;
          }
        },
        0, std::chrono::seconds(120)});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_TRUE(sent);
    EXPECT_NE(file_text(project / "main.zscene"), before) << "the new terrain was not saved\n" << o.err;
  }
}

// When the X server goes, the editor saves the open work without it and ends with a
// failure (Xlib's own handler would end it at once with everything lost).
TEST_F(EditorProgram, ALostXServerSavesTheOpenWorkAndFails) {
  const fs::path project = folder_ / "garden";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
  const std::string before = file_text(project / "main.zscene");
  graphics::testing::XvfbServer server("1920x1080x24");
  ASSERT_TRUE(server.display()) << server.why();
  std::optional<std::chrono::steady_clock::time_point> opened;
  bool stopped = false;
  const auto start = std::chrono::steady_clock::now();
  Outcome o = player::testing::run(Launch{
      ZUB_EDITOR,
      {"--terrain", project.string()},
      folder_,
      {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}, {"DISPLAY", *server.display()}},
      [&](const Outcome& so_far, pid_t pid) {
        const auto now = std::chrono::steady_clock::now();
        if (!opened && so_far.err.find("opened project") != std::string::npos) opened = now;
        if (!stopped && opened && now - *opened > std::chrono::seconds(2)) {
          server.stop();
          stopped = true;
        }
        if (now - start > std::chrono::seconds(90)) ::kill(pid, SIGKILL);
      },
      0, std::chrono::seconds(120)});
  EXPECT_TRUE(stopped) << o.err;
  EXPECT_EQ(o.exit_code, 1) << o.err;
  EXPECT_NE(o.err.find("lost the connection to the X server"), std::string::npos) << o.err;
  EXPECT_NE(file_text(project / "main.zscene"), before) << "the new terrain was not saved\n" << o.err;
}

// The X windows while the editor runs with `args`: polled with xwininfo until
// `wanted` shows in the tree (or 60 s pass), then the editor is ended.
std::string window_tree(const fs::path& folder, const std::vector<std::string>& args, const std::string& wanted) {
  std::string command = std::string("\"") + ZUB_EDITOR + "\"";
  for (const std::string& a : args) command += " \"" + a + "\"";
  std::string script = command + " & editor=$!; for i in $(seq 1 120); do tree=$(xwininfo -root -tree); "
                       "case \"$tree\" in *'" + wanted + "'*) break;; esac; sleep 0.5; done; "
                       "echo \"$tree\"; kill $editor; wait $editor";
  Outcome o = testing::run_on_own_display(
      Launch{"/bin/sh", {"-c", script}, folder, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder.string()}}});
  return o.out + o.err;
}

TEST_F(EditorProgram, WizardOpensASecondWindowWithAProject) {
  if (!fs::exists("/usr/bin/xwininfo")) GTEST_SKIP() << "xwininfo is not installed";
  fs::path project = folder_ / "garden";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
  // Polled for the whole line: the window shows its size before it has its name.
  const std::string dialog = "\"Zub\": (\"zub-editor\" \"zub-editor\")  640x700+";
  std::string tree = window_tree(folder_, {"--wizard", project.string()}, dialog);
  EXPECT_NE(tree.find(dialog), std::string::npos) << tree;
  EXPECT_NE(tree.find("  1480x900+"), std::string::npos) << tree;
}

}  // namespace
}  // namespace zub::editor
