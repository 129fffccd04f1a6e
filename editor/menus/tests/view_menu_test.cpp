// The View menu: its rows, their checks and greying, the toggles and "Default".

#include "menu_fixture.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/ui/panels.hpp"

namespace zub::editor::menus {
namespace {

// Checks what the View menu draws and what its clicks do to the editor state; the helpers set the
// flags, and rows() reads back what the last drawing left in the log.
struct ViewMenuTest : MenuTest {
  std::function<void()> menu() {
    // The lambda reads s() and eui each time it runs, so flags changed between two frames show in
    // the next drawing.
    return [this] { view_menu(s(), eui); };
  }
  // Leaves objects_open, assets_open and left_dock_on_assets as they were; a test that depends on
  // them sets them itself.
  void only_inspector() {
    eui.left_dock_open = false;
    eui.inspector_open = true;
    eui.main_view_open = false;
    s().diagram_open = s().console_open = s().assistant_open = false;
  }
  struct Row {
    std::string label;
    bool checked, enabled;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows() const {
    std::vector<Row> out;
    // The log holds other texts too, such as "Default", so only checkboxes are kept. They stay in
    // drawing order, which lets the tests address a row by its index.
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::checkbox) out.push_back({e.text, e.selected, e.enabled});
    return out;
  }
};

TEST_F(ViewMenuTest, OnlyTheInspectorShownIsCheckedAndGreyedTheRestEnabled) {
  only_inspector();
  // The lists keep their own flags while the column is closed, and still show unchecked.
  eui.objects_open = eui.assets_open = true;
  open_menu(menu());
  EXPECT_EQ(rows(), (std::vector<Row>{{"Objects", false, true},
                                      {"Assets", false, true},
                                      {"Inspector", true, false},
                                      {"Diagram", false, true},
                                      {"Game View", false, true},
                                      {"Console", false, true},
                                      {"Quib", false, true}}));
  // The greyed row cannot hide the last view.
  click("Inspector", menu());
  EXPECT_TRUE(eui.inspector_open);
}

TEST_F(ViewMenuTest, TheAssistantRowFollowsTheProjectsQuibSettings) {
  struct Case {
    bool project, enabled, friendly;
    std::optional<std::string> label;  // none: the row is left out
  };
  // The case without a project must come first: once open_project() has run, the project stays
  // open for the later cases.
  const Case cases[] = {
      {false, true, true, "Quib"},
      {true, true, true, "Quib"},
      {true, true, false, "Editor Assistant"},
      {true, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.project && !s().project) open_project();
    if (s().project) {
      s().project->config.quib.enabled = c.enabled;
      s().project->config.quib.friendly = c.friendly;
    }
    open_menu(menu());
    std::vector<Row> shown = rows();
    // Six rows are fixed and the assistant's is the seventh, so index 6 exists only when a label
    // is expected.
    ASSERT_EQ(shown.size(), c.label ? 7u : 6u) << c.project << c.enabled << c.friendly;
    if (c.label) {
      EXPECT_EQ(shown[6].label, *c.label);
    }
    EXPECT_EQ(shown[5].label, "Console");
  }
}

TEST_F(ViewMenuTest, ACheckboxTogglesItsViewAndTheMenuStaysOpen) {
  open_menu(menu());
  // The view must start closed, or the click would close it and the next check would fail for the
  // wrong reason.
  ASSERT_FALSE(s().console_open);
  click("Console", menu());
  EXPECT_TRUE(s().console_open);
  EXPECT_TRUE(menu_open);
  // The Assets row of a closed column opens the column on the Assets list.
  eui.left_dock_open = false;
  eui.assets_open = false;
  frame(menu());
  click("Assets", menu());
  EXPECT_TRUE(eui.left_dock_open);
  EXPECT_TRUE(eui.assets_open);
  EXPECT_TRUE(eui.left_dock_on_assets);
}

TEST_F(ViewMenuTest, DefaultRestoresTheViewsAndForgetsDraggedPanelSizes) {
  // The bottom panels alone are shown; the left column was dragged wider.
  auto left_panel = [this] {
    ui::PanelArea area = ui::PanelArea::whole_window();
    // The panel is bound to the real left_dock_open flag and uses the id "hierarchy", under which
    // the dragged size is looked up below.
    ui::PanelSpec spec{"hierarchy", ui::PanelEdge::left, 250, 180, 420, true, &eui.left_dock_open};
    ui::PanelResult r = ui::begin_panel(area, spec);
    ui::end_panel(r);
  };
  h.frame(left_panel);
  // The pointer presses at x 247, just inside the 250 given in the spec, and drags 100 to the
  // right. A frame follows each input step, so the panel sees hover, press, move and release
  // separately.
  h.move({247, 300});
  h.frame(left_panel);
  h.button_down(0, {247, 300});
  h.frame(left_panel);
  h.move({347, 300});
  h.frame(left_panel);
  h.button_up(0, {347, 300});
  h.frame(left_panel);
  // Without a remembered size at this point, the last loop could pass for this panel even if
  // "Default" forgot nothing.
  ASSERT_TRUE(ui::remembered_panel_size("hierarchy"));

  // From here the dock, inspector, main view and bottom panel flags are set opposite to what
  // "Default" must restore.
  only_inspector();
  eui.inspector_open = false;
  eui.left_dock_on_assets = true;
  s().diagram_open = s().console_open = s().assistant_open = true;
  open_menu(menu());
  EXPECT_TRUE(drawn("Default"));
  click("Default", menu());
  EXPECT_FALSE(menu_open);
  EXPECT_TRUE(eui.left_dock_open && eui.objects_open && eui.assets_open);
  EXPECT_FALSE(eui.left_dock_on_assets);
  EXPECT_TRUE(eui.inspector_open && eui.main_view_open);
  EXPECT_FALSE(s().diagram_open || s().console_open || s().assistant_open);
  for (const char* id : shell_panel_ids) EXPECT_FALSE(ui::remembered_panel_size(id)) << id;
}

}  // namespace
}  // namespace zub::editor::menus
