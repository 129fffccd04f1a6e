// The header New, create, add-object and rig volume menus, driven through ImGui.

#include "menu_fixture.hpp"
#include "zub/editor/menus/buttons.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/rig_volumes.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::menus {
namespace {

// Compared word for word with the refusals from new_script and from open_new_asset_modal, so both
// have to give this text.
constexpr std::string_view no_project = "Open or create a project first (Project menu)";
constexpr std::string_view unsaved_interface = "Save or revert the current interface before creating another asset.";

// The content builders return callbacks instead of drawing, because the fixture replays them every
// frame: twice to open a menu, then again for each hover or click.
struct MenusTest : MenuTest {
  std::function<void()> new_menu() {
    return [this] { header_new_menu(s(), eui); };
  }
  std::function<void()> create() {
    return [this] { create_menu(s(), eui); };
  }
  std::function<void()> content_of(bool header) { return header ? new_menu() : create(); }
  // Keeps duplicate names, so a test can count one name or compare sizes before and after a click.
  std::vector<std::string> names_in_world() {
    std::vector<std::string> out;
    for (Entity e : hierarchy_order(s().world())) out.push_back(entity_display_name(s().world(), e));
    return out;
  }
};

struct EntryCase {
  bool header;  // the "+  New" menu, else the create menu
  std::string_view entry;
};

// Each entry is clicked in a freshly opened menu. The script entries are stopped by new_script,
// the others by open_new_asset_modal, and the outcome has to be the same: the status text, no
// dialog and a closed menu.
TEST_F(MenusTest, WithoutProjectTheNewEntriesRefuseAndCloseTheMenu) {
  const EntryCase cases[] = {
      {true, "Scene\xE2\x80\xA6"},       {true, "Script\xE2\x80\xA6"},      {true, "Interface\xE2\x80\xA6"},
      {false, "New script\xE2\x80\xA6"}, {false, "New scene\xE2\x80\xA6"}, {false, "New Interface\xE2\x80\xA6"},
  };
  for (const EntryCase& c : cases) {
    // Cleared for each case, or the refusal of the previous entry would satisfy the check.
    s().status.reset();
    auto content = content_of(c.header);
    open_menu(content);
    ASSERT_TRUE(menu_open);
    click(c.entry, content);
    EXPECT_EQ(status(), no_project) << c.entry;
    EXPECT_FALSE(eui.new_asset) << c.entry;
    EXPECT_FALSE(menu_open) << c.entry;
  }
}

// One open menu serves both halves: the greyed click leaves it open, so after open_project a
// single frame is enough to redraw the entry enabled.
TEST_F(MenusTest, ImportFilesIsGreyedWithoutProjectAndQueuesTheDialogWithOne) {
  open_menu(create());
  // Points into the log, which frame() clears, so it must not be used after the click below; the
  // later check looks the text up again.
  const ui::DrawnText* import = drawn("Import files\xE2\x80\xA6");
  ASSERT_NE(import, nullptr);
  EXPECT_FALSE(import->enabled);
  click("Import files\xE2\x80\xA6", create());
  EXPECT_TRUE(eui.requests.empty());
  EXPECT_TRUE(menu_open);  // a greyed entry does nothing

  open_project();
  frame(create());
  EXPECT_TRUE(drawn("Import files\xE2\x80\xA6")->enabled);
  click("Import files\xE2\x80\xA6", create());
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].kind, EditorRequest::Kind::import_files_dialog);
  EXPECT_FALSE(menu_open);
}

TEST_F(MenusTest, EntriesRecordTheirMarksWhileDrawn) {
  open_menu(new_menu());
  for (const char* mark : {"header_new_scene", "header_new_script"}) EXPECT_TRUE(ui::ui_mark(h.ui, mark)) << mark;
  open_menu(create());
  for (const char* mark : {"new_script_item", "new_scene_item", "new_interface_item"})
    EXPECT_TRUE(ui::ui_mark(h.ui, mark)) << mark;
}

// The last field is false for the script entries alone: they open the dialog even while the
// interface text differs from its saved text.
struct OpenCase {
  bool header;
  std::string_view entry;
  NewAssetKind kind;
  bool refused_while_draft_differs;
};

TEST_F(MenusTest, WithProjectTheEntriesOpenTheDialogUnlessAnInterfaceDraftDiffers) {
  open_project();
  const OpenCase cases[] = {
      {true, "Scene\xE2\x80\xA6", NewAssetKind::scene, true},
      {true, "Script\xE2\x80\xA6", NewAssetKind::script, false},
      {true, "Interface\xE2\x80\xA6", NewAssetKind::interface, true},
      {false, "New script\xE2\x80\xA6", NewAssetKind::script, false},
      {false, "New scene\xE2\x80\xA6", NewAssetKind::scene, true},
      {false, "New Interface\xE2\x80\xA6", NewAssetKind::interface, true},
  };
  // In the first pass the text equals saved_text and all six entries open the dialog; in the
  // second they differ and the four scene and interface entries refuse.
  for (bool draft_differs : {false, true}) {
    eui.interface_document.emplace();
    eui.interface_document->saved_text = "<ui/>";
    eui.interface_document->text = draft_differs ? "<ui>changed</ui>" : "<ui/>";
    for (const OpenCase& c : cases) {
      s().status.reset();
      // A dialog with a typed name and a kind other than the entry's is already there, so the
      // outcomes can be told apart: opening clears the name and sets the kind (a script case
      // starts as scene), refusing keeps "typed before".
      eui.new_asset.emplace();
      eui.new_asset->name = "typed before";
      eui.new_asset->kind = c.kind == NewAssetKind::script ? NewAssetKind::scene : NewAssetKind::script;
      auto content = content_of(c.header);
      open_menu(content);
      click(c.entry, content);
      EXPECT_FALSE(menu_open) << c.entry;
      ASSERT_TRUE(eui.new_asset) << c.entry;
      if (draft_differs && c.refused_while_draft_differs) {
        EXPECT_EQ(status(), unsaved_interface) << c.entry;
        EXPECT_EQ(eui.new_asset->name, "typed before") << c.entry;  // nothing else changes
      } else {
        EXPECT_EQ(status(), "") << c.entry;
        EXPECT_EQ(eui.new_asset->kind, c.kind) << c.entry;
        EXPECT_EQ(eui.new_asset->name, "") << c.entry;
      }
    }
  }
}

TEST_F(MenusTest, ObjectSubmenuListsEmptyFirstThenTheMeshesInMenuOrderAndAdds) {
  open_menu(new_menu());
  ASSERT_TRUE(drawn("Object"));
  EXPECT_TRUE(drawn("Object")->enabled);
  hover("Object", new_menu());
  // The texts come in drawing order: menu_opener logs "Object" before it runs the submenu's
  // contents, so the fourteen kinds follow it.
  std::vector<std::string> buttons = texts_of(ui::DrawnKind::button);
  std::vector<std::string> expected = {"Scene\xE2\x80\xA6", "Script\xE2\x80\xA6", "Interface\xE2\x80\xA6", "Object",
                                       "Empty",  "Cube",   "Sphere", "Pyramid",     "Plane", "Cylinder", "Torus",
                                       "Quad",   "Sprite", "Camera", "Camera (2D)", "Light", "Terrain",  "Sound"};
  EXPECT_EQ(buttons, expected);
  // The submenu opens to the side of its entry.
  EXPECT_GE(drawn("Empty")->rect.min.x, drawn("Object")->rect.max.x - 1);

  std::size_t before = names_in_world().size();
  click("Pyramid", new_menu());
  std::vector<std::string> names = names_in_world();
  ASSERT_EQ(names.size(), before + 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Pyramid"), 1);
  EXPECT_FALSE(menu_open);  // the whole menu closes, not only the submenu
}

// BeginMenu returns false for a disabled submenu, so its contents do not run and "Empty" is not
// logged even after hovering.
TEST_F(MenusTest, WhilePlayingTheObjectSubmenuIsGreyedAndAddsNothing) {
  s().playing = true;
  open_menu(new_menu());
  ASSERT_TRUE(drawn("Object"));
  EXPECT_FALSE(drawn("Object")->enabled);
  hover("Object", new_menu());
  EXPECT_FALSE(drawn("Empty"));
  EXPECT_TRUE(menu_open);
}

// Each added volume becomes the selection and the next click starts from it, which is how the
// second sphere ends up under the first. Repeated names get a suffix that starts at _2.
TEST_F(MenusTest, SphereJointClicksAddSphereSphere2AndSphere3) {
  Entity rig = scene::spawn_with_transform(s().world(), "Hero", scene::Transform{});
  auto content = [&] { rig_volume_shape_menu(s(), rig); };
  Entity added[3];
  for (Entity& e : added) {
    open_menu(content);
    EXPECT_EQ(texts_of(ui::DrawnKind::button),
              (std::vector<std::string>{"Sphere (joint)", "Capsule (limb)", "Box (torso)"}));
    click("Sphere (joint)", content);
    ASSERT_TRUE(s().selected);
    e = *s().selected;
    EXPECT_FALSE(menu_open);
  }
  EXPECT_EQ(entity_display_name(s().world(), added[0]), "Sphere");
  EXPECT_EQ(entity_display_name(s().world(), added[1]), "Sphere_2");
  EXPECT_EQ(entity_display_name(s().world(), added[2]), "Sphere_3");
  auto volume = s().world().get<gamesys::rig::RigVolume>(added[0]);
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->shape, gamesys::rig::RigShape(gamesys::rig::RigSphere{0.08f}));
  // The first sits under the rig; the second under the selected first one, 0.15 above it.
  EXPECT_EQ(scene::world_get_parent(s().world(), added[0]), rig);
  EXPECT_EQ(scene::world_get_parent(s().world(), added[1]), added[0]);
  EXPECT_FLOAT_EQ(s().world().get<scene::Transform>(added[1])->translation.y, 0.15f);
}

// add_rig_volume selects what it adds, so the Villain's box is selected when one is added to Hero.
// The new box still goes under Hero itself and stays "Box" rather than "Box_2", as names are
// compared within one rig.
TEST_F(MenusTest, AVolumeSelectedInAnotherRigDoesNotBecomeTheParent) {
  World& w = s().world();
  Entity rig = scene::spawn_with_transform(w, "Hero", scene::Transform{});
  Entity other = scene::spawn_with_transform(w, "Villain", scene::Transform{});
  Entity foreign = add_rig_volume(s(), other, gamesys::rig::RigBox{}, "Box");
  ASSERT_EQ(s().selected, foreign);
  Entity e = add_rig_volume(s(), rig, gamesys::rig::RigBox{}, "Box");
  EXPECT_EQ(scene::world_get_parent(w, e), rig);
  EXPECT_EQ(entity_display_name(w, e), "Box");  // the name is unique within this rig only
}

// The same button is clicked first with the document, then with null. The first click brings back
// the document's older text and moves the current one to redo, while Barrel stays; the second
// steps the scene back, which removes Barrel and leaves the document alone.
TEST_F(MenusTest, UndoStepsTheOpenInterfaceDocumentAndLeavesTheScene) {
  World& w = s().world();
  scene::spawn_with_transform(w, "Crate", scene::Transform{});
  // Recorded between the two spawns, so that Barrel is a step of its own and one undo takes it
  // back.
  s().sync_history(true);
  scene::spawn_with_transform(w, "Barrel", scene::Transform{});
  s().sync_history(true);
  ASSERT_FALSE(s().undo_stack.empty());
  eui.interface_document.emplace();
  InterfaceDocument& doc = *eui.interface_document;
  doc.text = "<b/>";
  doc.undo = {"<a/>"};
  auto buttons = [&](InterfaceDocument* d) {
    return [this, d] { undo_button(true, s(), d); };
  };
  // No popup is open here: the button sits in the host window, and this frame puts its place in
  // the log for the click to aim at.
  frame({}, buttons(&doc));
  click("\xE2\x86\xB6", {}, buttons(&doc));
  EXPECT_EQ(doc.text, "<a/>");
  EXPECT_EQ(doc.redo, (std::vector<std::string>{"<b/>"}));
  auto barrels = [&] {
    auto names = names_in_world();
    return std::count(names.begin(), names.end(), "Barrel");
  };
  EXPECT_EQ(barrels(), 1);
  click("\xE2\x86\xB6", {}, buttons(nullptr));
  EXPECT_EQ(barrels(), 0);
  EXPECT_EQ(doc.text, "<a/>");
}

}  // namespace
}  // namespace zub::editor::menus
