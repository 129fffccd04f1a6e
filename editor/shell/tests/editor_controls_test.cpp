// The editor's controls through whole frames of its interface, as a hand uses them:
// what the wheel, clicks and keys reach.
#include <gtest/gtest.h>

#include <functional>

#include "editor_frames.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

class EditorControls : public ScratchProjects {
 protected:
  // Two clicks at one place, each press and release in a frame of its own as at a few
  // frames a second; the second release's frame is left to the caller.
  // "Row2" typed key by key, all before the next frame (R turns auto-rotate on where it
  // reaches a shortcut).
  static void type_row2(EditorFrames& ed) {
    const std::pair<const char*, const char*> keys[] = {{"R", "R"}, {"O", "o"}, {"W", "w"}, {"2", "2"}};
    for (auto [key, text] : keys) {
      const KeyModifiers m{.shift = std::string_view(text) == "R"};
      ed.h.press(key, m);
      ed.h.type(text);
      ed.h.release(key, m);
    }
  }
  static void double_click(EditorFrames& ed, Vec2 at) {
    ed.h.move(at);
    ed.frame();
    for (int clicks = 1; clicks <= 2; ++clicks) {
      ed.h.button_down(0, at, clicks);
      ed.frame();
      ed.h.button_up(0, at);
      if (clicks == 1) ed.frame();
    }
  }
};

// The wheel over a view that zooms by it zooms, and the pane around it stays put.
TEST_F(EditorControls, TheWheelOverAViewZoomsAndScrollsNoPane) {
  struct Case {
    const char* tab;
    bool zooms;
  } cases[] = {{"Scene View", true}, {"Game View", false}};
  const fs::path project = copy_sample("garden");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    EditorFrames ed(root_ / "settings");
    ed.open(project);
    ed.frame(3);
    ed.click_text(c.tab);
    ASSERT_TRUE(ed.layout.main_view);
    const PanelRect m = *ed.layout.main_view;
    const ui::DrawnText* tab = ed.find("Scene View");
    ASSERT_NE(tab, nullptr);
    const float tab_top = tab->rect.min.y;
    const float distance = ed.s().editor_camera.distance;
    ed.h.move({(m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2});
    ed.frame(2);
    for (int i = 0; i < 3; ++i) {
      ed.h.input([](ui::FrameInput& in) { in.wheel(0, -1); });
      ed.frame(4);
    }
    tab = ed.find("Scene View");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->rect.min.y, tab_top);
    EXPECT_EQ(ed.s().editor_camera.distance != distance, c.zooms);
  }
}

// The garden's own script is x source under ".zx": Assets lists it under Scripts.
TEST_F(EditorControls, AssetsListTheScriptsOfEitherEnding) {
  const fs::path project = copy_sample("garden");
  std::ofstream(project / "scripts/notes.x") << "class Notes {}\n";
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.ui().left_dock_on_assets = true;
  ed.frame(3);
  const ui::DrawnText* heading = ed.find("Scripts");
  ASSERT_NE(heading, nullptr);
  for (const char* name : {"spin.zx", "notes.x"}) {
    const ui::DrawnText* tile = ed.find(name);
    ASSERT_NE(tile, nullptr) << name;
    EXPECT_GT(tile->rect.min.y, heading->rect.min.y) << name;
  }
}

// Keys typed at once after a double-click on an Objects row name the object: none is
// lost to the shortcuts while the name field takes the focus.
TEST_F(EditorControls, KeysTypedRightAfterADoubleClickNameTheObject) {
  EditorFrames ed(root_ / "settings");
  ed.open(copy_sample("garden"));
  ed.frame(3);
  const ui::DrawnText* row = ed.find("Spinner");
  ASSERT_NE(row, nullptr);
  const Vec2 at = row->rect.center();
  const bool rotating = ed.s().editor_camera.auto_rotate;
  double_click(ed, at);
  // In the same moment as the release: "Row2", one keystroke after another.
  type_row2(ed);
  ed.frame(8);
  ed.key("Enter");
  ed.frame(2);
  EXPECT_TRUE(ed.find("Row2"));
  EXPECT_FALSE(ed.find("ow2"));
  EXPECT_EQ(ed.s().editor_camera.auto_rotate, rotating);
}

// Keys typed right after a name field is asked for, by a key or a click, reach that
// field once it holds the focus, whichever control asked for it; none is lost and none
// acts as a shortcut ("R" turns auto-rotate on). They may come in the same moment as the
// key or the click's release that asks, or in the next.
TEST_F(EditorControls, KeysTypedRightAfterANameFieldIsAskedForReachIt) {
  struct Row {
    const char* name;
    std::function<void(EditorFrames&)> ask;  // leaves the asking key or release queued
    std::function<std::optional<std::string>(EditorFrames&)> field;
  };
  auto hover_text = [](EditorFrames& ed, std::string_view text) {
    ed.frame();
    const ui::DrawnText* t = ed.find(text);
    EXPECT_NE(t, nullptr) << "nothing drew " << text;
    const Vec2 at = t ? t->rect.center() : Vec2{};
    ed.h.move(at);
    ed.frame();
    return at;
  };
  // A click whose release waits in the queue.
  auto press_at = [](EditorFrames& ed, Vec2 at) {
    ed.h.move(at);
    ed.frame();
    ed.h.button_down(0, at);
    ed.frame();
    ed.h.button_up(0, at);
  };
  auto press_text = [&](EditorFrames& ed, std::string_view text) { press_at(ed, hover_text(ed, text)); };
  auto press_mark = [&](EditorFrames& ed, std::string_view mark) {
    auto r = ui::ui_mark(ed.h.ui, mark);
    EXPECT_TRUE(r) << "no mark " << mark;
    if (r) press_at(ed, r->center());
  };
  auto asset_name = [](EditorFrames& ed) {
    return ed.ui().rename_request ? std::optional(ed.ui().rename_request->name) : std::nullopt;
  };
  auto new_asset_name = [](EditorFrames& ed) {
    return ed.ui().new_asset ? std::optional(ed.ui().new_asset->name) : std::nullopt;
  };
  auto object_name = [](EditorFrames& ed) { return ed.s().rename_text; };
  const Row rows[] = {
      {"F2 over an Assets tile",
       [&](EditorFrames& ed) {
         if (!ed.ui().left_dock_on_assets) ed.click_text("Assets");
         hover_text(ed, "spin.zx");
         ed.h.tap("F2");
       },
       asset_name},
      {"Rename\xE2\x80\xA6 in an Assets tile's menu",
       [&](EditorFrames& ed) {
         if (!ed.ui().left_dock_on_assets) ed.click_text("Assets");
         ed.click_at(hover_text(ed, "spin.zx"), 1);
         press_text(ed, "Rename\xE2\x80\xA6");
       },
       asset_name},
      {"F2 on the selected object",
       [&](EditorFrames& ed) {
         ed.s().selected = scene::find_entity_by_name(ed.s().world(), "Spinner");
         ed.frame(2);
         ed.h.tap("F2");
       },
       object_name},
      {"a double-click on an Objects row",
       [&](EditorFrames& ed) {
         ed.frame();
         const ui::DrawnText* row = ed.find("Spinner");
         ASSERT_NE(row, nullptr);
         double_click(ed, row->rect.center());
       },
       object_name},
      {"the header's New, Scene\xE2\x80\xA6",
       [&](EditorFrames& ed) {
         ed.click_mark("header_new");
         press_mark(ed, "header_new_scene");
       },
       new_asset_name},
      {"the Assets +, New script\xE2\x80\xA6",
       [&](EditorFrames& ed) {
         if (!ed.ui().left_dock_on_assets) ed.click_text("Assets");
         ed.click_mark("assets_plus");
         press_mark(ed, "new_script_item");
       },
       new_asset_name},
      {"Open project\xE2\x80\xA6 without a system dialog: the typed path",
       [&](EditorFrames& ed) {
         ed.app().file_dialogs.reset();
         ed.click_mark("project_menu");
         press_text(ed, "Open project\xE2\x80\xA6");
       },
       [](EditorFrames& ed) { return ed.ui().path_prompt ? std::optional(ed.ui().path_prompt->text) : std::nullopt; }},
      {"the Diagram view's + Node: the node search",
       [&](EditorFrames& ed) {
         const fs::path project = ed.s().project->resources.root;
         fs::create_directories(project / "diagrams");
         std::ofstream(project / "diagrams/spin.zdiagram") << R"({"version": 1, "nodes": [], "links": [], "variables": [], "next_id": 0})";
         const auto spinner = scene::find_entity_by_name(ed.s().world(), "Spinner");
         ASSERT_TRUE(spinner);
         ed.s().world().insert(*spinner, gamesys::bridge::Diagram{"diagrams/spin.zdiagram"});
         ed.click_text("Spinner");
         ed.s().diagram_open = true;
         ed.frame(30);  // the view has slid in
         press_text(ed, "+ Node");
       },
       [](EditorFrames& ed) {
         const auto& asked = ed.ui().diagram_view.palette_request;
         return asked ? std::optional(asked->search) : std::nullopt;
       }},
  };
  for (const Row& row : rows) {
    for (const bool same_moment : {true, false}) {
      SCOPED_TRACE(::testing::Message() << row.name << (same_moment ? ", keys with it" : ", keys a frame later"));
      EditorFrames ed(root_ / "settings");
      ed.open(copy_sample("garden"));
      ed.frame(3);
      const bool rotating = ed.s().editor_camera.auto_rotate;
      row.ask(ed);
      if (!same_moment) ed.frame();  // the key or click that asked is carried out
      // Before the field holds the focus: "Row2".
      type_row2(ed);
      ed.frame(8);
      EXPECT_EQ(row.field(ed), std::optional<std::string>("Row2"));
      EXPECT_EQ(ed.s().editor_camera.auto_rotate, rotating);
      fs::remove_all(root_ / "garden");
    }
  }
}

// Tab goes from one field to the next, which opens for typing.
TEST_F(EditorControls, TabMovesFromFieldToField) {
  EditorFrames ed(root_ / "settings");
  ed.open(copy_sample("garden"));
  const auto spinner = scene::find_entity_by_name(ed.s().world(), "Spinner");
  ASSERT_TRUE(spinner);
  ed.s().selected = spinner;
  ed.frame(30);
  const ui::DrawnText* x = ed.find("Position X");
  ASSERT_NE(x, nullptr);
  double_click(ed, x->rect.center());
  ed.frame();
  ed.type("3");
  ed.key("Tab");
  ed.frame(2);
  ed.type("4");
  ed.key("Enter");
  ed.frame(2);
  auto t = ed.s().world().get<scene::Transform>(*spinner);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->translation.x, 3.0f);
  EXPECT_EQ(t->translation.y, 4.0f);
}

// The delete box names the objects that use the file, and Ctrl+Z brings the file back
// from beside the recovery copies, where it waited.
TEST_F(EditorControls, ADeletedFileNamesItsUsersAndComesBackOnUndo) {
  const fs::path project = copy_sample("garden");
  const std::string before = [&] {
    std::ifstream in(project / "scripts/spin.zx", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.ui().left_dock_on_assets = true;
  ed.frame(3);
  const ui::DrawnText* tile = ed.find("spin.zx");
  ASSERT_NE(tile, nullptr);
  ed.click_at(tile->rect.center(), 1);
  ed.click_text("Delete\xE2\x80\xA6");
  ed.frame(2);
  ASSERT_TRUE(ed.find("Delete asset?"));
  EXPECT_TRUE(ed.find("Still used by Spinner."));
  EXPECT_TRUE(ed.find("Ctrl+Z brings it back until the project closes."));
  ed.click_mark("delete_asset_ok");
  ed.frame(2);
  ASSERT_FALSE(ed.ui().delete_confirm_path);
  EXPECT_FALSE(fs::exists(project / "scripts/spin.zx"));
  const fs::path kept = recovery_folder(root_ / "settings", project) / "deleted";
  EXPECT_FALSE(fs::is_empty(kept));

  ed.key("Z", KeyModifiers{.ctrl = true, .command = true});
  ASSERT_TRUE(fs::exists(project / "scripts/spin.zx"));
  std::ifstream in(project / "scripts/spin.zx", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), before);
  EXPECT_TRUE(fs::is_empty(kept));
  EXPECT_EQ(ed.status(), "Brought back scripts/spin.zx");
}

// The keyboard alone answers a dialog: the arrows move between its buttons and
// Space presses the one reached.
TEST_F(EditorControls, TheArrowsAndSpaceAnswerADialog) {
  const fs::path project = copy_sample("garden");
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.frame(3);
  ed.ui().delete_confirm_path = "scripts/spin.zx";
  ed.frame(4);
  ASSERT_TRUE(ed.find("Delete asset?"));
  for (const char* key : {"Down", "Left", "Space"}) ed.key(key);
  ed.frame(3);
  EXPECT_FALSE(ed.ui().delete_confirm_path);
  EXPECT_TRUE(fs::exists(project / "scripts/spin.zx"));  // Cancel, left of Delete
}

}  // namespace
}  // namespace zub::editor::testing
