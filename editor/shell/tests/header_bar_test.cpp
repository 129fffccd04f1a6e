/*
 * Checks the header bar by drawing it in a test frame and reading the result from a log of drawn
 * texts and from named marks. Clicks are aimed at a mark or a text with the bar as the frame's
 * content, after which the tests look at the session state, the export window's state or the
 * requests queued in the EditorUi. A change made directly to the state shows in the log after the
 * next draw, so the order is change, draw, look. The last test draws nothing and asks
 * history_buttons directly.
 */
#include "panel_fixture.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/shell/header_bar.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor::testing {
namespace {

class HeaderBarTest : public PanelTest {
 protected:
  void bar() { header_bar(s(), eui); }
  void draw_bar() { draw([&] { bar(); }); }
  // Lives for a whole test, so a request queued by one click is still there after later draws.
  EditorUi eui = new_editor_ui({}, {});
};

TEST_F(HeaderBarTest, WithoutProjectOnlyIdentityPlayMenusAndHistory) {
  draw_bar();
  EXPECT_TRUE(log.contains("<logo>"));
  EXPECT_TRUE(log.contains("Zub"));
  // The comparison fixes the order of drawing, not the order on screen: Play is logged first and
  // redo before undo, while the position checks below put undo left of redo and Play right of New.
  EXPECT_EQ(texts_of(ui::DrawnKind::button),
            (std::vector<std::string>{"\xE2\x96\xB6  Play", "+  New", "Project", "\xE2\x86\xB7", "\xE2\x86\xB6"}));
  EXPECT_EQ(texts_of(ui::DrawnKind::label), (std::vector<std::string>{"<logo>", "Zub", "F5"}));
  for (const char* mark : {"header_save", "theme_toggle", "header_export"})
    EXPECT_FALSE(ui::ui_mark(h.ui, mark)) << mark;
  // Undo sits left of redo, Play at the right end.
  EXPECT_LT(log.find("\xE2\x86\xB6")->rect.min.x, log.find("\xE2\x86\xB7")->rect.min.x);
  EXPECT_GT(log.find("\xE2\x96\xB6  Play")->rect.min.x, log.find("+  New")->rect.min.x);
}

TEST_F(HeaderBarTest, WithProjectMarksTitleAndUntitledScene) {
  open_project();
  s().scene_path.reset();
  draw_bar();
  for (const char* mark : {"header_save", "theme_toggle", "header_export", "header_new", "project_menu"})
    EXPECT_TRUE(ui::ui_mark(h.ui, mark)) << mark;
  EXPECT_TRUE(log.contains("Basic"));
  EXPECT_TRUE(log.contains("untitled.zscene"));
  EXPECT_FALSE(log.contains("\xE2\x97\x8F"));  // nothing unsaved
}

TEST_F(HeaderBarTest, ThemeToggleAppliesDarkAndQueuesOneSave) {
  open_project();
  draw_bar();
  EXPECT_TRUE(log.contains("\xF0\x9F\x8C\x99"));
  click_mark("theme_toggle", [&] { bar(); });
  EXPECT_FALSE(ui::light_theme());
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].kind, EditorRequest::Kind::save_theme);
  // The flag carries the same value as light_theme() after the click: false for dark.
  EXPECT_FALSE(eui.requests[0].flag);
  draw_bar();
  EXPECT_TRUE(log.contains("\xE2\x98\x80"));
  // The extra draw added no request, so the save comes from the click and not from drawing in the
  // dark theme.
  EXPECT_EQ(eui.requests.size(), 1u);
}

TEST_F(HeaderBarTest, PlayTurnsIntoStopAndGreysHistory) {
  open_project();
  // Gives undo something to go back to, so that its greying further down comes from playing and
  // not from an empty stack.
  s().undo_stack.emplace_back(s().current_snapshot);
  draw_bar();
  EXPECT_TRUE(log.find("\xE2\x86\xB6")->enabled);
  click_text("\xE2\x96\xB6  Play", [&] { bar(); });
  EXPECT_TRUE(s().playing);
  draw_bar();
  EXPECT_TRUE(log.contains("\xE2\x96\xA0  Stop"));
  EXPECT_TRUE(log.contains("F5"));
  EXPECT_FALSE(log.find("\xE2\x86\xB6")->enabled);
  EXPECT_FALSE(log.find("\xE2\x86\xB7")->enabled);
}

TEST_F(HeaderBarTest, UnsavedMarkFollowsTheHistoryAndNeverShowsWhilePlaying) {
  open_project();
  s().sync_history(true);
  s().add_object(0, std::nullopt);
  s().sync_history(true);
  ASSERT_TRUE(s().scene_is_dirty());
  draw_bar();
  ASSERT_TRUE(log.contains("\xE2\x97\x8F"));
  EXPECT_EQ(log.find("\xE2\x97\x8F")->colour, ui::role_colour(ui::Role::accent));
  // Set directly rather than through the Play button, so the scene stays dirty and playing alone
  // hides the mark.
  s().playing = true;
  draw_bar();
  EXPECT_FALSE(log.contains("\xE2\x97\x8F"));
  // Playing must end before the save, or the missing mark at the end would prove nothing about
  // saving.
  s().playing = false;
  click_mark("header_save", [&] { bar(); });
  EXPECT_FALSE(s().scene_is_dirty());
  draw_bar();
  EXPECT_FALSE(log.contains("\xE2\x97\x8F"));
}

// The mark is for any open document with unsaved changes, not the scene alone.
TEST_F(HeaderBarTest, UnsavedMarkShowsForAnUnsavedScriptWhileTheSceneIsSaved) {
  open_project();
  s().sync_history(true);
  ASSERT_TRUE(s().open_script("scripts/notes.x"));
  draw_bar();
  EXPECT_FALSE(log.contains("\xE2\x97\x8F"));
  // Edits the tab's text in memory without saving it. The scene is then asserted clean, which
  // leaves the script as the reason for the mark.
  s().script_tabs.back().text += "# more\n";
  ASSERT_FALSE(s().scene_is_dirty());
  draw_bar();
  EXPECT_TRUE(log.contains("\xE2\x97\x8F"));
}

// A project title and a scene name far longer than the bar are cut before its
// right-hand group, never drawn over it.
TEST_F(HeaderBarTest, LongNamesStopBeforeTheRightHandGroup) {
  struct Row {
    std::size_t title, scene;
  } rows[] = {{300, 10}, {10, 300}, {300, 300}};
  open_project();
  size = {1480, 64};
  for (Row r : rows) {
    // Packs both lengths into one number for the failure message: title 300 with scene 10 reads
    // 300010, and 10 with 300 reads 10300.
    SCOPED_TRACE(r.title * 1000 + r.scene);
    s().project->config.project.title = std::string(r.title, 'T');
    s().scene_path = std::string(r.scene, 's') + ".zscene";
    draw_bar();
    auto exports = ui::ui_mark(h.ui, "header_export");
    ASSERT_TRUE(exports);
    float names_end = 0;
    // Matched by prefix because a cut name no longer equals the full one. The furthest right edge
    // among the matches is kept.
    for (const ui::DrawnText& t : log.entries)
      if (t.text.starts_with("TTTT") || t.text.starts_with("ssss")) names_end = std::max(names_end, t.rect.max.x);
    // Without a match names_end would stay 0 and pass the last check for nothing.
    EXPECT_GT(names_end, 0);
    const ui::DrawnText* save = log.find("Save");
    ASSERT_NE(save, nullptr);
    EXPECT_LT(save->rect.max.x, exports->min.x);
    EXPECT_LT(names_end, save->rect.min.x);
  }
}

TEST_F(HeaderBarTest, ExportOpensItsWindowAndTheSecondPlayerNeedsANetworkTorvel) {
  open_project();
  draw_bar();
  EXPECT_FALSE(log.contains("\xF0\x9F\x91\xA5 +1 player"));
  click_mark("header_export", [&] { bar(); });
  EXPECT_TRUE(export_window_state().open);
  // A second click closes it, as the panel buttons do.
  click_mark("header_export", [&] { bar(); });
  EXPECT_FALSE(export_window_state().open);
  // This state and the active_torvels() list live outside the fixture, so both are put back by
  // hand to keep them from reaching later tests.
  export_window_state() = {};
  TorvelInfo net;
  net.id = "zub.multiplayer";
  net.permissions = {"network.client"};
  active_torvels().push_back(net);
  draw_bar();
  EXPECT_TRUE(log.contains("\xF0\x9F\x91\xA5 +1 player"));
  active_torvels().clear();
}

TEST_F(HeaderBarTest, NewMenuAndTheProjectMenusViewSubmenuAreTheRealMenus) {
  size = {1480, 700};  // room for the menus below the bar
  open_project();
  draw_bar();
  click_mark("header_new", [&] { bar(); });
  for (const char* entry : {"Scene\xE2\x80\xA6", "Script\xE2\x80\xA6", "Interface\xE2\x80\xA6", "Object"})
    EXPECT_TRUE(log.contains(entry)) << entry;
  click_mark("project_menu", [&] { bar(); });  // the first click only closes the New menu
  EXPECT_FALSE(log.contains("Object"));
  click_mark("project_menu", [&] { bar(); });
  ASSERT_TRUE(log.contains("View"));
  // The submenu opens by hovering, without a click, and the pointer rests there for a few frames
  // to let it appear.
  h.move(log.find("View")->rect.center());
  for (int i = 0; i < 3; ++i) draw_bar();
  EXPECT_EQ(texts_of(ui::DrawnKind::checkbox),
            (std::vector<std::string>{"Objects", "Assets", "Inspector", "Diagram", "Game View", "Console", "Quib"}));
  EXPECT_TRUE(log.contains("Default"));
}

TEST(HistoryButtons, InterfaceDocumentHistoryWinsEvenWhilePlaying) {
  ui::testing::UiHarness h;
  EditorUi eui = new_editor_ui({}, {});
  h.state->playing = true;
  // An undo entry exists, yet playing turns undo off. Once the interface document is set, its own
  // stacks decide: its empty undo gives false despite the scene's entry, and its one redo entry
  // gives true despite playing.
  h.state->undo_stack.emplace_back();
  EXPECT_FALSE(history_buttons(*h.state, eui).undo);
  eui.interface_document = InterfaceDocument{};
  eui.interface_document->redo.push_back("<ui/>");
  HistoryButtons b = history_buttons(*h.state, eui);
  EXPECT_FALSE(b.undo);
  EXPECT_TRUE(b.redo);
}

}  // namespace
}  // namespace zub::editor::testing
