// A project opened by a relative path (`zub-editor proj/hm`): the exporter of a Hook
// job runs in its job folder, so request.json names the project by its absolute path.
#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {
namespace {

using namespace testing;

struct RelativeProject : SettingsFolder {
  fs::path before = fs::current_path();
  void TearDown() override {
    fs::current_path(before);
    SettingsFolder::TearDown();
  }
};

TEST_F(RelativeProject, RequestNamesTheProjectByItsAbsolutePath) {
  put(root / "proj/hm/zub.project", "[project]\ntitle = \"Hook Garden\"\n");
  // The exporter reads the project named in its request from its own folder.
  put_script(root / "hook/exporter.sh",
             "project=$(sed -n 's/^  \"project\": \"\\(.*\\)\",$/\\1/p' \"$3\")\n"
             "[ -f \"$project/zub.project\" ] || { echo \"no project at $project\" >&2; exit 3; }\n");
  fs::current_path(root);
  EditorState state = new_editor_world();
  ASSERT_TRUE(state.open_project("proj/hm"));
  HookEntry entry{.id = "fake", .name = "Fake"};
  entry.export_command = ExportCommand{.hook_folder = root / "hook", .program = "exporter.sh", .protocol = 1};
  HookPanelState panel;
  panel.hook_id = "fake";
  panel.project_folder = "proj/hm";
  HookJobServices services{
      .hooks = [entry] { return HookList(std::make_shared<std::vector<HookEntry>>(std::vector<HookEntry>{entry})); },
      .find_player = [](const HookEntry&, const fs::path&) { return PlayerLookup(PlayerProblem{"none"}); },
      .export_game = [](const ExportOptions&) -> Result<fs::path> { return fail("no builds here"); },
      .mirror_service = nullptr,
      .sign_in_token = [] { return std::optional<std::string>(); },
  };
  prepare_hook_job(state, panel, entry, HookAction::Validate, services);
  ASSERT_TRUE(panel.running_job) << panel.message.value_or("");
  std::optional<JobRecord> finished;
  while (auto m = panel.running_job->receiver.recv())
    if (auto* f = std::get_if<JobFinished>(&*m)) finished = f->record;
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, JobStatus::Succeeded) << finished->message << " " << finished->details;
  EXPECT_NE(slurp(finished->work_dir / "request.json").find("\"project\": \"" + (root / "proj/hm").string() + "\","),
            std::string::npos);
}

}  // namespace
}  // namespace zub::editor
