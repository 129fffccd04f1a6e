// The Hook panel in headless frames: an edit saved once after 0.6 s of quiet and
// under the Hook it was made for, a finished validate job turning to the readiness
// tab, Cancel becoming "Cancelling…", and a job channel that closes without its
// last message ending the job as failed; the running job's header, log and details,
// the newest job's box, the readiness list grouped by section and the history rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "hook_job_test_support.hpp"
#include "scoped_env.hpp"
#include "zub/editor/hook_host/hook_panel.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

using testing::slurp;

class HookPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::fresh_folder("zub_hook_panel");
    fs::create_directories(root / "game");
    env.set("APPDATA", root / "appdata");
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
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Without `start`, a job start is only recorded in `started`.
  void draw(const HookEntry& entry, double dt = 1.0 / 60.0, StartHookJobFn start = {}) {
    if (!start) start = [&](EditorState&, HookPanelState&, const HookEntry&, HookAction a) { started.push_back(a); };
    log.clear();
    h.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({560, 900});
          ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
          show_hook_panel(*h.state, eui, panel, entry, start);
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
    job.started = h.state->hooks.now();
    panel.running_job = std::move(job);
    return std::move(tx);
  }
  fs::path settings_file() const { return root / "game/hooks.settings.toml"; }

  test_support::ScopedEnv env;
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  HookPanelState panel;
  HookEntry steam, itch;
  std::vector<HookAction> started;
  fs::path root;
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

// Where an entry of the log sits, for order checks.
std::size_t position(const ui::DrawnTextLog& log, std::string_view text) {
  for (std::size_t i = 0; i < log.entries.size(); ++i)
    if (log.entries[i].text == text) return i;
  return log.entries.size();
}

JobRecord record(HookAction stage, JobStatus status, std::string message) {
  JobRecord r;
  r.id = message;
  r.hook = "steam";
  r.stage = stage;
  r.status = status;
  r.message = std::move(message);
  return r;
}

CheckRecord check(std::string id, std::string section, hook::CheckStatus status) {
  CheckRecord c;
  c.label = "Check " + id;
  c.id = std::move(id);
  c.section = std::move(section);
  c.status = status;
  return c;
}

TEST_F(HookPanelTest, TheRunningJobShowsElapsedTimeStageTextAndItsLogBehindDetails) {
  draw(steam);
  Sender<JobMessage> tx = start_job(HookAction::Upload);
  draw(steam, 1.5);
  draw(steam, 1.6);
  EXPECT_TRUE(log.contains("3s"));
  EXPECT_TRUE(log.contains("Upload\xE2\x80\xA6"));  // no progress yet: the stage's text
  tx.send(hook::Event{hook::LogEvent{"uploading depot 1"}});
  hook::ProgressEvent progress;
  progress.message = "Sending files";
  progress.fraction = 0.25f;
  tx.send(hook::Event{progress});
  draw(steam);
  EXPECT_TRUE(log.contains("Sending files"));
  EXPECT_FALSE(log.contains("uploading depot 1"));  // the log waits for "Details"
  auto details = ui::ui_mark(h.ui, "hook_details");
  ASSERT_TRUE(details);
  h.click(details->center());
  draw(steam);
  draw(steam);
  EXPECT_TRUE(panel.show_details);
  EXPECT_TRUE(log.contains("uploading depot 1"));
  // A stage text has no fraction, so the bar goes with the old progress.
  tx.send(JobStage{"Checking the upload"});
  draw(steam);
  EXPECT_TRUE(log.contains("Checking the upload"));
  ASSERT_TRUE(panel.running_job->progress);
  EXPECT_FALSE(panel.running_job->progress->fraction);
}

TEST_F(HookPanelTest, TheElapsedTimeIsZeroWhenTheClockReadsEarlier) {
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(hook_elapsed_seconds(t, t - std::chrono::seconds(5)), 0u);
  EXPECT_EQ(hook_elapsed_seconds(t, t + std::chrono::milliseconds(2999)), 2u);
}

TEST_F(HookPanelTest, TheNewestJobBoxShowsItsSymbolNeedBuildAndButtons) {
  draw(steam);
  struct Case {
    JobStatus status;
    std::string_view title;
    ImU32 colour;
  };
  const Case cases[] = {
      {JobStatus::Interrupted, "\xE2\x9C\x96 Upload: stopped", hook_job_badge(JobStatus::Failed).colour},
      {JobStatus::Cancelled, "\xE2\x96\xA0 Upload: stopped", hook_job_badge(JobStatus::Cancelled).colour},
      {JobStatus::Waiting, "\xE2\x8F\xB8 Upload: stopped", hook_job_badge(JobStatus::Waiting).colour},
      {JobStatus::Succeeded, "\xE2\x9C\x94 Upload: stopped", hook_job_badge(JobStatus::Succeeded).colour},
  };
  for (const Case& c : cases) {
    panel.history = {record(HookAction::Upload, c.status, "stopped")};
    draw(steam);
    ASSERT_TRUE(log.contains(c.title)) << c.title;
    EXPECT_EQ(hook_job_symbol(c.status).colour, c.colour) << c.title;
  }

  JobRecord r = record(HookAction::Upload, JobStatus::Waiting, "Steam wants a sign-in");
  r.need = JobNeed{hook::NeedKind::SignIn, "Sign in to Steam first.", "https://store.example/login"};
  r.platform_build = "9001";
  r.url = "https://store.example/build/9001";
  r.details = "steamcmd exited with 5";
  r.work_dir = root / "job";
  fs::create_directories(r.work_dir);
  panel.history = {r};
  draw(steam);
  EXPECT_TRUE(log.contains("Sign in to Steam first."));
  EXPECT_TRUE(log.contains("Platform build ID: 9001"));
  EXPECT_TRUE(log.contains("Open on the platform \xE2\x86\x97"));
  EXPECT_FALSE(log.contains("\xF0\x9F\x93\x82 Output"));  // no "out" folder yet
  EXPECT_FALSE(log.contains("steamcmd exited with 5"));
  fs::create_directories(r.work_dir / "out");
  draw(steam);
  EXPECT_TRUE(log.contains("\xF0\x9F\x93\x82 Output"));

  auto open = ui::ui_mark(h.ui, "hook_need_open");
  ASSERT_TRUE(open);
  h.click(open->center());
  draw(steam);
  draw(steam);
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].text, "https://store.example/login");
  auto details = ui::ui_mark(h.ui, "hook_technical_details");
  ASSERT_TRUE(details);
  h.click(details->center());
  draw(steam);
  draw(steam);
  EXPECT_TRUE(log.contains("steamcmd exited with 5"));

  // A record with none of them shows only its title and no buttons.
  panel.show_details = false;
  panel.history = {record(HookAction::Package, JobStatus::Failed, "no build")};
  draw(steam);
  EXPECT_TRUE(log.contains("\xE2\x9C\x96 Build & package: no build"));
  EXPECT_FALSE(log.contains("Technical details"));
  EXPECT_FALSE(log.contains("Open on the platform \xE2\x86\x97"));
}

TEST_F(HookPanelTest, ReadinessGroupsChecksBySectionFromTheNewestValidateRecordWithChecks) {
  draw(steam);
  JobRecord older = record(HookAction::Validate, JobStatus::Succeeded, "checked");
  older.checks = {check("a", "store", hook::CheckStatus::Ready), check("b", "build", hook::CheckStatus::Missing),
                  check("c", "store", hook::CheckStatus::RequiresPlatform),
                  check("d", "build", hook::CheckStatus::Ready), check("e", "Art", hook::CheckStatus::NeedsAttention)};
  older.checks[1].field = "app.name";
  older.checks[1].detail = "Give the app a name.";
  older.checks[3].url = "https://store.example/depots";
  const JobRecord newer = record(HookAction::Validate, JobStatus::Failed, "no checks");
  panel.history = {newer, older};
  panel.tab = HookPanelTab::Readiness;
  draw(steam);
  EXPECT_TRUE(log.contains("Readiness (0)"));
  EXPECT_TRUE(log.contains("2 of 5 ready"));
  EXPECT_TRUE(log.contains("Requires Steam"));
  EXPECT_TRUE(log.contains("Give the app a name."));
  const std::size_t store = position(log, "STORE"), build = position(log, "BUILD"), art = position(log, "ART");
  ASSERT_LT(store, log.entries.size());
  EXPECT_LT(store, position(log, "Check a"));
  EXPECT_LT(position(log, "Check a"), position(log, "Check c"));
  EXPECT_LT(position(log, "Check c"), build);
  EXPECT_LT(build, position(log, "Check b"));
  EXPECT_LT(position(log, "Check d"), art);
  EXPECT_EQ(log.find("Check b")->colour, log.find("Check d")->colour);  // the strong row colour

  auto fix = ui::ui_mark(h.ui, "hook_fix_b");
  ASSERT_TRUE(fix);
  h.click(fix->center());
  draw(steam);
  draw(steam);
  EXPECT_EQ(panel.tab, HookPanelTab::Settings);
  EXPECT_EQ(panel.focus_key, "app.name");

  panel.history = {};
  panel.tab = HookPanelTab::Readiness;
  draw(steam);
  EXPECT_TRUE(log.contains("Run Check readiness to see what's ready and what's missing."));
}

TEST_F(HookPanelTest, HistoryRowsShowBadgeStageBuildAndMessage) {
  draw(steam);
  panel.tab = HookPanelTab::History;
  draw(steam);
  EXPECT_TRUE(log.contains("No jobs yet."));
  JobRecord up = record(HookAction::Upload, JobStatus::Succeeded, "Uploaded build 77");
  up.platform_build = "77";
  panel.history = {up, record(HookAction::Preview, JobStatus::Interrupted, "The editor closed")};
  draw(steam);
  ASSERT_TRUE(log.contains("Done"));
  EXPECT_EQ(log.find("Done")->colour, hook_job_badge(JobStatus::Succeeded).colour);
  EXPECT_TRUE(log.contains("Build 77"));
  EXPECT_TRUE(log.contains("Interrupted"));
  EXPECT_LT(position(log, "Uploaded build 77"), position(log, "The editor closed"));
  EXPECT_EQ(hook_scaled_colour(IM_COL32(200, 100, 0, 255), 0.14f), IM_COL32(28, 14, 0, 36));
}

TEST_F(HookPanelTest, StartingAnUploadThroughThePanelClearsTheAuthorisation) {
  const fs::path hook_folder = root / "hooks/fake";
  fs::create_directories(hook_folder);
  testing::put_script(hook_folder / "exporter.sh", "echo ran \"$1\"\n");
  HookEntry fake{.id = "fake", .name = "Fake"};
  fake.export_command = ExportCommand{.hook_folder = hook_folder, .program = "exporter.sh", .builds = {}};
  auto registry = std::make_shared<std::vector<HookEntry>>(std::vector<HookEntry>{fake});
  const HookJobServices services{
      .hooks = [registry] { return HookList(registry); },
      .find_player = [](const HookEntry&, const fs::path&) { return PlayerLookup(PlayerProblem{"none"}); },
      .export_game = [](const ExportOptions& o) -> Result<fs::path> { return o.output_folder; },
      .mirror_service = nullptr,
      .sign_in_token = [] { return std::optional<std::string>(); },
  };
  auto real_start = [&](EditorState& state, HookPanelState& p, const HookEntry& e, HookAction a) {
    prepare_hook_job(state, p, e, a, services);
  };
  auto frame = [&] { draw(fake, 1.0 / 60.0, real_start); };
  frame();
  auto tick = ui::ui_mark(h.ui, "hook_upload_authorize");
  ASSERT_TRUE(tick);
  h.click(tick->center());
  frame();
  frame();
  ASSERT_TRUE(panel.upload_authorized);
  auto upload = ui::ui_mark(h.ui, "hook_upload");
  ASSERT_TRUE(upload);
  h.click(upload->center());
  frame();
  frame();
  EXPECT_FALSE(panel.message) << *panel.message;
  EXPECT_FALSE(panel.upload_authorized);
  ASSERT_TRUE(panel.running_job || !panel.history.empty());
  const fs::path work_dir = panel.running_job ? panel.running_job->record.work_dir : panel.history.front().work_dir;
  // The job runs to its end and the box shows it.
  for (int i = 0; i < 500 && panel.running_job; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  EXPECT_FALSE(panel.running_job);
  ASSERT_FALSE(panel.history.empty());
  EXPECT_EQ(panel.history.front().stage, HookAction::Upload);
  EXPECT_NE(slurp(work_dir / "request.json").find("\"authorized\": true"), std::string::npos);
  EXPECT_FALSE(log.find("Upload to Fake")->enabled);  // a new upload needs a new tick
}

}  // namespace
}  // namespace zub::editor
