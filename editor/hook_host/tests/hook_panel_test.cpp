// The Hook panel in headless frames: an edit saved once after 0.6 s of quiet and
// under the Hook it was made for, a finished validate job turning to the readiness
// tab, Cancel becoming "Cancelling…", and a job channel that closes without its
// last message ending the job as failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "zub/editor/hook_host/hook_panel.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HookPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("zub_hook_panel_" + std::to_string(rd()));
    fs::create_directories(root / "game");
    const char* before = std::getenv("APPDATA");
    saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("APPDATA", (root / "appdata").c_str(), 1);
    std::ofstream(root / "game/zub.project") << "[project]\ntitle = \"Moth Garden\"\nversion = \"1.2.0\"\n";
    ASSERT_TRUE(h.state->open_project(root / "game"));
    std::ofstream(root / "schema.toml") << "[[section]]\nid = \"app\"\ntitle = \"App\"\n"
                                           "[[section.field]]\nid = \"name\"\nlabel = \"Name\"\ntype = \"text\"\n"
                                           "[[section.field]]\nid = \"version\"\nlabel = \"Version\"\ntype = \"text\"\n"
                                           "default_from = \"project.version\"\n";
    steam = HookEntry{.id = "steam", .name = "Steam"};
    steam.config_schema = root / "schema.toml";
    itch = HookEntry{.id = "itch", .name = "itch.io"};
    itch.config_schema = root / "schema.toml";
  }
  void TearDown() override {
    if (saved) ::setenv("APPDATA", saved->c_str(), 1);
    else ::unsetenv("APPDATA");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void draw(const HookEntry& entry, double dt = 1.0 / 60.0) {
    log.clear();
    h.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({560, 900});
          ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
          show_hook_panel(*h.state, eui, panel, entry, [&](EditorState&, HookPanelState&, const HookEntry&,
                                                           HookAction a) { started.push_back(a); });
          ImGui::End();
        },
        dt);
  }
  // A running job the test drives through the sending end.
  Sender<JobMessage> start_job(HookAction stage) {
    auto [tx, rx] = make_channel<JobMessage>();
    RunningHookJob job;
    job.record.id = "job-1";
    job.record.hook = "steam";
    job.record.stage = stage;
    job.receiver = std::move(rx);
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    panel.running_job = std::move(job);
    return std::move(tx);
  }
  fs::path settings_file() const { return root / "game/hooks.settings.toml"; }

  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  HookPanelState panel;
  HookEntry steam, itch;
  std::vector<HookAction> started;
  fs::path root;
  std::optional<std::string> saved;
};

TEST_F(HookPanelTest, AnEditIsWrittenOnceAfterQuietAndDefaultsFillFromTheProject) {
  draw(steam);
  ASSERT_TRUE(panel.schema);
  EXPECT_TRUE(log.contains("1.2.0"));  // the version default
  EXPECT_FALSE(fs::exists(settings_file()));
  toml::value<std::string> name("Moth");
  set_hook_setting(panel.settings, "app.name", &name);
  panel.pending_save = h.state->hooks.now();
  draw(steam, 0.3);
  EXPECT_FALSE(fs::exists(settings_file()));
  draw(steam, 0.4);
  ASSERT_TRUE(fs::exists(settings_file()));
  EXPECT_NE(slurp(settings_file()).find("Moth"), std::string::npos);
  EXPECT_FALSE(panel.pending_save);
  const auto written = fs::last_write_time(settings_file());
  for (int i = 0; i < 5; ++i) draw(steam, 0.5);
  EXPECT_EQ(fs::last_write_time(settings_file()), written);
}

TEST_F(HookPanelTest, SwitchingHooksWithinTheDelayWritesTheEditUnderTheFirst) {
  draw(steam);
  toml::value<std::string> name("Moth");
  set_hook_setting(panel.settings, "app.name", &name);
  panel.pending_save = h.state->hooks.now();
  draw(itch, 0.1);
  const std::string file = slurp(settings_file());
  ASSERT_NE(file.find("[steam.app]"), std::string::npos) << file;
  EXPECT_EQ(file.find("[itch"), std::string::npos) << file;
  EXPECT_EQ(panel.hook_id, "itch");
  EXPECT_EQ(lookup_hook_setting(panel.settings, "app.name"), nullptr);
}

TEST_F(HookPanelTest, AFinishedValidateJobShowsReadinessAndCancelWaitsForTheEnd) {
  draw(steam);
  Sender<JobMessage> tx = start_job(HookAction::Validate);
  draw(steam);
  ASSERT_TRUE(log.contains("Cancel"));
  EXPECT_FALSE(log.find("Check readiness")->enabled);
  auto cancel = ui::ui_mark(h.ui, "hook_cancel");
  ASSERT_TRUE(cancel);
  h.click(cancel->center());
  draw(steam);
  draw(steam);
  draw(steam);
  ASSERT_TRUE(log.contains("Cancelling\xE2\x80\xA6"));
  EXPECT_FALSE(log.find("Cancelling\xE2\x80\xA6")->enabled);
  EXPECT_TRUE(panel.running_job->cancel->load());
  JobRecord done = panel.running_job->record;
  done.status = JobStatus::Succeeded;
  tx.send(JobFinished{done});
  draw(steam);
  EXPECT_FALSE(panel.running_job);
  EXPECT_EQ(panel.tab, HookPanelTab::Readiness);
}

TEST_F(HookPanelTest, AJobChannelClosingWithoutItsEndEndsTheJobAsFailed) {
  draw(steam);
  {
    Sender<JobMessage> tx = start_job(HookAction::Package);
    draw(steam);
    EXPECT_TRUE(panel.running_job);
  }  // the job thread went away without its last message
  draw(steam);
  EXPECT_FALSE(panel.running_job);
  EXPECT_EQ(panel.tab, HookPanelTab::Settings);  // a package job leaves the tab
  EXPECT_TRUE(log.find("Build & package")->enabled);
}

TEST_F(HookPanelTest, UploadWaitsForTheAuthorisation) {
  draw(steam);
  ASSERT_TRUE(log.contains("Upload to Steam"));
  EXPECT_FALSE(log.find("Upload to Steam")->enabled);
  panel.upload_authorized = true;
  draw(steam);
  auto upload = ui::ui_mark(h.ui, "hook_upload");
  ASSERT_TRUE(upload);
  h.click(upload->center());
  draw(steam);
  draw(steam);
  EXPECT_EQ(started, std::vector<HookAction>{HookAction::Upload});
}

}  // namespace
}  // namespace zub::editor
