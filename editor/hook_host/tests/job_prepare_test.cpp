#include <regex>

#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {
namespace {

using namespace testing;
using namespace std::chrono_literals;

TEST(HookJobIds, CounterAndNanosecondParts) {
  // The groups are the start in seconds, nine digits of nanoseconds, the process id, the counter
  // and the action.
  std::regex form(R"(^(\d+)-(\d{9})-(\d+)-(\d+)-(package|sign-in)$)");
  std::string a = make_hook_job_id(HookAction::Package);
  std::string b = make_hook_job_id(HookAction::SignIn);
  // The matches point into a and b, so both strings have to outlive them; matching a temporary
  // would leave them dangling.
  std::smatch ma, mb;
  ASSERT_TRUE(std::regex_match(a, ma, form)) << a;
  ASSERT_TRUE(std::regex_match(b, mb, form)) << b;
  // The counter is shared by all actions, so two ids made in the same nanosecond still differ.
  EXPECT_EQ(std::stoul(mb[4]), std::stoul(ma[4]) + 1);
  EXPECT_EQ(ma[3], std::to_string(::getpid()));
  EXPECT_TRUE(is_safe_job_id(a));
}

struct HookJobPreparation : SettingsFolder {
  fs::path project = root / "project";
  fs::path hook_folder = root / "hooks" / "fake";
  EditorState state = new_editor_world();
  HookPanelState panel;
  HookEntry entry;
  std::shared_ptr<std::vector<HookEntry>> registry = std::make_shared<std::vector<HookEntry>>();
  // The targets in the order they were exported. Tests clear it between jobs to see what the next
  // one made.
  std::vector<std::string> exported;

  void SetUp() override {
    // The base must run first: this override replaces its SetUp, and the job needs the settings
    // folder it prepares.
    SettingsFolder::SetUp();
    put(project / "zub.project", "[project]\ntitle = \"Space Game\"\nversion = \"1.2.0\"\n");
    ASSERT_TRUE(state.open_project(project));
    put_script(hook_folder / "exporter.sh", "echo ran \"$1\"\n");
    entry.id = "fake";
    entry.name = "Fake";
    entry.export_command =
        ExportCommand{.hook_folder = hook_folder, .program = "exporter.sh", .builds = {"windows", "linux", "mac"}};
    // The build targets are entries of the same list as the hook itself, and the fake hook may
    // export these three.
    for (auto [id, name] : {std::pair{"windows", "Windows"}, {"linux", "Linux"}, {"mac", "macOS"}})
      registry->push_back(HookEntry{.id = id, .name = name});
    // The list gets a copy, so a test that changes entry later changes what it passes to
    // prepare_hook_job and not this one.
    registry->push_back(entry);
    panel.hook_id = "fake";
    panel.project_folder = project;
  }

  // Windows is the one target without a player. Exporting creates the output folder for real,
  // because a later job looks for it on disk before reusing it.
  HookJobServices services() {
    return HookJobServices{
        .hooks = [this] { return HookList(registry); },
        .find_player = [](const HookEntry& e, const fs::path&) {
          return e.id == "windows" ? PlayerLookup(PlayerProblem{"not here"}) : PlayerLookup(PlayerFound{"/p"});
        },
        .export_game = [this](const ExportOptions& o) -> Result<fs::path> {
          exported.push_back(o.target.id);
          fs::create_directories(o.output_folder);
          return o.output_folder;
        },
        .mirror_service = nullptr,
        .sign_in_token = [] { return std::optional<std::string>(); },
    };
  }

  // Prepares a job and follows it to its end, as the panel does.
  JobRecord run(HookAction action) {
    prepare_hook_job(state, panel, entry, action, services());
    EXPECT_FALSE(panel.message) << *panel.message;
    if (!panel.running_job) return {};
    std::optional<JobRecord> finished;
    // Ends when the job closes its channel. Events go into the panel's copy of the record, while
    // the record returned is the one the job itself sent at its end.
    while (auto m = panel.running_job->receiver.recv()) {
      if (auto* e = std::get_if<hook::Event>(&*m))
        apply_job_event(panel.running_job->record, panel.running_job->progress, panel.running_job->log_lines, *e);
      if (auto* f = std::get_if<JobFinished>(&*m)) finished = f->record;
    }
    // Read from disk, so the next job run in the same test starts with this one in the panel's
    // history.
    panel.history = load_job_history("fake", std::nullopt);
    return finished.value_or(JobRecord{});
  }
};

TEST_F(HookJobPreparation, FirstRecordAndRunningJob) {
  panel.settings = toml::parse("app.id = '480'");
  prepare_hook_job(state, panel, entry, HookAction::Validate, services());
  ASSERT_TRUE(panel.running_job);
  const JobRecord& r = panel.running_job->record;
  EXPECT_EQ(r.hook, "fake");
  EXPECT_EQ(r.stage, HookAction::Validate);
  EXPECT_EQ(r.project, "Space Game");
  EXPECT_EQ(r.status, JobStatus::Running);
  EXPECT_FALSE(r.finished_at);
  EXPECT_EQ(r.settings_hash, hook_settings_hash(panel.settings));
  EXPECT_EQ(r.work_dir, settings / "hook-jobs" / "fake" / r.id);
  EXPECT_TRUE(fs::is_directory(r.work_dir));
  // Reads until the channel closes, so that the job is over before the fixture is taken down
  // around it.
  while (panel.running_job->receiver.recv()) {
  }
}

TEST_F(HookJobPreparation, APreviewAfterAPackageWithTheSameSettingsReusesItsBuilds) {
  JobRecord package = run(HookAction::Package);
  ASSERT_EQ(package.status, JobStatus::Succeeded) << package.details;
  // windows has no player here, so only linux and mac are buildable.
  EXPECT_EQ(exported, (std::vector<std::string>{"linux", "mac"}));
  // The script echoes its first argument, which shows that the action's name is passed to the
  // exporter.
  EXPECT_EQ(slurp(package.work_dir / "log.txt"), "ran package\n");
  std::string request = slurp(package.work_dir / "request.json");
  EXPECT_NE(request.find("\"buildable\": [\n    \"linux\",\n    \"mac\"\n  ]"), std::string::npos) << request;
  EXPECT_NE(request.find("\"version\": \"1.2.0\""), std::string::npos);

  // From here on the list shows only what the preview exports.
  exported.clear();
  JobRecord preview = run(HookAction::Preview);
  EXPECT_TRUE(exported.empty());
  EXPECT_EQ(preview.builds, package.builds);
  EXPECT_EQ(panel.running_job->log_lines.front(), "Reusing the builds from your last package (same settings).");

  // Another setting, another digest: the builds are made again.
  panel.settings = toml::parse("app.branch = 'beta'");
  JobRecord changed = run(HookAction::Preview);
  EXPECT_EQ(exported, (std::vector<std::string>{"linux", "mac"}));
  EXPECT_NE(changed.builds, package.builds);

  // A build folder that is gone: no reuse either.
  panel.settings = {};
  exported.clear();
  // With empty settings the digest matches the package again, so the missing folder is what
  // prevents reuse. Only one of the two builds is gone, yet both are made again.
  fs::remove_all(package.builds.begin()->second);
  run(HookAction::Preview);
  EXPECT_EQ(exported.size(), 2u);
}

TEST_F(HookJobPreparation, BuildsSettingChoosesTheBuilds) {
  entry.export_command->builds_setting = "targets.builds";
  // Only mac and linux are left, in the order of the setting: 3 is not a string, windows has no
  // player and ios is not among the hook's builds.
  panel.settings = toml::parse("targets.builds = ['mac', 3, 'linux', 'windows', 'ios']");
  run(HookAction::Package);
  EXPECT_EQ(exported, (std::vector<std::string>{"mac", "linux"}));
  exported.clear();
  // A string where a list is expected chooses no builds; it is not taken as a list of one.
  panel.settings = toml::parse("targets.builds = 'linux'");
  run(HookAction::Package);
  EXPECT_TRUE(exported.empty());
  run(HookAction::Validate);
  EXPECT_TRUE(exported.empty());
}

TEST_F(HookJobPreparation, UploadAuthorizationIsUsedOnce) {
  auto authorized = [](const JobRecord& r) {
    // Relies on authorized being the last key of the request file.
    return slurp(r.work_dir / "request.json").ends_with("\"authorized\": true\n}");
  };
  panel.upload_authorized = true;
  // A package neither carries the authorization nor uses it up. The first upload does both, so the
  // second has to be authorized anew.
  EXPECT_FALSE(authorized(run(HookAction::Package)));
  EXPECT_TRUE(panel.upload_authorized);
  EXPECT_TRUE(authorized(run(HookAction::Upload)));
  EXPECT_FALSE(panel.upload_authorized);
  EXPECT_FALSE(authorized(run(HookAction::Upload)));
}

TEST_F(HookJobPreparation, PendingSettingsAreSavedFirst) {
  panel.settings = toml::parse("app.id = '480'");
  panel.pending_save = std::chrono::steady_clock::now();
  run(HookAction::Validate);
  EXPECT_FALSE(panel.pending_save);
  // Read back from the project's file, which shows that the waiting save was carried out and not
  // just dropped.
  EXPECT_EQ(read_hook_settings(project, "fake"), panel.settings);
}

TEST_F(HookJobPreparation, WithoutASettingsFolderNoJobStarts) {
  // The settings folder can be found through any of these, so all three have to go.
  for (const char* name : {"APPDATA", "HOME", "XDG_CONFIG_HOME"}) env.unset(name);
  // Called directly because run expects the panel to have no message, and here the message is the
  // result.
  prepare_hook_job(state, panel, entry, HookAction::Validate, services());
  EXPECT_FALSE(panel.running_job);
  EXPECT_EQ(panel.message, "Couldn't start: no Zub settings folder");
}

TEST_F(HookJobPreparation, ProjectVersionAndTargets) {
  EXPECT_EQ(read_project_version(state), "1.2.0");
  // A version that is not a string reads as empty, as does a file that is not valid TOML. The
  // project stays open meanwhile, so the version comes from the file each time.
  put(project / "zub.project", "[project]\ntitle = \"Space Game\"\nversion = 3\n");
  EXPECT_EQ(read_project_version(state), "");
  put(project / "zub.project", "[project\n");
  EXPECT_EQ(read_project_version(project), "");
  // The target macos is matched to the registry entry mac. The match minds letter case, so MacOS
  // finds nothing, while windows is found but has no player.
  EXPECT_TRUE(is_build_target_ready("macos", root, services()));
  EXPECT_FALSE(is_build_target_ready("MacOS", root, services()));
  EXPECT_FALSE(is_build_target_ready("windows", root, services()));
  EXPECT_TRUE(is_project_folder(project));
  EXPECT_FALSE(is_project_folder(root));
  EXPECT_EQ(registry_build_name("html5"), "web");
  // A name without an entry of its own comes back unchanged.
  EXPECT_EQ(registry_build_name("HTML5"), "HTML5");
}

}  // namespace
}  // namespace zub::editor
