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

#include <signal.h>

#include "hook_job_test_support.hpp"
#include "scoped_env.hpp"
#include "zub/editor/hook_host/hook_panel.hpp"
#include "zub/editor/hook_host/job_threads.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

using testing::slurp;

// Draws the Hook panel frame by frame against a temporary project. Jobs come in two kinds:
// start_job() plants one that the test drives through its sender, while real_hook(),
// services_for() and real_frame() let the panel's buttons run a real script through
// prepare_hook_job. The time given to draw() moves the clock the panel reads, so delays are tested
// without waiting, but real jobs need wall time and go through frames_until().
class HookPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::fresh_folder("zub_hook_panel");
    fs::create_directories(root / "game");
    env.set("APPDATA", root / "appdata");
    std::ofstream(root / "game/zub.project") << "[project]\ntitle = \"Moth Garden\"\nversion = \"1.2.0\"\n";
    ASSERT_TRUE(h.state->open_project(root / "game"));
    // One section with two text fields. "version" takes its default from the project, so it shows
    // the 1.2.0 written above. Both Hooks use this schema, so their keys are equal and only the
    // Hook id keeps their settings apart.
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
    // The log holds the texts of the latest frame alone, so an expectation speaks of the last
    // draw() before it, and a pointer from log.find() is good only until the next one.
    log.clear();
    h.frame(
        [&] {
          // A fixed place and size keep the marks where they were, so a click aimed at one frame's
          // layout still lands in the next.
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
    // Fills running_job directly, without a thread or prepare_hook_job. The returned sender is the
    // job's only link to the panel: the test sends events through it, and dropping it closes the
    // channel.
    auto [tx, rx] = make_channel<JobMessage>();
    RunningHookJob job;
    job.record.id = "job-1";
    job.record.hook = "steam";
    job.record.stage = stage;
    job.receiver = std::move(rx);
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    job.started = h.state->hooks.now();
    panel.running_job = std::move(job);
    // tx is a structured binding, which a plain return would copy instead of move, so the move is
    // written out.
    return std::move(tx);
  }
  fs::path settings_file() const { return root / "game/hooks.settings.toml"; }

  // A Hook whose exporter is the script, run for real: prepare_hook_job starts it
  // when the panel's buttons are clicked.
  HookEntry real_hook(std::string_view script) {
    // The script sits in a folder of its own, apart from the project and the app data, and the
    // entry names it relative to that folder.
    const fs::path hook_folder = root / "hooks/fake";
    testing::put_script(hook_folder / "exporter.sh", script);
    HookEntry fake{.id = "fake", .name = "Fake"};
    fake.export_command = ExportCommand{.hook_folder = hook_folder, .program = "exporter.sh", .protocol = 1};
    return fake;
  }
  HookJobServices services_for(const HookEntry& entry) {
    // The lambda holds a share of the list, so the list lives as long as the services or a copy of
    // them does, even after this function has returned.
    auto registry = std::make_shared<std::vector<HookEntry>>(std::vector<HookEntry>{entry});
    return HookJobServices{
        .hooks = [registry] { return HookList(registry); },
        .find_player = [](const HookEntry&, const fs::path&) { return PlayerLookup(PlayerProblem{"none"}); },
        .export_game = [](const ExportOptions& o) -> Result<fs::path> { return o.output_folder; },
        .mirror_service = nullptr,
        .sign_in_token = [] { return std::optional<std::string>(); },
    };
  }
  // One frame of the panel for a real Hook.
  void real_frame(const HookEntry& entry, const HookJobServices& services) {
    draw(entry, 1.0 / 60.0, [&](EditorState& state, HookPanelState& p, const HookEntry& e, HookAction a) {
      prepare_hook_job(state, p, e, a, services);
    });
  }
  // Draws once so that the mark comes from the current layout, clicks its centre, then draws two
  // frames for the press to take effect. A missing mark fails the test but returns from this
  // helper alone; the caller carries on.
  void click_mark(std::string_view mark, const std::function<void()>& frame) {
    frame();
    auto at = ui::ui_mark(h.ui, mark);
    ASSERT_TRUE(at) << mark;
    h.click(at->center());
    frame();
    frame();
  }
  // Frames until `done`, or a minute has passed (a job that never ends fails the test
  // instead of holding it).
  bool frames_until(const std::function<void()>& frame, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frame();
    }
    return true;
  }
  // Also false once the job has ended, since its lines leave with running_job. Waiting for a line
  // therefore works just for a script that stays running after it.
  bool running_job_logged(std::string_view line) const {
    if (!panel.running_job) return false;
    const auto& lines = panel.running_job->log_lines;
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The result points into panel.history, so use it before drawing further frames, which may
  // change the history. It is null when the id is not there.
  const JobRecord* history_record(const std::string& id) const {
    for (const JobRecord& r : panel.history)
      if (r.id == id) return &r;
    return nullptr;
  }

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
  // Showing a default is not an edit, so drawing alone writes no settings file.
  EXPECT_FALSE(fs::exists(settings_file()));
  toml::value<std::string> name("Moth");
  set_hook_setting(panel.settings, "app.name", &name);
  // Stands in for typing into the field: the value is set, and the time of the edit starts the
  // quiet period.
  panel.pending_save = h.state->hooks.now();
  draw(steam, 0.3);
  EXPECT_FALSE(fs::exists(settings_file()));
  // 0.3 s and 0.4 s make 0.7 s since the edit, past the 0.6 s of quiet, whereas the frame before
  // stood at 0.3 s.
  draw(steam, 0.4);
  ASSERT_TRUE(fs::exists(settings_file()));
  EXPECT_NE(slurp(settings_file()).find("Moth"), std::string::npos);
  EXPECT_FALSE(panel.pending_save);
  const auto written = fs::last_write_time(settings_file());
  // Five frames of 0.5 s cover 2.5 s, several delays long, so a save that repeated itself would
  // show in the file's write time.
  for (int i = 0; i < 5; ++i) draw(steam, 0.5);
  EXPECT_EQ(fs::last_write_time(settings_file()), written);
}

TEST_F(HookPanelTest, SwitchingHooksWithinTheDelayWritesTheEditUnderTheFirst) {
  draw(steam);
  toml::value<std::string> name("Moth");
  set_hook_setting(panel.settings, "app.name", &name);
  panel.pending_save = h.state->hooks.now();
  // Only 0.1 s has passed, so it is the change of Hook and not the delay that writes the edit. It
  // must be written before the panel loads the other Hook's settings, or it would be lost or filed
  // under the wrong id.
  draw(itch, 0.1);
  const std::string file = slurp(settings_file());
  ASSERT_NE(file.find("[steam.app]"), std::string::npos) << file;
  // The bracket is left open on purpose, so the search finds both "[itch]" and "[itch.app]".
  EXPECT_EQ(file.find("[itch"), std::string::npos) << file;
  EXPECT_EQ(panel.hook_id, "itch");
  EXPECT_EQ(lookup_hook_setting(panel.settings, "app.name"), nullptr);
}

TEST_F(HookPanelTest, AFinishedValidateJobShowsReadinessAndCancelWaitsForTheEnd) {
  draw(steam);
  Sender<JobMessage> tx = start_job(HookAction::Validate);
  draw(steam);
  ASSERT_TRUE(log.contains("Cancel"));
  // While a job runs, the buttons that start another are drawn but disabled.
  EXPECT_FALSE(log.find("Check readiness")->enabled);
  auto cancel = ui::ui_mark(h.ui, "hook_cancel");
  ASSERT_TRUE(cancel);
  h.click(cancel->center());
  draw(steam);
  draw(steam);
  draw(steam);
  ASSERT_TRUE(log.contains("Cancelling\xE2\x80\xA6"));
  EXPECT_FALSE(log.find("Cancelling\xE2\x80\xA6")->enabled);
  // Cancel just sets the flag shared with the job. The job stays in the panel until its last
  // message comes, so the button can say "Cancelling…" meanwhile.
  EXPECT_TRUE(panel.running_job->cancel->load());
  JobRecord done = panel.running_job->record;
  // The job reports success although Cancel was clicked, because it may finish first. The panel
  // goes by the reported end and turns to the readiness tab.
  done.status = JobStatus::Succeeded;
  tx.send(JobFinished{done});
  draw(steam);
  EXPECT_FALSE(panel.running_job);
  EXPECT_EQ(panel.tab, HookPanelTab::Readiness);
}

TEST_F(HookPanelTest, AJobChannelClosingWithoutItsEndEndsTheJobAsFailed) {
  draw(steam);
  {
    // The inner block destroys the sender without a JobFinished, which closes the channel. The
    // next draw has to notice that by itself, or the panel would stay busy for good.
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
  // Without the authorisation the button is drawn but cannot be clicked. Once the flag is set, a
  // single click must start a single job, which draw()'s own start function records.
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
  // A text that was not drawn gives entries.size(), one past the last real position. Comparing a
  // result with that size tells whether the text was there.
  for (std::size_t i = 0; i < log.entries.size(); ++i)
    if (log.entries[i].text == text) return i;
  return log.entries.size();
}

JobRecord record(HookAction stage, JobStatus status, std::string message) {
  JobRecord r;
  // The message doubles as the id, so records with different messages have different ids. It is
  // copied here before the last line moves it away.
  r.id = message;
  r.hook = "steam";
  r.stage = stage;
  r.status = status;
  r.message = std::move(message);
  return r;
}

CheckRecord check(std::string id, std::string section, hook::CheckStatus status) {
  CheckRecord c;
  // The label is built first, because the next line moves the id out: "a" gives "Check a".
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
  // 1.5 s and 1.6 s make 3.1 s since the start, shown as whole seconds: "3s".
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
  // The stage text takes the place of "Sending files" in the same progress field. The fraction is
  // then empty, so the 0.25 does not linger beside a text it does not belong to.
  ASSERT_TRUE(panel.running_job->progress);
  EXPECT_FALSE(panel.running_job->progress->fraction);
}

TEST_F(HookPanelTest, TheElapsedTimeIsZeroWhenTheClockReadsEarlier) {
  const auto t = std::chrono::steady_clock::now();
  // The start time comes first and the present second. A present 5 s before the start counts as 0
  // instead of wrapping round to a huge unsigned number.
  EXPECT_EQ(hook_elapsed_seconds(t, t - std::chrono::seconds(5)), 0u);
  // Part seconds are cut off, not rounded: 2,999 ms count as 2.
  EXPECT_EQ(hook_elapsed_seconds(t, t + std::chrono::milliseconds(2999)), 2u);
}

TEST_F(HookPanelTest, TheNewestJobBoxShowsItsSymbolNeedBuildAndButtons) {
  draw(steam);
  struct Case {
    JobStatus status;
    std::string_view title;
    ImU32 colour;
  };
  // Each title is made of the symbol, the stage and the message. An interrupted job shares the
  // cross and the colour of a failed one, while the other three have their own.
  const Case cases[] = {
      {JobStatus::Interrupted, "\xE2\x9C\x96 Upload: stopped", hook_job_badge(JobStatus::Failed).colour},
      {JobStatus::Cancelled, "\xE2\x96\xA0 Upload: stopped", hook_job_badge(JobStatus::Cancelled).colour},
      {JobStatus::Waiting, "\xE2\x8F\xB8 Upload: stopped", hook_job_badge(JobStatus::Waiting).colour},
      {JobStatus::Succeeded, "\xE2\x9C\x94 Upload: stopped", hook_job_badge(JobStatus::Succeeded).colour},
  };
  for (const Case& c : cases) {
    // Writing the history directly is enough here, as the box takes the newest job from its front.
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
  // The same record is drawn again with the folder in place. The button follows what is on disk at
  // each frame, not what was there when the job ended.
  fs::create_directories(r.work_dir / "out");
  draw(steam);
  EXPECT_TRUE(log.contains("\xF0\x9F\x93\x82 Output"));

  auto open = ui::ui_mark(h.ui, "hook_need_open");
  ASSERT_TRUE(open);
  h.click(open->center());
  draw(steam);
  draw(steam);
  // Opening a link is left as a request in the editor's UI state, so the test reads the address
  // there and no browser starts.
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
  // With details hidden again, this record has no need, link, build or details of its own. Nothing
  // from the previous record may remain in the box.
  panel.history = {record(HookAction::Package, JobStatus::Failed, "no build")};
  draw(steam);
  EXPECT_TRUE(log.contains("\xE2\x9C\x96 Build & package: no build"));
  EXPECT_FALSE(log.contains("Technical details"));
  EXPECT_FALSE(log.contains("Open on the platform \xE2\x86\x97"));
}

// A check that finishes while the Readiness tab is held changes its count, not the tab.
TEST_F(HookPanelTest, ReadinessTabWhoseCountChangesWhileHeldOpensOnRelease) {
  draw(steam);
  const ui::DrawnText* tab = log.find("Readiness (0)");
  ASSERT_NE(tab, nullptr);
  // The history changes while the mouse button is down, so the label turns from "Readiness (0)" to
  // "Readiness (2)" between press and release. ImGui builds a widget's id from its label by
  // default, and a tab that relied on this would lose the press. The centre is worked out before
  // the callbacks draw, because draw() clears the log that tab points into.
  h.click_by_hand(tab->rect.center(), [&] { draw(steam); }, 0, [&] {
    JobRecord checked = record(HookAction::Validate, JobStatus::Succeeded, "checked");
    checked.checks = {check("a", "store", hook::CheckStatus::Ready), check("b", "build", hook::CheckStatus::Missing)};
    panel.history = {checked};
    draw(steam);
    EXPECT_TRUE(log.contains("Readiness (2)"));
  });
  EXPECT_EQ(panel.tab, HookPanelTab::Readiness);
}

TEST_F(HookPanelTest, ReadinessGroupsChecksBySectionFromTheNewestValidateRecordWithChecks) {
  draw(steam);
  JobRecord older = record(HookAction::Validate, JobStatus::Succeeded, "checked");
  // The sections alternate on purpose: store, build, store, build, Art. Grouped in order of first
  // appearance they give a and c, then b and d, then e. Two of the five, a and d, are ready.
  older.checks = {check("a", "store", hook::CheckStatus::Ready), check("b", "build", hook::CheckStatus::Missing),
                  check("c", "store", hook::CheckStatus::RequiresPlatform),
                  check("d", "build", hook::CheckStatus::Ready), check("e", "Art", hook::CheckStatus::NeedsAttention)};
  older.checks[1].field = "app.name";
  older.checks[1].detail = "Give the app a name.";
  older.checks[3].url = "https://store.example/depots";
  const JobRecord newer = record(HookAction::Validate, JobStatus::Failed, "no checks");
  // The newest record has no checks. The tab's count follows that record and says 0, while the
  // list goes back to the older one and shows its five checks.
  panel.history = {newer, older};
  panel.tab = HookPanelTab::Readiness;
  draw(steam);
  EXPECT_TRUE(log.contains("Readiness (0)"));
  EXPECT_TRUE(log.contains("2 of 5 ready"));
  // This status is worded with the name of the Hook being drawn.
  EXPECT_TRUE(log.contains("Requires Steam"));
  EXPECT_TRUE(log.contains("Give the app a name."));
  // Headings are the section names in capitals. The ASSERT below makes sure that the first heading
  // was found before positions are compared with it.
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
  // The fix button belongs to the check with a field. It turns to the settings tab and passes that
  // field's key on, so that the field can take the focus.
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
  // With no records the tab says so in place of the rows.
  EXPECT_TRUE(log.contains("No jobs yet."));
  JobRecord up = record(HookAction::Upload, JobStatus::Succeeded, "Uploaded build 77");
  up.platform_build = "77";
  panel.history = {up, record(HookAction::Preview, JobStatus::Interrupted, "The editor closed")};
  draw(steam);
  ASSERT_TRUE(log.contains("Done"));
  EXPECT_EQ(log.find("Done")->colour, hook_job_badge(JobStatus::Succeeded).colour);
  EXPECT_TRUE(log.contains("Build 77"));
  EXPECT_TRUE(log.contains("Interrupted"));
  // Rows keep the order of panel.history, which has the newest job at its front.
  EXPECT_LT(position(log, "Uploaded build 77"), position(log, "The editor closed"));
  // All four channels are scaled, alpha included, and rounded: 200 × 0.14 = 28, 100 × 0.14 = 14,
  // and 255 × 0.14 = 35.7 becomes 36.
  EXPECT_EQ(hook_scaled_colour(IM_COL32(200, 100, 0, 255), 0.14f), IM_COL32(28, 14, 0, 36));
}

TEST_F(HookPanelTest, StartingAnUploadThroughThePanelClearsTheAuthorisation) {
  const fs::path hook_folder = root / "hooks/fake";
  fs::create_directories(hook_folder);
  // The script prints a line and ends, so the upload succeeds or fails by itself without a
  // platform.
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
  // The message is read only when the check fails, and then it is set, so the dereference cannot
  // meet an empty optional.
  EXPECT_FALSE(panel.message) << *panel.message;
  EXPECT_FALSE(panel.upload_authorized);
  // The script is so short that the job may have ended within these frames. Its record is then at
  // the front of the history and no longer in running_job, so both places are accepted.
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
  // The request was written with the authorisation although the panel's own tick is already
  // cleared. Clearing the tick must not reach the job it was given for.
  EXPECT_NE(slurp(work_dir / "request.json").find("\"authorized\": true"), std::string::npos);
  EXPECT_FALSE(log.find("Upload to Fake")->enabled);  // a new upload needs a new tick
}

}  // namespace
}  // namespace zub::editor

namespace zub::editor {
namespace {

// Signal 0 delivers nothing and only checks that the process can be signalled. A process that has
// ended still counts as alive until its parent, or whoever adopted it, has collected it.
bool pid_alive(int pid) { return ::kill(pid, 0) == 0; }

// The exporter ends at once but leaves a child that holds its output open: the job
// runs on until Cancel, which then ends the child's whole group although its leader
// is gone. A child that left the group keeps the pipe but no longer the job.
TEST_F(HookPanelTest, CancelEndsAJobWhoseExporterLeftAChildHoldingItsOutput) {
  // The two rows differ in the child's process group. A plain background child stays in the
  // exporter's group and is ended with it, while setsid moves it to a new session that a signal to
  // the group does not reach. setsid does not fork here, as the child does not lead a group, so $!
  // is the pid of sleep itself in both rows.
  struct Row {
    const char* name;
    const char* start;
    bool child_survives;
  } rows[] = {
      {"a child in the exporter's group", "sleep 100000 &", false},
      {"a child in a session of its own", "setsid sleep 100000 &", true},
  };
  for (const Row& r : rows) {
    // The pid is written before "started" is printed, so once that line is in the job's log the
    // file is there to read. The script then exits, and the sleeping child still holds the output
    // pipe.
    const HookEntry fake = real_hook(fmt::format("{}\necho $! > out/child.pid\necho started\nexit 0\n", r.start));
    const HookJobServices services = services_for(fake);
    auto frame = [&] { real_frame(fake, services); };
    click_mark("hook_action_validate", frame);
    ASSERT_TRUE(panel.running_job) << r.name << ": " << panel.message.value_or("");
    const std::string id = panel.running_job->record.id;
    const fs::path work = panel.running_job->record.work_dir;
    ASSERT_TRUE(frames_until(frame, [&] { return running_job_logged("started"); })) << r.name;
    const int child = std::stoi(slurp(work / "out/child.pid"));
    click_mark("hook_cancel", frame);
    frame();
    // The job may end within these frames, so either it is gone already or the panel shows that it
    // is being cancelled.
    EXPECT_TRUE(!panel.running_job || log.contains("Cancelling\xE2\x80\xA6")) << r.name;
    const bool ended = frames_until(frame, [&] { return !panel.running_job; });
    // The ASSERT below leaves the test, so a child that is still there is ended first. Otherwise
    // it would sleep on after the test run.
    if (!ended) ::kill(child, SIGKILL);
    ASSERT_TRUE(ended) << r.name << ": the job never ended";
    const JobRecord* record = history_record(id);
    ASSERT_NE(record, nullptr) << r.name;
    EXPECT_EQ(record->status, JobStatus::Cancelled) << r.name;
    EXPECT_EQ(record->message, "Cancelled.") << r.name;
    // A killed process takes a moment to disappear, so the check allows up to 200 × 10 ms = 2 s.
    // For a child that is meant to survive there is nothing to wait for.
    for (int i = 0; i < 200 && pid_alive(child) && !r.child_survives; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pid_alive(child), r.child_survives) << r.name;
    ::kill(child, SIGKILL);  // the session child is this test's to end
    EXPECT_TRUE(log.find("Check readiness")->enabled) << r.name;
  }
}

// What a mirror service receives, for the sign-in token test.
struct RecordingMirror {
  // The service writes to these lists while the test waits on another thread, so the lock is held
  // for both writing and reading.
  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<RemoteJobUpdate> updates;
  bool finished() {
    std::lock_guard hold(lock);
    // The job's last update is recognised by its status, so the mirror counts as finished once the
    // newest update carries one.
    return !updates.empty() && updates.back().status.has_value();
  }
};

// A job owns its service and may destroy it when it ends. What the service received lives in the
// shared RecordingMirror, which the test keeps and reads afterwards.
class RecordingService : public HookJobService {
 public:
  explicit RecordingService(std::shared_ptr<RecordingMirror> to) : to_(std::move(to)) {}
  Result<RemoteJob> create_hook_job(const std::string&, const std::string&, const std::string&) override {
    return RemoteJob{"j1", "running", false};
  }
  Result<void> hook_job_logs(const std::string&, std::span<const std::string> lines) override {
    std::lock_guard hold(to_->lock);
    to_->lines.insert(to_->lines.end(), lines.begin(), lines.end());
    return {};
  }
  Result<RemoteJob> hook_job_status(const std::string&, const RemoteJobUpdate& update) override {
    std::lock_guard hold(to_->lock);
    to_->updates.push_back(update);
    return RemoteJob{"j1", "running", false};
  }

 private:
  std::shared_ptr<RecordingMirror> to_;
};

// A line longer than a piece, cut where the sign-in token or a key word's value
// stands: no piece the panel, log.txt or the mirror gets holds any part of it.
TEST_F(HookPanelTest, ASecretAcrossTheCutOfALongLineIsMaskedInEveryPiece) {
  // 4 + 20 + 20 = 44 bytes. The A and B halves show which side of a cut a leftover came from.
  const std::string token = "zub_" + std::string(20, 'A') + std::string(20, 'B');
  struct Row {
    const char* name;
    // The distance from max_exporter_line_bytes sets where the cut falls. With 20, "zub_" and 16
    // A's end one piece while 4 A's and the B's begin the next. With 44 the token ends exactly at
    // the cut. With 3 the key word splits into "pas" and "sword: hunter22", and with 9 "password:"
    // ends the piece and its value comes in the next.
    std::size_t before;  // bytes of 'x' before the secret on the line
    std::string secret;  // what follows them
    std::vector<std::string> never;
  } rows[] = {
      {"the token across the cut", max_exporter_line_bytes - 20, token, {"zub_", "AAAA", "BBBB"}},
      {"the token at the end of a piece", max_exporter_line_bytes - 44, token, {"zub_", "AAAA", "BBBB"}},
      {"a key word across the cut", max_exporter_line_bytes - 3, "password: hunter22 and more", {"hunter22"}},
      {"a key word's value in the next piece", max_exporter_line_bytes - 9, "password:" + std::string(30, ' ') + "hunter22",
       {"hunter22"}},
  };
  for (const Row& r : rows) {
    // head and tr print the run of x without a line end, so the text from printf continues the
    // same line. The second half does the same on the error output, which is a stream of its own
    // with its own cuts.
    const HookEntry fake = real_hook(fmt::format(
        "head -c {} /dev/zero | tr '\\0' x\nprintf '%s\\n' '{}'\nhead -c {} /dev/zero | tr '\\0' x >&2\nprintf '%s\\n' '{}' >&2\n",
        r.before, r.secret, r.before, r.secret));
    HookJobServices services = services_for(fake);
    auto mirror = std::make_shared<RecordingMirror>();
    services.sign_in_token = [&] { return std::optional<std::string>(token); };
    services.mirror_service = [mirror](const std::string&) { return std::make_unique<RecordingService>(mirror); };
    std::vector<std::string> shown;  // the lines the panel holds for its log view
    auto frame = [&] {
      real_frame(fake, services);
      // The lines leave the panel with running_job, so they are gathered at every frame while the
      // job runs. The same line may be gathered many times, which does no harm to a search for
      // leftovers.
      if (panel.running_job) shown.insert(shown.end(), panel.running_job->log_lines.begin(), panel.running_job->log_lines.end());
    };
    click_mark("hook_action_validate", frame);
    ASSERT_TRUE(panel.running_job) << r.name;
    const fs::path work = panel.running_job->record.work_dir;
    ASSERT_TRUE(frames_until(frame, [&] { return !panel.running_job; })) << r.name;
    // The mirror can get its last update after the panel has seen the job end, so it is waited for
    // separately.
    ASSERT_TRUE(frames_until(frame, [&] { return mirror->finished(); })) << r.name;
    const std::string log_txt = slurp(work / "log.txt");
    // Every x from both streams must still be in the log, which is 2 × before of them. Masking may
    // hide the secret but not the text around it.
    EXPECT_EQ(std::count(log_txt.begin(), log_txt.end(), 'x'), static_cast<std::ptrdiff_t>(2 * r.before)) << r.name;
    EXPECT_NE(log_txt.find("***"), std::string::npos) << r.name;
    std::lock_guard hold(mirror->lock);
    for (const std::string& part : r.never) {
      EXPECT_EQ(log_txt.find(part), std::string::npos) << r.name << ": log.txt holds " << part;
      for (const std::string& line : mirror->lines)
        EXPECT_EQ(line.find(part), std::string::npos) << r.name << ": the mirror got " << part;
      for (const std::string& line : shown) EXPECT_EQ(line.find(part), std::string::npos) << r.name << ": shown " << part;
    }
  }
}

// 3,000 artifact events of 10 kB each and 300 checks: the record keeps the newest
// within its bounds, says how many were left out, and stays in History.
TEST_F(HookPanelTest, AJobThatReportsTooMuchKeepsTheNewestAndSaysHowManyWereLeftOut) {
  // The label is made once and reused by all 3,000 events. The checks come after the artifacts and
  // are short, so a different limit applies to each kind: bytes for the artifacts and the number
  // of entries for the checks.
  const HookEntry fake = real_hook(
      "label=$(head -c 10000 /dev/zero | tr '\\0' l)\n"
      "i=0\nwhile [ $i -lt 3000 ]; do\n"
      "  printf '{\"type\":\"artifact\",\"label\":\"%s%d\",\"path\":\"/out/%d\"}\\n' \"$label\" $i $i\n"
      "  i=$((i+1))\ndone\n"
      "i=0\nwhile [ $i -lt 300 ]; do\n"
      "  printf '{\"type\":\"check\",\"id\":\"c%d\",\"section\":\"s\",\"label\":\"Check %d\",\"status\":\"ready\"}\\n' $i $i\n"
      "  i=$((i+1))\ndone\n");
  const HookJobServices services = services_for(fake);
  auto frame = [&] { real_frame(fake, services); };
  click_mark("hook_action_validate", frame);
  ASSERT_TRUE(panel.running_job) << panel.message.value_or("");
  const std::string id = panel.running_job->record.id;
  const fs::path work = panel.running_job->record.work_dir;
  ASSERT_TRUE(frames_until(frame, [&] { return !panel.running_job; }));
  const JobRecord* record = history_record(id);
  ASSERT_NE(record, nullptr) << "the job is missing from History";
  EXPECT_EQ(record->status, JobStatus::Succeeded);
  ASSERT_FALSE(record->artifacts.empty());
  // What was kept and what was left out must add up to everything the script sent, so no event
  // goes missing uncounted.
  EXPECT_EQ(record->artifacts.size() + record->artifacts_left_out, 3000u);
  // Entries run from oldest to newest, so the last one sent, number 2999, stands at the back.
  EXPECT_EQ(record->artifacts.back().second, "/out/2999");
  std::size_t bytes = 0;
  for (const auto& [label, path] : record->artifacts) bytes += label.size() + path.native().size();
  EXPECT_LE(bytes, max_kept_job_entry_bytes);
  EXPECT_EQ(record->checks.size(), max_kept_job_entries);
  EXPECT_EQ(record->checks_left_out, 300u - max_kept_job_entries);
  // Dropping the oldest leaves the numbers from 300 - max_kept_job_entries to 299, so the first
  // kept id follows from the limit.
  EXPECT_EQ(record->checks.front().id, fmt::format("c{}", 300 - max_kept_job_entries));
  const std::string log_txt = slurp(work / "log.txt");
  EXPECT_NE(log_txt.find(fmt::format("{} earlier artifacts were left out of this job's record, which keeps the newest {}.",
                                     record->artifacts_left_out, max_kept_job_entries)),
            std::string::npos)
      << log_txt;
  // Draws once more, so that the log shows the readiness tab the finished job has switched to. The
  // record pointer is not used after this.
  frame();
  ASSERT_EQ(panel.tab, HookPanelTab::Readiness);
  EXPECT_TRUE(log.contains(fmt::format("{} earlier checks were left out of this job's record, which keeps the newest {}.",
                                       300 - max_kept_job_entries, max_kept_job_entries)));
}

// A failed exporter's last line of error output (or of plain output, when it wrote no
// error) is the job's details, which the newest job's box offers.
TEST_F(HookPanelTest, AFailedJobShowsTheExportersLastLine) {
  struct Row {
    const char* script;
    const char* last;
  } rows[] = {
      {"echo 'Preparing depots'\necho 'steamcmd: command not found' >&2\necho '  ' >&2\nexit 127\n",
       "steamcmd: command not found"},
      {"echo 'Preparing depots'\necho 'No depot for windows'\nexit 2\n", "No depot for windows"},
  };
  for (const Row& r : rows) {
    const HookEntry fake = real_hook(r.script);
    const HookJobServices services = services_for(fake);
    auto frame = [&] { real_frame(fake, services); };
    // The toggle stays open from one row to the next, so it is closed here. Otherwise the check
    // that the line is hidden would fail in the second row.
    panel.show_details = false;
    fs::remove_all(root / "appdata/Zub/hook-jobs");  // the newest job's box shows this row's job
    click_mark("hook_action_package", frame);
    ASSERT_TRUE(frames_until(frame, [&] { return !panel.running_job; })) << r.script;
    frame();
    EXPECT_FALSE(log.contains(r.last)) << "behind the toggle";
    click_mark("hook_technical_details", frame);
    EXPECT_TRUE(log.contains(r.last)) << r.script;
  }
}

// Only a web address gets a button: a "javascript:" or "file:" link from an exporter
// is not offered, wherever the record carries it.
TEST_F(HookPanelTest, OnlyWebAddressesAreOffered) {
  draw(steam);
  struct Row {
    std::string url;
    bool offered;
  } rows[] = {
      {"https://store.example/build/9", true},
      {"http://localhost:8080/", true},
      {"javascript:alert(document.cookie)", false},
      {"file:///etc/passwd", false},
      {"httpsx://store.example/", false},
  };
  for (const Row& r : rows) {
    JobRecord job = record(HookAction::Upload, JobStatus::Waiting, "Uploaded");
    job.url = r.url;
    // The same address is tried in three places: the job's own link, the link of its need and,
    // below, the link of a check on the readiness tab.
    job.need = JobNeed{hook::NeedKind::SignIn, "Sign in first.", r.url};
    panel.history = {job};
    panel.tab = HookPanelTab::Settings;
    draw(steam);
    EXPECT_EQ(log.contains("Open on the platform \xE2\x86\x97"), r.offered) << r.url;
    EXPECT_EQ(log.contains("Open \xE2\x86\x97"), r.offered) << r.url;
    JobRecord validate = record(HookAction::Validate, JobStatus::Succeeded, "checked");
    validate.checks = {check("a", "store", hook::CheckStatus::Missing)};
    validate.checks[0].url = r.url;
    panel.history = {validate};
    panel.tab = HookPanelTab::Readiness;
    draw(steam);
    EXPECT_EQ(log.contains("Open \xE2\x86\x97"), r.offered) << r.url;
  }
  // No button was clicked, so drawing the links must not have asked to open one.
  EXPECT_TRUE(eui.requests.empty());
}

TEST_F(HookPanelTest, TheOutputButtonSaysWhenTheFolderCannotBeOpened) {
  // PATH names a folder that does not exist, so xdg-open cannot be found whatever the machine has
  // installed.
  env.set("PATH", root / "no-programs");
  draw(steam);  // the panel loads the Hook's history once
  JobRecord r = record(HookAction::Package, JobStatus::Succeeded, "built");
  r.work_dir = root / "job";
  fs::create_directories(r.work_dir / "out");
  panel.history = {r};
  click_mark("hook_job_output", [&] { draw(steam); });
  // The text stops at the bracket because the reason after it comes from the system and may differ
  // between machines.
  const std::string said = "Couldn't open " + (r.work_dir / "out").string() + ": xdg-open could not be started (";
  ASSERT_TRUE(h.state->status);
  EXPECT_TRUE(h.state->status->text.starts_with(said)) << h.state->status->text;
  bool logged = false;
  // The same message must reach the log console too, since the status line holds only one text at
  // a time.
  for (const auto& line : h.state->log_console().lines) logged = logged || line.text.starts_with(said);
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace zub::editor
