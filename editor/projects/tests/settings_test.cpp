// Project Settings: the Project page over the working copy, and Save writing only
// what differs, with the physics applied to the running app.
#include "zub/editor/projects/settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <random>

#include "scoped_env.hpp"
#include "zub/collider/service.hpp"
#include "zub/collider/state.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::projects {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that comparisons are byte for byte. A file that can't be opened gives an
// empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test works on its own copy of a sample project. config_ is the working copy the page edits,
// s().project->config is what the editor holds, and saved_project_ is the project file's text
// before any save.
class ProjectSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers keep the folders of tests running side by side apart.
    root_ = fs::temp_directory_path() / ("zub_project_settings_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", root_ / "basic",
             fs::copy_options::recursive);
    // Sends the editor's own settings below the temporary root, so controls.toml never touches the
    // user's. The config folder is not created here, which lets a test put a file in its place.
    env_.set("XDG_CONFIG_HOME", root_ / "config");
    ui::apply_theme(true);
    auto opened = s().open_project(root_ / "basic");
    ASSERT_TRUE(opened) << opened.error().chain();
    config_ = s().project->config;
    saved_project_ = read_text(project_file());
  }
  void TearDown() override {
    // The error_code form keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  EditorState& s() { return *h_.state; }
  fs::path project_file() const { return root_ / "basic/zub.project"; }
  fs::path controls_file() const { return root_ / "config/Zub/controls.toml"; }
  // No status and an empty status both read as "", so an expected "" in a table means that nothing
  // was reported.
  std::string status() { return s().status ? s().status->text : ""; }
  // Draws one frame. The page edits config_ in place, so a test can set a field before the call
  // and read the result after it.
  void page() {
    log_.clear();
    h_.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({500, 880});
      ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      project_settings_page(s(), config_);
      ImGui::End();
    });
  }
  // Draws before looking up the mark, so the rectangle belongs to the present layout, then draws
  // twice so that the click takes effect before the caller checks.
  void click_mark(std::string_view mark) {
    page();
    auto rect = ui::ui_mark(h_.ui, mark);
    ASSERT_TRUE(rect) << "no mark " << mark;
    h_.click(rect->center());
    page();
    page();
  }
  // Save with a draft taken from the configuration the editor holds now.
  SettingsSave save(const resource::ProjectConfig& config, const Controls& controls) {
    // The middle value is read at the moment of the call, so a second save in the same test
    // compares with the result of the first.
    return save_project_settings(s(), {config, s().project->config, controls}, DocumentOverwrite::ask);
  }
  // Takes the step from the physics service in the running world rather than from the
  // configuration, so it shows whether a save reached the simulation.
  float step() {
    auto physics = s().world().resource<collider::Physics>();
    return physics->service->as_physics_state()->fixed_dt;
  }

  test_support::ScopedEnv env_;
  ui::testing::UiHarness h_;
  ui::DrawnTextLog log_;
  fs::path root_;
  resource::ProjectConfig config_;
  std::string saved_project_;
};

TEST_F(ProjectSettings, SaveWritesOnlyWhatDiffers) {
  // The project file is not restored between rounds while every round compares it with the
  // original text, so the row that rewrites it has to come last.
  struct Case {
    const char* name;
    bool binding, title;
    bool controls_written, project_written;
    const char* status;
  } cases[] = {
      {"nothing", false, false, false, false, ""},
      {"binding", true, false, true, false, "Editor controls saved"},
      {"binding and title", true, true, true, true, "Project settings saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // A controls file left by the previous round would make the exists check below pass or fail
    // for the wrong reason.
    fs::remove(controls_file(), ec);
    s().controls = Controls{};
    s().status.reset();
    Controls controls;
    resource::ProjectConfig config = s().project->config;
    if (c.binding) {
      ASSERT_TRUE(set_binding(controls, Shortcut::play, BindingSlot::alternate, Binding{"F6"}));
    }
    if (c.title) config.project.title = "Renamed";
    EXPECT_EQ(save(config, controls), SettingsSave::saved);
    EXPECT_EQ(fs::exists(controls_file()), c.controls_written);
    EXPECT_EQ(read_text(project_file()) != saved_project_, c.project_written);
    // When both files are written there is one message, the project's, and not the one for the
    // controls.
    EXPECT_EQ(status(), c.status);
    // After a save the editor must hold exactly the draft, also in the round where nothing
    // differed.
    EXPECT_EQ(s().controls, controls);
    EXPECT_EQ(s().project->config, config);
  }
}

TEST_F(ProjectSettings, GravityPresetsSetAllThreeAxes) {
  const std::pair<const char*, Vec3> cases[] = {
      {"gravity_Earth", {0, -9.81f, 0}}, {"gravity_Moon", {0, -1.62f, 0}}, {"gravity_Zero-G", {0, 0, 0}}};
  for (auto [mark, gravity] : cases) {
    // No axis starts at a preset's value, so a preset that set only y would leave 1 and 3 behind
    // and fail.
    config_.physics.gravity = {1, 2, 3};
    click_mark(mark);
    EXPECT_EQ(config_.physics.gravity, gravity) << mark;
  }
}

TEST_F(ProjectSettings, SavedRateSetsTheStepWithinTenToAThousand) {
  // Rates outside 10 to 1000 are clamped before the step is worked out: 5 counts as 10 and gives
  // 0.1 s, 5000 counts as 1000 and gives 0.001 s, while 240 and 60 pass unchanged.
  const std::pair<std::uint32_t, float> cases[] = {{240, 1.0f / 240}, {5, 1.0f / 10}, {60, 1.0f / 60}, {5000, 1.0f / 1000}};
  for (auto [rate, dt] : cases) {
    resource::ProjectConfig config = s().project->config;
    config.physics.rate = rate;
    ASSERT_EQ(save(config, s().controls), SettingsSave::saved);
    EXPECT_FLOAT_EQ(step(), dt) << rate;
  }
}

// Ctrl+click makes the slider a text field; what is typed there is held to its range.
TEST_F(ProjectSettings, ATypedStepRateIsHeldToThirtyTo240) {
  // The row with -5 guards the sign: wrapped into 32 unsigned bits it would be 4294967291 and end
  // at 240 instead of 30.
  const std::pair<const char*, std::uint32_t> cases[] = {{"0", 30}, {"-5", 30}, {"1000", 240}, {"75", 75}};
  // Both modifiers are set so that the click also counts where the command key takes the place of
  // Ctrl.
  const KeyModifiers ctrl{.ctrl = true, .command = true};
  for (auto [typed, rate] : cases) {
    SCOPED_TRACE(typed);
    // Every row starts from 60, which none of them expects, so a value that was never taken over
    // can't pass.
    config_.physics.rate = 60;
    page();
    auto at = ui::ui_mark(h_.ui, "settings_step_rate");
    ASSERT_TRUE(at);
    h_.input([=](ui::FrameInput& in) { in.set_modifiers(ctrl); });
    h_.click(at->center());
    page();
    // The modifiers must be lifted before typing, because ImGui ignores typed characters while
    // Ctrl is held.
    h_.input([](ui::FrameInput& in) { in.set_modifiers({}); });
    page();
    // The text field opens with its content selected, so the typed digits replace the 60 instead
    // of joining it.
    h_.type(typed);
    page();
    h_.tap("Enter");
    page();
    page();
    EXPECT_EQ(config_.physics.rate, rate);
  }
}

TEST_F(ProjectSettings, McpSectionOnlyWithTheTorvelInTheLock) {
  const fs::path lock = root_ / "basic/torvels.lock";
  // With MCP enabled in the configuration, whether the section shows depends on the lock file
  // alone.
  config_.mcp.enabled = true;
  struct Case {
    const char* lock;  // null: no file
    bool shown;
  } cases[] = {
      {nullptr, false},
      {"version = 1\n[[torvel]]\nid = \"zub.other\"\nversion = \"1.0.0\"\nsha256 = \"ab\"\nsource = \"s\"\n", false},
      {"version = 1\n[[torvel]]\nid = \"zub.mcp\"\nversion = \"1.0.0\"\nsha256 = \"ab\"\nsource = \"s\"\n", true},
      // Read as every other reader of the lock reads it: an entry without its digest is damage.
      {"[[torvel]]\nid = \"zub.mcp\"\nversion = \"1.0.0\"\n", false},
      {"[[torvel\nid = ", false},
  };
  // The lock changes while the project stays open, and a single frame must follow it, so the
  // section can't rest on a lock read once at opening. A missing, damaged or unparsable file hides
  // the section.
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove(lock, ec);
    if (c.lock) std::ofstream(lock, std::ios::binary) << c.lock;
    page();
    EXPECT_EQ(log_.contains("MCP (ZUB AUTOMATION)"), c.shown) << (c.lock ? c.lock : "none");
    EXPECT_EQ(log_.contains("Enable local MCP"), c.shown) << (c.lock ? c.lock : "none");
  }
}

TEST_F(ProjectSettings, UntickedQuibHidesFriendlyAndSavingClosesTheAssistant) {
  page();
  EXPECT_TRUE(log_.contains("Friendly Quib"));
  config_.quib.enabled = false;
  // Nothing has been saved yet: the row disappears because the page follows the working copy.
  page();
  EXPECT_FALSE(log_.contains("Friendly Quib"));
  // Opened by hand, so that the closed assistant below can only be the work of the save.
  s().assistant_open = true;
  ASSERT_EQ(save(config_, s().controls), SettingsSave::saved);
  EXPECT_FALSE(s().assistant_open);
}

TEST_F(ProjectSettings, AFailedControlsWriteKeepsTheWindowOpenAndWritesNoProject) {
  // The settings folder would go below a file.
  std::ofstream(root_ / "config") << "x";
  Controls controls;
  ASSERT_TRUE(set_binding(controls, Shortcut::play, BindingSlot::alternate, Binding{"F6"}));
  resource::ProjectConfig config = s().project->config;
  const resource::ProjectConfig before = config;
  // The title differs too, so the project would have been written if the save had gone on after
  // the failed controls.
  config.project.title = "Renamed";
  EXPECT_EQ(save(config, controls), SettingsSave::failed);
  // A failed save leaves the editor's controls, its configuration and the project file as they
  // were, so the same draft can be saved again.
  EXPECT_EQ(s().controls, Controls{});
  EXPECT_EQ(s().project->config, before);
  EXPECT_EQ(read_text(project_file()), saved_project_);
  EXPECT_NE(status().find("creating"), std::string::npos) << status();
}

}  // namespace
}  // namespace zub::editor::projects
