// The new-asset, rename and delete dialogs as modals over the whole editor, driven
// through frames of the real interface: a click behind one reaches nothing there and
// cancels it, keys go to it alone, and its own buttons and fields work.

#include "panel_fixture.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::testing {
namespace {

class AssetModals : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    project_ = open_project();
    eui.left_dock_on_assets = true;  // the Assets view in the left dock
    frames(3);
  }
  void frames(int n = 2) { editor_frames(eui, n); }
  Vec2 centre_of(std::string_view text) {
    const ui::DrawnText* t = log.find(text);
    EXPECT_TRUE(t) << "nothing drew " << text;
    return t ? t->rect.center() : Vec2{};
  }
  Vec2 mark_centre(std::string_view name) {
    auto r = ui::ui_mark(h.ui, name);
    EXPECT_TRUE(r) << "no mark " << name;
    return r ? r->center() : Vec2{};
  }
  void click(Vec2 at, int button = 0) {
    h.click(at, button);
    frames(3);
  }
  // "Delete…" from the tile's context menu.
  void ask_to_delete(Vec2 tile) {
    click(tile, 1);
    click(centre_of("Delete\xE2\x80\xA6"));
    ASSERT_TRUE(eui.delete_confirm_path);
    ASSERT_TRUE(log.contains("Delete asset?"));
  }

  EditorUi eui = new_editor_ui({}, {});
  fs::path project_;
};

TEST_F(AssetModals, AClickBehindTheDeleteModalReachesNothingThereAndCancelsIt) {
  const Vec2 notes = centre_of("notes.x"), hero = centre_of("hero.png");
  ask_to_delete(notes);
  EXPECT_EQ(*eui.delete_confirm_path, "scripts/notes.x");
  // Pressed in one frame and released in the next, as a hand does: the release after
  // the modal went must not count as a click on the tile.
  h.move(hero);
  frames(1);
  h.button_down(0, hero);
  frames(1);
  EXPECT_TRUE(eui.delete_confirm_path);
  h.button_up(0, hero);
  frames(3);
  EXPECT_FALSE(eui.delete_confirm_path);
  EXPECT_FALSE(eui.preview_mode);  // the tile behind did not open its preview
  EXPECT_FALSE(eui.preview_path);
  EXPECT_TRUE(fs::exists(project_ / "scripts/notes.x"));
  // With the modal gone the same click opens the preview.
  click(hero);
  EXPECT_EQ(eui.preview_path, std::optional<std::string>("sprites/hero.png"));
}

TEST_F(AssetModals, KeysGoToTheModalAloneAndItsButtonDeletes) {
  const Vec2 notes = centre_of("notes.x");
  const Entity e = s().add_object(0, std::nullopt);
  s().selected = e;
  const bool wireframe = s().show_wireframe;
  ask_to_delete(notes);
  for (const char* key : {"Delete", "1"}) {
    SCOPED_TRACE(key);
    h.tap(key);
    frames();
    EXPECT_TRUE(s().world().is_alive(e));
    EXPECT_EQ(s().show_wireframe, wireframe);
    EXPECT_TRUE(eui.delete_confirm_path);
  }
  h.tap("Escape");
  frames();
  EXPECT_FALSE(eui.delete_confirm_path);
  EXPECT_TRUE(fs::exists(project_ / "scripts/notes.x"));

  ask_to_delete(notes);
  click(mark_centre("delete_asset_ok"));
  EXPECT_FALSE(eui.delete_confirm_path);
  EXPECT_FALSE(fs::exists(project_ / "scripts/notes.x"));
}

TEST_F(AssetModals, TheRenameModalTakesTheTypedNameAtOnce) {
  const Vec2 notes = centre_of("notes.x");
  h.move(notes);
  frames(1);
  h.tap("F2");
  frames(3);
  ASSERT_TRUE(eui.rename_request);
  // The whole name is selected in the focused field: typing replaces it.
  h.type("memo");
  frames(1);
  h.tap("Enter");
  frames();
  EXPECT_FALSE(eui.rename_request);
  EXPECT_TRUE(fs::exists(project_ / "scripts/memo.x"));
  EXPECT_FALSE(fs::exists(project_ / "scripts/notes.x"));
}

// A click beside a name dialog dismisses it while nothing was typed; once a name was
// typed, the dialog stays with it.
TEST_F(AssetModals, AClickBesideANameDialogKeepsATypedName) {
  enum class Dialog { rename, new_script };
  struct Case {
    const char* name;
    Dialog dialog;
    const char* typed;  // empty: nothing typed
    bool stays;
  } cases[] = {
      {"rename, untouched", Dialog::rename, "", false},
      {"rename, typed", Dialog::rename, "memo", true},
      {"new script, untouched", Dialog::new_script, "", false},
      {"new script, typed", Dialog::new_script, "mover", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 notes = centre_of("notes.x"), hero = centre_of("hero.png");
    if (c.dialog == Dialog::rename) {
      h.move(notes);
      frames(1);
      h.tap("F2");
    } else {
      eui.new_asset = NewAssetRequest{};
    }
    frames(3);
    if (*c.typed) {
      h.type(c.typed);
      frames(2);
    }
    click(hero);
    const bool open = c.dialog == Dialog::rename ? eui.rename_request.has_value() : eui.new_asset.has_value();
    EXPECT_EQ(open, c.stays);
    if (c.stays) {
      EXPECT_EQ(c.dialog == Dialog::rename ? eui.rename_request->name : eui.new_asset->name, c.typed);
      // The name field keeps the keys: the click landed on nothing.
      h.type("2");
      frames(2);
      EXPECT_EQ(c.dialog == Dialog::rename ? eui.rename_request->name : eui.new_asset->name, std::string(c.typed) + "2");
      h.tap("Escape");
      frames(3);
    }
    EXPECT_FALSE(eui.rename_request || eui.new_asset);
    EXPECT_TRUE(fs::exists(project_ / "scripts/notes.x"));
  }
}

// Every kind of file that names others in quotes follows a rename made in the dialog.
TEST_F(AssetModals, RenameRewritesScriptsOfEveryExtensionAndInterfaces) {
  struct Case {
    const char* path;
    const char* before;
    const char* after;
  } cases[] = {
      {"scripts/notes.x", "LOAD \"sprites/hero.png\"\n", "LOAD \"sprites/face.png\"\n"},
      {"scripts/garden.zx", "A: \"sprites/hero.png\" B: 'sprites/hero.png'\n",
       "A: \"sprites/face.png\" B: 'sprites/hero.png'\n"},
      {"interfaces/menu.xui", "<ui><sprite src=\"sprites/hero.png\"/></ui>\n",
       "<ui><sprite src=\"sprites/face.png\"/></ui>\n"},
  };
  fs::create_directories(project_ / "interfaces");
  for (const Case& c : cases) std::ofstream(project_ / c.path, std::ios::binary) << c.before;
  s().refresh_project_files(true);
  frames(3);
  h.move(centre_of("hero.png"));
  frames(1);
  h.tap("F2");
  frames(3);
  ASSERT_TRUE(eui.rename_request);
  h.type("face");
  frames(1);
  h.tap("Enter");
  frames();
  ASSERT_TRUE(fs::exists(project_ / "sprites/face.png"));
  for (const Case& c : cases) {
    std::ifstream in(project_ / c.path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, c.after) << c.path;
  }
}

// The dialogs' buttons stand from the right edge: the action outermost, Cancel left of it.
TEST_F(AssetModals, RenameAndDeleteButtonsStandFromTheRight) {
  struct Case {
    const char* action;
    const char* widest;  // a row that spans the dialog's column
  } cases[] = {{"Rename", "Scenes, Diagrams and scripts that use it are updated too. Enter to rename \xC2\xB7 Esc to cancel."},
               {"Delete", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const Vec2 notes = centre_of("notes.x");
    if (std::string_view(c.action) == "Rename") {
      h.move(notes);
      frames(1);
      h.tap("F2");
      frames(3);
    } else {
      ask_to_delete(notes);
    }
    const ui::DrawnText* action = nullptr;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::button && e.text == c.action) action = &e;
    const ui::DrawnText* cancel = log.find("Cancel");
    ASSERT_TRUE(action && cancel);
    EXPECT_LT(cancel->rect.max.x, action->rect.min.x);
    EXPECT_FLOAT_EQ(cancel->rect.center().y, action->rect.center().y);
    // Nothing of the dialog stands right of the action button.
    const ui::DrawnText* title = log.find(std::string_view(c.action) == "Rename" ? "Rename" : "Delete asset?");
    ASSERT_NE(title, nullptr);
    for (const ui::DrawnText& e : log.entries)
      if (e.rect.min.y >= title->rect.min.y && e.rect.max.y <= action->rect.max.y && e.rect.min.x >= title->rect.min.x) {
        EXPECT_LE(e.rect.max.x, action->rect.max.x + 0.5f) << e.text;
      }
    if (c.widest) {
      ASSERT_TRUE(log.contains(c.widest));
      EXPECT_GT(action->rect.max.x, log.find(c.widest)->rect.max.x - 30);
    }
    h.tap("Escape");
    frames(3);
  }
}

TEST_F(AssetModals, TheNewSceneModalTakesTheTypedNameAtOnce) {
  click(mark_centre("header_new"));
  click(centre_of("Scene\xE2\x80\xA6"));
  ASSERT_TRUE(eui.new_asset);
  h.type("level2");
  frames(1);
  h.tap("Enter");
  frames();
  EXPECT_FALSE(eui.new_asset);
  EXPECT_TRUE(fs::exists(project_ / "scenes/level2.zscene"));
  EXPECT_EQ(s().scene_path, std::optional<std::string>("scenes/level2.zscene"));
}

}  // namespace
}  // namespace zub::editor::testing
