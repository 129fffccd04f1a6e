// The Project menu: its entries with and without a project, the Torvel-gated
// entries, the six latest recent projects and "New project…" starting afresh.
#include "panel_fixture.hpp"
#include "zub/editor/shell/form_pieces.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/editor/shell/standins.hpp"

namespace zub::editor::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so requests and recent projects in eui
// start fresh. The active torvels and the wizard slot are reached through free functions and
// outlive the fixture, so they are reset by hand.
class ProjectMenuTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {700, 700};
    active_torvels().clear();
  }
  void TearDown() override {
    active_torvels().clear();
    // An open wizard would otherwise carry over into the next test, since its slot is not part of
    // eui.
    close_new_project_wizard(eui);
    PanelTest::TearDown();
  }
  void menu() {
    // Opened once at a fixed place: a popup opened again follows the pointer.
    if (!ImGui::IsPopupOpen("project_menu_popup")) ImGui::OpenPopup("project_menu_popup");
    // ImGui applies this position to the next window begun, so it has to come right before
    // BeginPopup.
    ImGui::SetNextWindowPos({20, 20});
    if (ImGui::BeginPopup("project_menu_popup")) {
      project_menu(s(), eui);
      ImGui::EndPopup();
    }
  }
  // Draws one frame and returns the label and enabled state of its buttons in drawing order; other
  // drawn kinds are skipped.
  std::vector<std::pair<std::string, bool>> entries() {
    draw([&] { menu(); });
    std::vector<std::pair<std::string, bool>> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::button) out.emplace_back(e.text, e.enabled);
    return out;
  }
  EditorUi eui = new_editor_ui({}, {});
};

using Entries = std::vector<std::pair<std::string, bool>>;

TEST_F(ProjectMenuTest, EntriesFollowTheProjectAndTheInstalledTorvels) {
  EXPECT_EQ(entries(), (Entries{{"New project\xE2\x80\xA6", true},
                                {"Open project\xE2\x80\xA6", true},
                                {"View", true},
                                {"Project settings\xE2\x80\xA6", false},
                                {"Torvel Manager\xE2\x80\xA6", false}}));
  // Whole ids only: a longer id does not count.
  active_torvels() = {torvel_record("zub.hook-manager", "Hook Manager"), torvel_record("zub.publish", "Publish"),
                      torvel_record("zub.publisher", "Publisher")};
  open_project();
  // The whole list is compared, so order and repeats count: Hook Manager is expected twice,
  // Publish and Publisher once each.
  EXPECT_EQ(entries(), (Entries{{"New project\xE2\x80\xA6", true},
                                {"Open project\xE2\x80\xA6", true},
                                {"View", true},
                                {"Project settings\xE2\x80\xA6", true},
                                {"Torvel Manager\xE2\x80\xA6", true},
                                {"Hook Manager\xE2\x80\xA6", true},
                                {"Publish\xE2\x80\xA6", true},
                                {"Hook Manager\xE2\x80\xA6", true},
                                {"Publisher\xE2\x80\xA6", true}}));
}

TEST_F(ProjectMenuTest, EightRecentFoldersShowSix) {
  for (int i = 1; i <= 8; ++i) eui.recent_projects.push_back(fs::path("/games") / ("g" + std::to_string(i)));
  // The root has no last component to use as a label, so its entry is expected to show the path
  // itself.
  eui.recent_projects[0] = "/";
  Entries all = entries();
  // With no torvels active, five fixed entries come first; the rest are the recent ones, indices 0
  // to 5, leaving out g7 and g8.
  Entries recent(all.begin() + 5, all.end());
  EXPECT_EQ(recent, (Entries{{"/", true}, {"g2", true}, {"g3", true}, {"g4", true}, {"g5", true}, {"g6", true}}));
  draw([&] { menu(); });
  click_text("g3", [&] { menu(); });
  // The click only queues a request, which carries the full path although the entry shows just
  // "g3".
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].kind, EditorRequest::Kind::switch_project);
  EXPECT_EQ(eui.requests[0].path, fs::path("/games/g3"));
}

TEST_F(ProjectMenuTest, NewProjectReplacesAnOpenWizard) {
  open_new_project_wizard(eui, "/elsewhere");
  // A typed name tells the two wizards apart: it would survive if the menu kept the open one.
  new_project_wizard_slot().wizard->name = "Typed";
  draw([&] { menu(); });
  draw([&] { menu(); });
  click_mark("new_project_menu", [&] { menu(); });
  ASSERT_TRUE(eui.wizard_open);
  ASSERT_TRUE(new_project_wizard_slot().wizard);
  EXPECT_EQ(new_project_wizard_slot().wizard->name, "Zub Game");
  EXPECT_EQ(fs::path(new_project_wizard_slot().wizard->parent_folder), default_projects_folder());
}

}  // namespace
}  // namespace zub::editor::testing
