// The export window in a window of its own, as the user works it when no native file
// dialog can be shown: the prompts for its output folder and for a key file open in
// that window (the main window lies behind it), a typed folder becomes the output
// folder, and an export into the project's parent is refused with the project kept.
// Each window has its own ImGui context, as each native window has.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <thread>

#include "scoped_env.hpp"
#include "scratch_files.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/export/player_lookup.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/export_security/publisher_key.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using test_support::put;
using test_support::slurp;

class ExportWindowPrompts : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::fresh_folder("zub_export_window_prompts");
    env.set("APPDATA", root / "appdata");
    env.set("USERPROFILE", root / "home");
    project = root / "games/Courtyard";
    fs::create_directories(project.parent_path());
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/courtyard", project, fs::copy_options::recursive);
    put(project / ".git/HEAD", "ref: refs/heads/main\n");
    // A stand-in player: the editor's build id and an empty trust slot.
    const fs::path player = root / "editor/zub-player";
    put(player, "\x7f" "ELF stand-in " + std::string(build_id_marker()) + " ZUB-TRUST-SLOT:1" + std::string(112, '\0'));
    ::chmod(player.c_str(), 0755);

    app = make_editor_app({}, std::nullopt, new_editor_world(), new_editor_ui({}, {}));
    app->settings_folder = root / "appdata/Zub";
    app->file_dialogs = nullptr;  // no native dialog: the typed-path prompt answers
    ASSERT_TRUE(switch_project(*app, project));
    ExportWindowState& window = export_window_state();
    window = ExportWindowState{};
    window.hooks.editor_folder = root / "editor";
    window.hooks.hooks = [] { return std::vector<HookEntry>{HookEntry{.id = "linux", .name = "Linux"}}; };
    window.hooks.find_player = [player](const HookEntry&, const fs::path&, const std::optional<fs::path>&) {
      return PlayerLookup{PlayerFound{player}};
    };
    open_export_window(window, app->state);
    frames();
  }
  void TearDown() override {
    while (app && app->state.export_job) frames();
    export_window_state() = ExportWindowState{};
    app.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // One frame of the main window (its tool windows shown natively), one of the export
  // window, then the requests, as the editor's frame does.
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) {
      main_log.clear();
      main.frame([&] {
        app->ui.windows_suppressed = true;
        FrameLayout layout;
        build_editor_ui(app->state, app->ui, layout);
      });
      log.clear();
      dialog.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({640, 1100});
        ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        tool_window_ui(app->state, app->ui, ToolWindowKind::Export);
        ImGui::End();
      });
      drain_editor_requests(*app);
    }
  }
  void click_in_window(std::string_view text) {
    const ui::DrawnText* t = log.find(text);
    ASSERT_NE(t, nullptr) << "the export window drew no " << text;
    dialog.click(t->rect.center());
    frames(3);
  }
  void click_mark(std::string_view mark) {
    auto r = ui::ui_mark(dialog.ui, mark);
    ASSERT_TRUE(r) << mark;
    dialog.click(r->center());
    frames(3);
  }
  // Types into the export window's focused field and presses Enter.
  void type_and_enter(const std::string& text) {
    frames(2);  // the field takes the focus
    dialog.type(text);
    frames(1);
    dialog.tap("Enter");
    frames(2);
  }

  test_support::ScopedEnv env;
  ui::testing::UiHarness main{{1480, 900}};
  ui::testing::UiHarness dialog{{640, 1100}};
  ui::DrawnTextLog main_log;
  ui::DrawnTextLog log;  // what the export window drew in its last frame
  std::unique_ptr<EditorApp> app;
  fs::path root, project;
};

TEST_F(ExportWindowPrompts, AKeyFileIsTypedInTheExportWindow) {
  auto key = export_security::generate_publisher_key();
  ASSERT_TRUE(key);
  put(root / "studio.zubkey", export_security::publisher_key_file_text(*key));
  click_mark("protect_signed");
  click_in_window("Import key file\xE2\x80\xA6");
  ASSERT_TRUE(app->ui.path_prompt);
  type_and_enter((root / "studio.zubkey").string());
  EXPECT_FALSE(app->ui.path_prompt);
  EXPECT_TRUE(fs::is_regular_file(root / "appdata/Zub/keys/publisher.key"));
  EXPECT_EQ(export_window_state().key.fingerprint, export_security::publisher_key_id(key->public_key()));
  EXPECT_TRUE(log.contains(export_security::publisher_key_id(key->public_key())));
}

TEST_F(ExportWindowPrompts, ChoosingTheProjectsParentIsRefusedAndKeepsTheProject) {
  click_in_window("Choose\xE2\x80\xA6");
  ASSERT_TRUE(app->ui.path_prompt);
  type_and_enter((root / "games").string());
  ASSERT_EQ(export_window_state().custom_output_folder, root / "games");
  EXPECT_TRUE(log.contains((root / "games").string()));  // the output folder row
  click_mark("export_go");
  for (int i = 0; i < 400 && app->state.export_job; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames(1);
  }
  frames();
  const std::string refusal = "Export failed: The export folder " + project.string() + " is the project " +
                              project.string() + ". Choose an output folder outside the project.";
  EXPECT_TRUE(log.contains(refusal));
  EXPECT_EQ(slurp(project / ".git/HEAD"), "ref: refs/heads/main\n");
  EXPECT_TRUE(fs::is_regular_file(project / "main.zscene"));
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(root / "games")) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"Courtyard"});
}

}  // namespace
}  // namespace zub::editor
