#include "panel_fixture.hpp"
#include "zub/editor/shell/main_view_tabs.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::editor::testing {
namespace {

class MainViewTabsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {1000, 40};
  }
  void tabs() { main_view_tabs(eui, s()); }
  void draw_tabs() { draw([&] { tabs(); }); }
  bool selected(std::string_view text) {
    const ui::DrawnText* e = log.find(text);
    return e && e->selected;
  }
  EditorUi eui = new_editor_ui({}, {});
};

TEST_F(MainViewTabsTest, GameAndSceneViewSwitchTheCamera) {
  draw_tabs();
  EXPECT_TRUE(selected("Scene View"));
  EXPECT_FALSE(selected("Game View"));
  click_mark("return_game_view", [&] { tabs(); });
  EXPECT_TRUE(s().game_camera);
  draw_tabs();
  EXPECT_TRUE(selected("Game View"));
  EXPECT_FALSE(selected("Scene View"));
}

TEST_F(MainViewTabsTest, UnsavedInterfaceEditsKeepTheDocumentOpen) {
  eui.interface_document.emplace();
  eui.interface_document->path = "ui/menu.xui";
  eui.interface_document->text = "<ui a/>";
  eui.interface_document->saved_text = "<ui/>";
  draw_tabs();
  EXPECT_TRUE(log.contains("Interface"));
  EXPECT_FALSE(selected("Scene View"));
  click_mark("scene_view", [&] { tabs(); });
  EXPECT_TRUE(eui.interface_document);
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Save or revert the current interface before returning to the scene.");

  eui.interface_document->saved_text = eui.interface_document->text;
  click_mark("scene_view", [&] { tabs(); });
  EXPECT_FALSE(eui.interface_document);
  draw_tabs();
  EXPECT_TRUE(selected("Scene View"));
}

TEST_F(MainViewTabsTest, PreviewIsGreyedWhilePlayingAndEmptyWithoutAFile) {
  s().playing = true;
  draw_tabs();
  EXPECT_FALSE(log.find("Preview")->enabled);
  click_mark("open_preview", [&] { tabs(); });
  EXPECT_FALSE(eui.preview_mode);
  s().playing = false;
  click_mark("open_preview", [&] { tabs(); });
  EXPECT_TRUE(eui.preview_mode);
  EXPECT_FALSE(eui.open_tab);
}

TEST_F(MainViewTabsTest, ScriptTabShowsPathAndEdit) {
  // Edit opens the script's file, whole, as the document typed into.
  fs::path project = open_project();
  fs::create_directories(project / "scripts");
  std::ofstream(project / "scripts/hero.x", std::ios::binary) << "fn main() {}";
  eui.preview_mode = true;
  // Editing starts only once the script's text has arrived.
  eui.open_tab = PreviewTab{.content = preview::TextContent{std::string("fn main() {}")}, .path = "scripts/hero.x"};
  draw_tabs();
  EXPECT_TRUE(log.contains("scripts/hero.x"));
  EXPECT_TRUE(log.contains("Edit"));
  click_text("Edit", [&] { tabs(); });
  EXPECT_TRUE(eui.open_tab->editing);
  ASSERT_TRUE(s().script_tab_of("scripts/hero.x"));
  EXPECT_EQ(s().script_tabs[*s().script_tab_of("scripts/hero.x")].text, "fn main() {}");
  eui.open_tab = PreviewTab{.path = "sprites/hero.png"};
  draw_tabs();
  EXPECT_FALSE(log.contains("Edit"));
  eui.diagram_in_main = false;
  draw_tabs();
  EXPECT_TRUE(log.contains("Diagram View"));
  EXPECT_FALSE(selected("Game View") || selected("Scene View"));
}

// The strip of open script tabs: a tab selects its script; its × closes a tab without
// edits and keeps one with edits; a tab shown again follows its file written since by
// another program, or asks when it has edits.
TEST_F(MainViewTabsTest, ScriptTabStripSelectsClosesAndFollowsTheFile) {
  fs::path project = open_project();
  fs::create_directories(project / "scripts");
  std::ofstream(project / "scripts/a.x", std::ios::binary) << "# a";
  std::ofstream(project / "scripts/b.x", std::ios::binary) << "# b";
  ASSERT_TRUE(s().open_script("scripts/a.x"));
  ASSERT_TRUE(s().open_script("scripts/b.x"));
  draw_tabs();
  EXPECT_TRUE(log.contains("a.x"));
  EXPECT_TRUE(log.contains("b.x"));

  click_mark("script_tab:scripts/a.x", [&] { tabs(); });
  ASSERT_TRUE(eui.open_tab);
  EXPECT_EQ(eui.open_tab->path, "scripts/a.x");
  EXPECT_TRUE(eui.open_tab->editing);

  // Written by another program while a.x had no edits: shown again, it has the new text.
  std::ofstream(project / "scripts/a.x", std::ios::binary) << "# a, as written elsewhere";
  click_mark("script_tab:scripts/b.x", [&] { tabs(); });
  click_mark("script_tab:scripts/a.x", [&] { tabs(); });
  EXPECT_EQ(s().script_tabs[*s().script_tab_of("scripts/a.x")].text, "# a, as written elsewhere");
  EXPECT_FALSE(s().script_changed_on_disk);

  // With edits the change-on-disk question is asked instead; nothing typed is lost.
  s().script_tabs[*s().script_tab_of("scripts/a.x")].text = "# typed";
  std::ofstream(project / "scripts/a.x", std::ios::binary) << "# a, once more";
  click_mark("script_tab:scripts/b.x", [&] { tabs(); });
  click_mark("script_tab:scripts/a.x", [&] { tabs(); });
  EXPECT_EQ(s().script_tabs[*s().script_tab_of("scripts/a.x")].text, "# typed");
  EXPECT_EQ(s().script_changed_on_disk, "scripts/a.x");

  // The × of a tab with edits asks first; of one without, closes it.
  click_mark("script_tab_close:scripts/a.x", [&] { tabs(); });
  EXPECT_TRUE(s().script_tab_of("scripts/a.x"));
  EXPECT_EQ(eui.closing_script_tab, "scripts/a.x");
  click_mark("script_tab_close:scripts/b.x", [&] { tabs(); });
  EXPECT_FALSE(s().script_tab_of("scripts/b.x"));
  draw_tabs();
  EXPECT_FALSE(log.contains("b.x"));
  EXPECT_TRUE(log.contains("a.x \u2022"));
}

TEST(PathExtension, LastDotOfTheFileName) {
  EXPECT_EQ(path_extension("scripts/hero.x"), "x");
  EXPECT_EQ(path_extension("scripts.x/hero"), "");
  EXPECT_EQ(path_extension("a/b.tar.gz"), "gz");
  EXPECT_EQ(path_extension("a/.x"), "");
}

// The shipped cinematic sample lists zub.cinematics in its torvels.lock and has no
// torvels/ folder: the menu is there, lists its cinematic and plays it.
TEST_F(MainViewTabsTest, TheCinematicSampleShowsItsMenu) {
  const fs::path project = dir_ / "cinematic";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/cinematic", project, fs::copy_options::recursive);
  ASSERT_FALSE(fs::exists(project / "torvels"));
  ASSERT_TRUE(s().open_project(project));
  draw_tabs();
  auto menu = ui::ui_mark(h.ui, "cinematic_menu");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(log.contains("\xF0\x9F\x8E\xAC Cinematic"));
  h.click(menu->center());
  for (int i = 0; i < 3; ++i) draw_tabs();  // a popup measures itself in its first frame
  EXPECT_TRUE(log.contains("2 shots"));
  click_text("\xE2\x96\xB6  Intro", [&] { tabs(); });
  EXPECT_TRUE(s().playing);
  auto control = s().world().get_resource<gamesys::CinematicControl>();
  ASSERT_TRUE(control);
  ASSERT_FALSE(control->commands.empty());
  EXPECT_EQ(std::get<gamesys::PlayCinematic>(control->commands.back()).name, "Intro");

  // Switched off in the lock, or not listed, there is no menu.
  s().stop_play();
  for (const char* lock : {"[[torvel]]\nid = \"zub.cinematics\"\nenabled = false\n", "version = 1\ntorvel = []\n"}) {
    std::ofstream(project / "torvels.lock", std::ios::trunc) << lock;
    draw_tabs();
    for (const ui::DrawnText& e : log.entries) EXPECT_FALSE(e.text.starts_with("\xF0\x9F\x8E\xAC")) << lock;
  }
}

}  // namespace
}  // namespace zub::editor::testing
