#include "panel_fixture.hpp"
#include "zub/editor/shell/form_pieces.hpp"
#include "zub/editor/shell/settings.hpp"

namespace zub::editor::testing {
namespace {

class FormPiecesTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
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
  ASSERT_EQ(log.entries.size(), 2 * shortcut_count);
  EXPECT_EQ(log.entries[8].text, "Show shortcuts");
  EXPECT_EQ(log.entries[9].text, "F1");
  EXPECT_EQ(log.entries[9].colour, ui::role_colour(ui::Role::muted_text));
  EXPECT_EQ(log.entries[5].text, "Ctrl+Shift+Z / Ctrl+Y");
}

TEST_F(FormPiecesTest, NewProjectReplacesTheWizardOnTheDefaultFolder) {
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

}  // namespace
}  // namespace zub::editor::testing
