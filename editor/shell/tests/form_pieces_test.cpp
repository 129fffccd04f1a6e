/*
 * Draws pieces of the welcome page and the shortcut list through the panel fixture, then checks
 * the logged texts and the effect of clicks. The pieces don't open or switch projects themselves:
 * a click either fills in the wizard's start or appends an EditorRequest to the list passed in.
 * Click tests hand the same drawing lambda to the draw and click helpers, so the clicked item is
 * drawn again while the click is handled.
 */
#include "panel_fixture.hpp"
#include "zub/editor/shell/form_pieces.hpp"
#include "zub/editor/shell/settings.hpp"

namespace zub::editor::testing {
namespace {

class FormPiecesTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // Set after the base class's set-up, so that this size is the one that stays.
    size = {700, 900};
  }
};

TEST_F(FormPiecesTest, ShortcutListShowsTheDefaultsInOrder) {
  Controls controls;
  draw([&] {
    if (ImGui::BeginTable("shortcuts", 2)) {
      shortcut_list_rows(controls);
      ImGui::EndTable();
    }
  });
  // Each shortcut draws a label and then its keys, so row n takes entries 2n and 2n + 1. Entries 8
  // and 9 are the fifth row, and entry 5 holds the keys of the third.
  ASSERT_EQ(log.entries.size(), 2 * shortcut_count);
  EXPECT_EQ(log.entries[8].text, "Show shortcuts");
  EXPECT_EQ(log.entries[9].text, "F1");
  EXPECT_EQ(log.entries[9].colour, ui::role_colour(ui::Role::muted_text));
  EXPECT_EQ(log.entries[5].text, "Ctrl+Shift+Z / Ctrl+Y");
}

TEST_F(FormPiecesTest, NewProjectReplacesTheWizardOnTheDefaultFolder) {
  // A wizard already open on another folder shows that the click replaces it instead of keeping
  // the old start.
  std::optional<NewProjectWizardStart> wizard = NewProjectWizardStart{"/elsewhere"};
  std::vector<EditorRequest> requests;
  auto actions = [&] { welcome_actions(wizard, requests); };
  draw(actions);
  click_mark("welcome_new_project", actions);
  ASSERT_TRUE(wizard);
  EXPECT_EQ(wizard->parent_folder, default_projects_folder());
  EXPECT_TRUE(requests.empty());
  click_mark("welcome_open_project", actions);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, EditorRequest::Kind::open_project_dialog);
}

TEST_F(FormPiecesTest, WelcomeListsTheFirstSixRecentFolders) {
  std::vector<fs::path> recent;
  for (int i = 1; i <= 8; ++i) recent.push_back(fs::path("/games") / ("p" + std::to_string(i)));
  // The root has no last component, so its button must show the whole path instead of an empty
  // label.
  recent[1] = "/";
  std::vector<EditorRequest> requests;
  auto body = [&] { welcome_recent(recent, requests); };
  draw(body);
  const std::vector<std::string> shown = texts_of(ui::DrawnKind::button);
  EXPECT_EQ(shown, (std::vector<std::string>{"p1", "/", "p3", "p4", "p5", "p6"}));
  EXPECT_TRUE(log.contains("RECENT"));
  click_text("p4", body);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, EditorRequest::Kind::switch_project);
  EXPECT_EQ(requests[0].path, fs::path("/games/p4"));

  recent.clear();
  draw(body);
  // Without recent folders even the RECENT heading is left out.
  EXPECT_TRUE(log.entries.empty());
}

TEST(ProjectDisplayName, LastComponentOrTheWholePath) {
  // The filename of a path ending in a slash is empty in std::filesystem, so "/games/demo/" needs
  // handling of its own to give "demo".
  const std::pair<const char*, const char*> cases[] = {
      {"/games/demo", "demo"}, {"/games/demo/", "demo"}, {"/", "/"}, {"demo", "demo"}, {"/a b/Zub Game 2", "Zub Game 2"}};
  for (auto [path, name] : cases) EXPECT_EQ(project_display_name(path), name) << path;
}

TEST_F(FormPiecesTest, GpuLineNamesTheAdapter) {
  draw([] { welcome_gpu_line("llvmpipe (LLVM 15.0.6, 256 bits)"); });
  const ui::DrawnText* line = log.find("GPU: llvmpipe (LLVM 15.0.6, 256 bits)");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->points, 10.5f);
}

}  // namespace
}  // namespace zub::editor::testing
