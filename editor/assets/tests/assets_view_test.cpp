// The Assets view as a user reaches it: frames of the real category list, tiles and
// windows, with keys and clicks on what they drew.

#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "assets_fixture.hpp"
#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::testing {
namespace {

using assets::assets_view;

// Adds the bodies that the tests draw. Each of the first three methods returns a callable that
// draws one part of the interface, so a frame runs just the part handed to it and a window that is
// not in the body cannot react. The callables read the state and eui when they run, so whatever a
// test changes between frames is seen by the next one.
class AssetsViewTest : public AssetsTest {
 protected:
  std::function<void()> view() {
    return [this] { assets_view(s(), eui); };
  }
  std::function<void()> rename_window() {
    return [this] { assets::rename_asset_window(s(), eui); };
  }
  std::function<void()> delete_window() {
    return [this] { assets::delete_asset_window(s(), eui); };
  }
  // Hovers the tile of that name and presses F2 over it.
  void f2_on(std::string_view name) {
    const ui::DrawnText* tile = find(name);
    // A fatal assertion returns from this helper but not from the test that called it, so the
    // caller's own checks on rename_request still run.
    ASSERT_NE(tile, nullptr) << name;
    h.move(tile->rect.center());
    // The frame after the move lets the tile notice the pointer, and the one after the key lets it
    // answer. F2 is meant for the tile under the pointer, so the order matters.
    draw(view());
    h.tap("F2");
    draw(view());
  }
  // The selection of the field being edited, in characters.
  static std::pair<int, int> selection() {
    // Reads the text state inside ImGui, which is why imgui_internal.h is included. The numbers
    // mean something while a field is being edited, so the rename window has to be drawn first.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return {g.InputTextState.Stb.select_start, g.InputTextState.Stb.select_end};
  }
  // Lists the category headings in the order they were drawn. Tiles are logged as buttons and so
  // are left out. The first test recognises the three categories that can create files, the second
  // the remaining known kinds, such as Models.
  std::vector<std::string> category_labels() const {
    std::vector<std::string> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::label && assets::category_create_kind(e.text).has_value()) out.push_back(e.text);
      else if (e.kind == ui::DrawnKind::label && asset_kind_named(e.text)) out.push_back(e.text);
    return out;
  }
};

TEST_F(AssetsViewTest, NoProjectAndEmptyProject) {
  draw(view());
  EXPECT_TRUE(log.contains("No project open"));
  fs::path p = dir_ / "empty";
  // A project file alone makes a project without assets, so what is listed next is what
  // shown_categories keeps for empty buckets.
  write(p / "zub.project", "[project]\ntitle = \"Empty\"\n");
  ASSERT_TRUE(s().open_project(p));
  s().refresh_project_files(true);
  draw(view());
  // The order is that of asset_kinds(), and the comparison checks it along with the names.
  EXPECT_EQ(category_labels(), (std::vector<std::string>{"Scenes", "Scripts", "Interface", "Models"}));
  EXPECT_TRUE(log.contains("Import 3D models\xE2\x80\xA6"));
  EXPECT_TRUE(log.contains("None yet"));
  EXPECT_TRUE(ui::ui_mark(h.ui, "import_models"));
  click_mark("import_models", view());
  // The click queues a request and opens no dialog here. Exactly one is expected although
  // click_mark draws three frames, so the button must not answer more than once.
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].kind, EditorRequest::Kind::import_files_dialog);
}

TEST_F(AssetsViewTest, SearchNarrowsAndKeepsItsOwnOpenStates) {
  open_project({{"sounds/jump.wav", "RIFF"}, {"sounds/theme.ogg", "OggS"}});
  // The query fits the two sound files, and the other categories vanish because an empty one is
  // not kept during a search, not even Scenes or Scripts.
  eui.search_query = "sounds";
  draw(view());
  EXPECT_EQ(category_labels(), (std::vector<std::string>{"Sounds"}));
  EXPECT_TRUE(log.contains("jump.wav"));
  EXPECT_TRUE(log.contains("theme.ogg"));
  eui.search_query = "zzz";
  draw(view());
  EXPECT_TRUE(log.contains("No matching assets."));

  // Closed while searching: closed only while searching.
  eui.search_query = "hero";
  draw(view());
  ASSERT_TRUE(log.contains("hero.png"));
  // This closes the category under its search key. Clearing the query reads the other key, where
  // it is still open, and searching again finds it closed as it was left.
  click_mark("asset_category.Sprites", view());
  EXPECT_FALSE(log.contains("hero.png"));
  eui.search_query.clear();
  draw(view());
  EXPECT_TRUE(log.contains("hero.png"));
  eui.search_query = "hero";
  draw(view());
  EXPECT_FALSE(log.contains("hero.png"));
}

TEST_F(AssetsViewTest, HeaderCountAndPlusHover) {
  open_project();
  // Draws one header by itself. The count is passed in, so 1234 needs no files, and Fabs has no
  // plus because category_create_kind gives nothing for that label.
  draw([&] { assets::asset_category_header(*asset_kind_named("Fabs"), 1234, true, s(), eui); });
  EXPECT_TRUE(log.contains("1234"));
  EXPECT_FALSE(log.contains("+"));
  draw(view());
  auto plus = ui::ui_mark(h.ui, "group_new_interface");
  ASSERT_TRUE(plus);
  h.move(plus->center());
  draw(view());
  // The tooltip is looked for after a second frame with the pointer at rest on the plus.
  draw(view());
  const ui::DrawnText* tip = find("New Interface");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->kind, ui::DrawnKind::tooltip);
  click_mark("group_new_interface", view());
  ASSERT_TRUE(eui.new_asset);
  EXPECT_EQ(eui.new_asset->kind, NewAssetKind::interface);
}

TEST_F(AssetsViewTest, NewButtonRefusesWithoutProject) {
  // The button is drawn without the view around it and with no project open, so the refusal has to
  // come from the button itself: no form is opened and the status says why.
  draw([&] { assets::asset_group_new_button(s(), eui, NewAssetKind::script); });
  click_mark("group_new_script", [&] { assets::asset_group_new_button(s(), eui, NewAssetKind::script); });
  EXPECT_FALSE(eui.new_asset);
  EXPECT_EQ(s().status->text, "Open or create a project first (Project menu)");
}

TEST_F(AssetsViewTest, F2OpensTheRenameFormWithTheStemSelected) {
  open_project({{"data/archive.tar.gz", "x"}, {"data/archive.tar.txt", "x"}});
  draw(view());
  f2_on("hero.png");
  ASSERT_TRUE(eui.rename_request);
  EXPECT_EQ(eui.rename_request->path, "sprites/hero.png");
  frames(2, rename_window());
  // The field holds the stem alone. The suffix and the folder, split off by rename_parts, are
  // drawn as texts beside it.
  EXPECT_EQ(texts_of(ui::DrawnKind::field), (std::vector<std::string>{"hero"}));
  EXPECT_TRUE(log.contains(".png"));
  EXPECT_TRUE(log.contains("In sprites/"));
  // "hero" has four characters, so a selection from 0 to 4 covers the whole stem and typing
  // replaces it.
  EXPECT_EQ(selection(), (std::pair<int, int>{0, 4}));

  assets::cancel_rename(eui);
  draw(view());
  f2_on("archive.tar.txt");
  ASSERT_TRUE(eui.rename_request);
  // The last dot decides: of "archive.tar.txt" just ".txt" is the suffix, and "archive.tar" stays
  // editable.
  EXPECT_EQ(eui.rename_request->name, "archive.tar");
  // Without this the last check would find the request left from the previous step instead of the
  // effect of F2 during play.
  assets::cancel_rename(eui);
  // While playing F2 does nothing.
  s().playing = true;
  draw(view());
  f2_on("hero.png");
  EXPECT_FALSE(eui.rename_request);
}

TEST_F(AssetsViewTest, RenameUpdatesReferencesAndReportsThem) {
  fs::path p = open_project();
  draw(view());
  f2_on("hero.png");
  frames(2, rename_window());
  // The stem is selected, so the typed text replaces it. The frame that follows lets the field
  // take the text before Enter confirms it.
  h.type("villain");
  draw(rename_window());
  h.tap("Enter");
  frames(2, rename_window());
  EXPECT_FALSE(eui.rename_request);
  EXPECT_TRUE(fs::exists(p / "sprites/villain.png"));
  EXPECT_FALSE(fs::exists(p / "sprites/hero.png"));
  EXPECT_EQ(s().status->text, "Renamed to villain.png \xC2\xB7 1 reference updated");

  // Two more references in a scene file that is not open: three in all.
  write(p / "scenes/other.zscene",
        R"({"version": 1, "entities": [{"id": 0, "name": "A", "sprite": {"texture": "sprites/villain.png"}},
                                       {"id": 1, "name": "B", "sprite": {"texture": "sprites/villain.png"}}]})");
  // The scene was written behind the editor's back, so the file list is read again before the
  // rename.
  s().refresh_project_files(true);
  assets::request_rename(eui, "sprites/villain.png");
  frames(2, rename_window());
  h.type("knight");
  draw(rename_window());
  // This time the button confirms rather than Enter, so both ways are covered.
  click_mark("rename_asset_ok", rename_window());
  EXPECT_EQ(s().status->text, "Renamed to knight.png \xC2\xB7 3 references updated");
  // The count alone would not prove that the closed scene was changed, so its file is read back
  // from disk.
  EXPECT_NE(read(p / "scenes/other.zscene").find("sprites/knight.png"), std::string::npos);
}

TEST_F(AssetsViewTest, RenameSaysWhichDocumentsKeptTheirOldReferences) {
  fs::path p = open_project(
      {{"scenes/future.zscene",
        R"({"version": 2, "entities": [{"id": 0, "name": "F", "sprite": {"texture": "sprites/hero.png"}}]})"}});
  // The open scene's sprite holds a NaN, which no document can be written with.
  World& w = s().world();
  for (Entity e : hierarchy_order(w))
    if (w.has<gamesys::Sprite>(e)) w.get_mut<gamesys::Sprite>(e)->size.x = std::nanf("");
  // Remembers how long the console was, so that lines written while the project was opening are
  // not taken for warnings of the rename.
  const std::size_t lines_before = s().log_console().lines.size();
  assets::request_rename(eui, "sprites/hero.png");
  frames(2, rename_window());
  h.type("villain");
  draw(rename_window());
  click_mark("rename_asset_ok", rename_window());
  EXPECT_FALSE(eui.rename_request);
  // main.zscene appears on both sides. Its open copy holds the NaN and gives the first warning,
  // while its file on disk takes the new name and is the one reference counted. future.zscene is
  // the second document left behind.
  EXPECT_EQ(s().status->text,
            "Renamed to villain.png \xC2\xB7 1 reference updated \xC2\xB7 2 documents not updated (see Console)");
  std::vector<std::string> warnings;
  const auto& lines = s().log_console().lines;
  for (std::size_t i = lines_before; i < lines.size(); ++i)
    if (lines[i].level == core::console_level::warning) warnings.push_back(lines[i].text);
  // Has to be fatal, because the next two lines index into the list.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].starts_with("scenes/main.zscene still refers to sprites/hero.png: ")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("scenes/future.zscene still refers to sprites/hero.png: ")) << warnings[1];
  EXPECT_NE(read(p / "scenes/future.zscene").find("sprites/hero.png"), std::string::npos);
  EXPECT_NE(read(p / "scenes/main.zscene").find("sprites/villain.png"), std::string::npos);
}

TEST_F(AssetsViewTest, RefusedRenameStaysAndSelectsTheNameAgain) {
  fs::path p = open_project();
  assets::request_rename(eui, "sprites/hero.png");
  frames(2, rename_window());
  h.type("a:b");
  draw(rename_window());
  click_mark("rename_asset_ok", rename_window());
  // Both are asserted before the error is read through its optional. A refused rename must leave
  // the request standing, or the window would close on the user.
  ASSERT_TRUE(eui.rename_request);
  ASSERT_TRUE(eui.rename_error);
  EXPECT_EQ(*eui.rename_error, "Names can't contain / \\ : * ? \" < > | or start with a dot");
  frames(2, rename_window());
  EXPECT_TRUE(log.contains(*eui.rename_error));
  // "a:b" has three characters, so 0 to 3 means that the refused name is selected whole again, as
  // confirm_rename asked through select_all.
  EXPECT_EQ(selection(), (std::pair<int, int>{0, 3}));
  EXPECT_TRUE(fs::exists(p / "sprites/hero.png"));
}

TEST_F(AssetsViewTest, UnsavedInterfaceBlocksItsOwnRename) {
  fs::path p = open_project({{"interfaces/menu.xui", "<screen></screen>\n"}});
  auto doc = load_interface_document(s(), "interfaces/menu.xui");
  ASSERT_TRUE(doc) << doc.error().chain();
  eui.interface_document = std::move(*doc);
  // Changing the text but not saved_text makes the document dirty, which confirm_rename refuses
  // before it touches the file.
  eui.interface_document->text += "<!-- edit -->";
  assets::request_rename(eui, "interfaces/menu.xui");
  frames(2, rename_window());
  h.type("pause");
  draw(rename_window());
  click_mark("rename_asset_ok", rename_window());
  EXPECT_EQ(eui.rename_error, std::optional<std::string>("Save or revert the interface before renaming it."));
  EXPECT_TRUE(fs::exists(p / "interfaces/menu.xui"));
  // Saved, it is renamed and the editor follows it.
  eui.interface_document->saved_text = eui.interface_document->text;
  draw(rename_window());  // the name field takes the focus back first
  // The typed name survived the refusal, so the second click needs no new typing and gives
  // "pause.xui".
  click_mark("rename_asset_ok", rename_window());
  EXPECT_FALSE(eui.rename_request) << eui.rename_error.value_or("");
  EXPECT_EQ(eui.interface_document->path, "interfaces/pause.xui");
}

TEST_F(AssetsViewTest, EscapeClosesOnlyWithoutAPopupOnTop) {
  open_project();
  assets::request_rename(eui, "sprites/hero.png");
  bool popup = true;  // a drop-down list open over the window
  auto body = [&] {
    // Runs in each frame while the flag is set, so the list is open again even if Escape has
    // closed it.
    if (popup) ImGui::OpenPopup("list");
    if (ImGui::BeginPopup("list")) {
      // ImGui closes the current popup from between BeginPopup and EndPopup, so clearing the flag
      // takes effect in the next frame drawn, not at once.
      if (!popup) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    assets::rename_asset_window(s(), eui);
  };
  frames(2, body);
  h.tap("Escape");
  frames(2, body);
  EXPECT_TRUE(eui.rename_request);
  popup = false;
  // Lets the list close before Escape is pressed again; that press then finds nothing above the
  // window and reaches it.
  frames(2, body);
  h.tap("Escape");
  frames(2, body);
  EXPECT_FALSE(eui.rename_request);
}

TEST_F(AssetsViewTest, TileMenuEntries) {
  // The upper-case extension checks that an SVG is recognised whatever its case.
  open_project({{"sprites/logo.SVG", "<svg/>"}});
  draw(view());
  auto right_click = [&](std::string_view tile) {
    h.click_text(log, tile, [&] { draw(view()); }, {.frames_after = 3, .button = 1});
  };
  auto menu_of = [&](std::string_view tile) {
    right_click(tile);
    // This gathers all buttons of the frame, tiles included, so the checks below ask whether an
    // entry is present and do not compare the whole list.
    auto out = texts_of(ui::DrawnKind::button);
    // Closes the menu, so that the next right click starts without one and its entries do not mix
    // with these.
    h.tap("Escape");
    frames(2, view());
    return out;
  };
  auto has = [](const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  auto png = menu_of("hero.png");
  EXPECT_TRUE(has(png, "Use as selected object's texture"));
  EXPECT_TRUE(has(png, "Rename\xE2\x80\xA6"));
  auto svg = menu_of("logo.SVG");
  EXPECT_FALSE(has(svg, "Use as selected object's texture"));
  EXPECT_TRUE(has(svg, "Delete\xE2\x80\xA6"));

  // While playing every entry is disabled and says why.
  s().playing = true;
  // The helper's fatal failures would not stop this test on their own; this does, since the lines
  // below need an open menu.
  ASSERT_NO_FATAL_FAILURE(right_click("hero.png"));
  const ui::DrawnText* rename = find("Rename\xE2\x80\xA6");
  ASSERT_NE(rename, nullptr);
  EXPECT_FALSE(rename->enabled);
  EXPECT_FALSE(find("Use as selected object's texture")->enabled);
  h.move(rename->rect.center());
  frames(2, view());
  EXPECT_TRUE(log.contains("Stop the game first"));
  // A click on the disabled entry must do nothing, which an empty request shows.
  h.click_text(log, "Rename\xE2\x80\xA6", [&] { draw(view()); });
  EXPECT_FALSE(eui.rename_request);
}

TEST_F(AssetsViewTest, DeleteWindow) {
  fs::path p = open_project({{"sprites/old.png", "o"}, {"interfaces/menu.xui", "<screen></screen>\n"}});
  // The open scene is refused and the window stays with the reason.
  assets::request_delete(eui, "scenes/main.zscene");
  draw(delete_window());
  EXPECT_TRUE(log.contains("This will permanently delete scenes/main.zscene."));
  // The reason can be checked right after this, because click_mark draws further frames once it
  // has clicked and the window shows the error in them.
  click_mark("delete_asset_ok", delete_window());
  EXPECT_TRUE(eui.delete_confirm_path);
  EXPECT_TRUE(log.contains("The active scene cannot be deleted")) << eui.delete_error.value_or("-");
  h.tap("Escape");
  frames(2, delete_window());
  // Escape drops both the request and the reason, as cancel_delete does, so the next deletion
  // starts clean.
  EXPECT_FALSE(eui.delete_confirm_path);
  EXPECT_FALSE(eui.delete_error);

  // The previewed file: its preview ends.
  open_in_main_view(eui, s(), "sprites/old.png");
  // Makes sure there is a preview to end; otherwise the checks after the deletion would pass
  // without proving anything.
  ASSERT_TRUE(eui.preview_mode);
  assets::request_delete(eui, "sprites/old.png");
  draw(delete_window());
  click_mark("delete_asset_ok", delete_window());
  EXPECT_FALSE(eui.delete_confirm_path);
  EXPECT_FALSE(eui.preview_mode);
  EXPECT_FALSE(eui.preview_path);
  EXPECT_FALSE(fs::exists(p / "sprites/old.png"));
  // The text ends after the path because no scene component named the file and no diagram changes
  // were lost.
  EXPECT_EQ(s().status->text, "Deleted sprites/old.png");

  // The open interface document closes.
  auto doc = load_interface_document(s(), "interfaces/menu.xui");
  ASSERT_TRUE(doc);
  // The document is freshly loaded and has no changes, so the deletion is not refused and closes
  // it.
  eui.interface_document = std::move(*doc);
  assets::request_delete(eui, "interfaces/menu.xui");
  draw(delete_window());
  click_mark("delete_asset_ok", delete_window());
  EXPECT_FALSE(eui.interface_document);
}

TEST_F(AssetsViewTest, FabDoubleClickPlacesAtTheCameraTarget) {
  open_project({{"fabs/tree.zfab", R"({"version": 1, "entities": [{"id": 0, "name": "Trunk"},
                                                                  {"id": 1, "name": "Leaves", "parent": 0}]})"},
                {"fabs/none.zfab", R"({"version": 1, "entities": []})"}});
  // A target away from the origin, so that a Fab placed at the default position would fail the
  // check.
  s().editor_camera.target = {3, 0, -2};
  draw(view());
  click_text("tree.zfab", view(), 2);
  ASSERT_TRUE(s().selected);
  // Trunk is the root and Leaves its child, so the root is what gets selected. The handle is kept
  // to show that the empty Fab below leaves the selection alone.
  Entity first = *s().selected;
  EXPECT_EQ(entity_display_name(s().world(), first), "Trunk");
  EXPECT_EQ(s().world().get<scene::Transform>(first)->translation, (Vec3{3, 0, -2}));
  click_text("none.zfab", view(), 2);
  EXPECT_EQ(s().status->text, "That Fab is empty");
  EXPECT_EQ(s().selected, first);
}

TEST_F(AssetsViewTest, SvgPlacedTwiceReusesItsPng) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="red"/></svg>)";
  fs::path p = open_project({{"art/badge.svg", svg}, {"art/other/badge.svg", svg}});
  // Takes the obvious name with other contents. The first SVG must therefore go to "badge-2.png",
  // and the second, which draws the same picture from another folder, must find that file and
  // reuse it.
  write(p / "sprites/badge.png", "a different picture");
  s().refresh_project_files(true);
  auto first = assets::rasterise_svg_sprite(s(), "art/badge.svg");
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_EQ(*first, "sprites/badge-2.png");
  auto again = assets::rasterise_svg_sprite(s(), "art/other/badge.svg");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "sprites/badge-2.png");
  // The file that was there first must not be overwritten.
  EXPECT_EQ(read(p / "sprites/badge.png"), "a different picture");
  // Placing it from its tile: a preview click, then a double click.
  draw(view());
  click_text("badge.svg", view());
  ASSERT_TRUE(eui.preview_mode);
  // Counted after the preview click, so the increase comes from the double click alone.
  std::size_t before = s().world().entity_count();
  click_text("badge.svg", view(), 2);
  EXPECT_GT(s().world().entity_count(), before) << (s().status ? s().status->text : "");
  EXPECT_FALSE(eui.preview_mode);
}

TEST_F(AssetsViewTest, SceneTilesSwitchScenes) {
  open_project({{"scenes/level2.zscene", R"({"version": 1, "entities": [{"id": 0, "name": "Boss"}]})"}});
  ASSERT_EQ(s().scene_path, std::optional<std::string>("scenes/main.zscene"));
  draw(view());
  s().playing = true;
  click_text("level2.zscene", view());
  EXPECT_EQ(s().status->text, "Stop the game before switching scenes.");
  s().playing = false;
  click_text("level2.zscene", view());
  EXPECT_EQ(s().scene_path, std::optional<std::string>("scenes/level2.zscene"));
  // The open scene's tile loads nothing but still leaves the preview.
  open_in_main_view(eui, s(), "sprites/hero.png");
  Entity boss = hierarchy_order(s().world()).front();
  click_text("level2.zscene", view());
  EXPECT_FALSE(eui.preview_mode);
  // The same first entity shows that the world was kept; loading the scene again could have thrown
  // away unsaved edits.
  EXPECT_EQ(hierarchy_order(s().world()).front(), boss);
}

TEST_F(AssetsViewTest, AnInterfaceTileOpensItsDocument) {
  open_project({{"interfaces/pause_menu.xui", "<interface><panel id=\"menu\"/></interface>\n"}});
  draw(view());
  click_text("pause_menu.xui", view());
  ASSERT_TRUE(eui.interface_document);
  EXPECT_EQ(eui.interface_document->path, "interfaces/pause_menu.xui");
  EXPECT_FALSE(eui.preview_mode);  // the interface editor fills the main view
}

TEST_F(AssetsViewTest, SoundTilesDragTheirPath) {
  open_project({{"sounds/jump.wav", "RIFF"}});
  draw(view());
  ASSERT_TRUE(ui::ui_mark(h.ui, "sound_asset"));
  Vec2 at = ui::ui_mark(h.ui, "sound_asset")->center();
  h.move(at);
  h.button_down(0, at);
  frames(2, view());
  // The pointer moves in steps with a frame after each, because ImGui starts a drag once the held
  // button has moved past a threshold.
  for (float dx : {10.0f, 30.0f, 60.0f}) {
    h.move({at.x + dx, at.y + 40});
    draw(view());
  }
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  ASSERT_NE(payload, nullptr);
  EXPECT_TRUE(payload->IsDataType("zub_sound"));
  // The text is built from DataSize, which must be 15 for this path: a terminating zero in the
  // payload would make the comparison fail.
  EXPECT_EQ(std::string(static_cast<const char*>(payload->Data), payload->DataSize), "sounds/jump.wav");
  h.button_up(0, {at.x + 60, at.y + 40});
  frames(2, view());
  // Other tiles carry nothing.
  const ui::DrawnText* hero = find("hero.png");
  ASSERT_NE(hero, nullptr);
  h.move(hero->rect.center());
  h.button_down(0, hero->rect.center());
  frames(2, view());
  h.move({hero->rect.center().x + 60, hero->rect.center().y + 40});
  frames(2, view());
  EXPECT_EQ(ImGui::GetDragDropPayload(), nullptr);
  h.button_up(0, {hero->rect.center().x + 60, hero->rect.center().y + 40});
  frames(2, view());
}

// Names that differ only in bytes that are not UTF-8, or in a U+FFFD, are three files:
// three tiles that each preview, rename and delete their own file.
TEST_F(AssetsViewTest, NamesThatAreNotUtf8StayApart) {
  const std::string fffd = "notes/bad\xEF\xBF\xBD.txt", fe = "notes/bad\xFE.txt", ff = "notes/bad\xFF.txt";
  fs::path p = open_project({{fffd.c_str(), "from fffd"}, {fe.c_str(), "from fe"}, {ff.c_str(), "from ff"},
                             {"sprites/bad\xFF.png", "not a picture"}});
  // The list and both windows share one body, since this test goes from tile to window and back
  // within the same frames.
  auto body = [&] {
    assets_view(s(), eui);
    assets::rename_asset_window(s(), eui);
    assets::delete_asset_window(s(), eui);
    if (eui.open_tab) assets::asset_preview_tab(*eui.open_tab, s());  // last: it fills the rest
  };
  const std::string shown = "bad\xEF\xBF\xBD.txt";
  // Collects the tiles by their shown text, which is the same for all three files, so they can be
  // told apart by position alone. It is called again after each step because it reads the latest
  // frame.
  auto tiles = [&] {
    std::vector<ui::UiRect> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::button && e.text == shown) out.push_back(e.rect);
    return out;
  };
  auto preview_text = [&]() -> std::string {
    // The contents arrive some time after the click. This waits up to 300 times 5 ms, about 1.5
    // seconds, and draws each time so that the tab can take them up.
    for (int i = 0; i < 300 && eui.open_tab && std::holds_alternative<preview::LoadingContent>(eui.open_tab->content); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      draw(body);
    }
    draw(body);
    auto* text = eui.open_tab ? std::get_if<preview::TextContent>(&eui.open_tab->content) : nullptr;
    // A preview that is missing or of another type gives this text, so the comparison fails with a
    // readable message.
    return text ? text->text.str() : std::string("(no text)");
  };
  draw(body);
  ASSERT_EQ(tiles().size(), 3u);
  // In byte order: U+FFFD (EF BF BD), then FE, then FF.
  const char* contents[] = {"from fffd", "from fe", "from ff"};
  for (std::size_t i = 0; i < 3; ++i) {
    click_at(tiles()[i].center(), body);
    EXPECT_EQ(preview_text(), contents[i]) << i;
  }

  // F2 on the middle tile renames the FE file only.
  h.move(tiles()[1].center());
  draw(body);
  h.tap("F2");
  frames(3, body);
  ASSERT_TRUE(eui.rename_request);
  // The request carries the real bytes of the path, not the readable copy on the tile; with the
  // copy, the rename would hit the U+FFFD file.
  EXPECT_EQ(eui.rename_request->path, fe);
  EXPECT_TRUE(log.contains("bad\xEF\xBF\xBD"));  // the name field: a readable copy
  h.type("fe");
  draw(body);
  h.tap("Enter");
  frames(3, body);
  EXPECT_FALSE(eui.rename_request) << eui.rename_error.value_or("");
  EXPECT_EQ(read(p / "notes/fe.txt"), "from fe");
  EXPECT_FALSE(fs::exists(p / fe));

  // Delete from the last tile's menu removes the FF file only.
  draw(body);
  // The renamed file now shows as "fe.txt", so two tiles still share the old text and index 1 is
  // the FF file.
  ASSERT_EQ(tiles().size(), 2u);
  h.click(tiles()[1].center(), 1);
  frames(3, body);
  click_text("Delete\xE2\x80\xA6", body);
  ASSERT_EQ(eui.delete_confirm_path, std::optional<std::string>(ff));
  click_mark("delete_asset_ok", body);
  EXPECT_FALSE(eui.delete_error) << *eui.delete_error;
  EXPECT_FALSE(fs::exists(p / ff));
  EXPECT_EQ(read(p / fffd), "from fffd");
  // The status shows the lossy form of the path, although the deletion went by its real bytes.
  EXPECT_EQ(s().status->text, "Deleted notes/" + shown);

  // A scene keeps paths as UTF-8 text: such a sprite is not placed, and the user is told why.
  draw(body);
  const std::size_t before = s().world().entity_count();
  click_text("bad\xEF\xBF\xBD.png", body);
  // The double click asks to place the sprite. usable_in_scene refuses, so the entity count stays
  // and its message becomes the status.
  click_text("bad\xEF\xBF\xBD.png", body, 2);
  EXPECT_EQ(s().world().entity_count(), before);
  EXPECT_EQ(s().status->text, "Rename bad\xEF\xBF\xBD.png before using it in a scene: its name is not valid UTF-8");
}

// A name is shown whole and is never read as an id, whatever "#" it holds.
TEST_F(AssetsViewTest, HashesInNamesAreShownAndKeepTilesApart) {
  // In an ImGui label "###" makes the rest the id and "##" hides what follows. Used as plain
  // labels, the first two names would share the id of "###x.txt" and the third would show as "c".
  open_project({{"notes/a###x.txt", "first"}, {"notes/b###x.txt", "second"}, {"notes/c##d.txt", "third"}});
  auto body = [&] { assets_view(s(), eui); };
  draw(body);
  for (const char* name : {"a###x.txt", "b###x.txt", "c##d.txt"}) EXPECT_TRUE(find(name)) << name;
  // Each click must change the previewed path, so a tile that answered for its neighbour would be
  // caught.
  for (const char* path : {"notes/b###x.txt", "notes/a###x.txt", "notes/c##d.txt"}) {
    click_text(fs::path(path).filename().string(), body);
    EXPECT_EQ(eui.preview_path, std::optional<std::string>(path));
  }
}

}  // namespace
}  // namespace zub::editor::testing



