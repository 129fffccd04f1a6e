// Every kind of open document the editor keeps (one row per kind of its own list, so a
// kind added there is a row here too) through the paths that end the documents or read
// their files: the close, Play, a scene or an interface replaced, another object
// picked, a rename or delete of the file, a file another program wrote. What could not
// be saved never stops the others, and keeps the window with the close's card.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "editor_frames.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/export/player_lookup.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// Typed into every document, each of which holds a character above U+FFFF (U+1D11E) too.
constexpr std::string_view marker = "typed_marker";
constexpr std::string_view clef = "\xF0\x9D\x84\x9E";

class DocumentPaths : public ScratchProjects {
 public:
  void SetUp() override {
    ScratchProjects::SetUp();
    project_ = copy_sample("garden");
    fs::create_directories(project_ / "scripts");
    fs::create_directories(project_ / "scenes");
    std::ofstream(project_ / "scripts/notes.x", std::ios::binary) << "# notes " << clef;
    ed_ = std::make_unique<EditorFrames>(root_ / "settings");
    ed_->open(project_);
    ed_->frame(3);
  }

  void TearDown() override {
    ed_.reset();
    project_settings_slot().reset();  // the window's draft outlives an editor
    ScratchProjects::TearDown();
  }

  EditorState& s() { return ed_->s(); }
  EditorUi& ui() { return ed_->ui(); }

  // Makes one document of the kind differ from its file, through the interface where a
  // user would; its file. No way to edit a kind fails the row that names it.
  fs::path edit(std::string_view kind) {
    EditorFrames& ed = *ed_;
    if (kind == "scene") {
      s().selected = scene::find_entity_by_name(s().world(), "Spinner");
      const PanelRect m = *ed.layout.main_view;
      ed.h.move({(m.x0 + m.x1) / 2, m.y0 + 40});
      ed.frame();
      ed.key("D", {.ctrl = true, .command = true});
      for (Entity e : hierarchy_order(s().world()))
        if (auto name = s().world().get_mut<scene::Name>(e); name && name->value == "Spinner copy")
          name->value = fmt::format("{}{}", marker, clef);
      ed.frame(2);
      EXPECT_TRUE(s().scene_is_dirty());
      return project_ / "main.zscene";
    }
    if (kind == "script tab") {
      EXPECT_TRUE(s().open_script("scripts/notes.x"));  // what the inspector's Edit does
      ed.frame();
      wait_for_preview(ed);
      ed.click_mark("script_editor");
      ed.type(fmt::format(" {}{}", marker, clef));
      ed.key("Escape");  // leaves the code, keeping the typing
      return project_ / "scripts/notes.x";
    }
    if (kind == "interface draft") {
      // What the Assets tile and the search open; the draft then edited as its Source tab would.
      open_interface_document(s(), ui(), "ui/hud.xui");
      EXPECT_TRUE(ui().interface_document);
      if (!ui().interface_document) return {};
      std::string& text = ui().interface_document->text;
      text.replace(text.find("text=\"Garden\""), std::string_view("text=\"Garden\"").size(),
                   fmt::format("text=\"Garden {} {}\"", clef, marker));
      ed.frame(2);
      return project_ / "ui/hud.xui";
    }
    if (kind == "project settings") {
      // The title typed over in the Project page of the Project Settings window.
      ui().project_settings_open = true;
      ed.frame(3);
      ed.click_mark("settings_title");
      ed.key("A", {.ctrl = true, .command = true});
      ed.h.input([](ui::FrameInput& in) { in.set_modifiers({}); });  // Ctrl let go
      ed.type(fmt::format("Garden {} {}", clef, marker));
      ed.frame(2);
      EXPECT_TRUE(project_settings_slot() && project_settings_slot()->config.project.title.find(marker) != std::string::npos);
      return project_ / "zub.project";
    }
    if (kind == "diagram") {
      // A node added while the file cannot be written: the graph then differs from it.
      s().selected = scene::find_entity_by_name(s().world(), "Spinner");
      s().diagram_open = true;
      ed.frame(30);  // the Diagram view slides open
      ed.click_text("+ Add Diagram to Spinner");
      const fs::path file = project_ / "diagrams/spinner.zdiagram";
      EXPECT_TRUE(fs::exists(file));
      read_only(file);
      const PanelRect d = *ed.layout.diagram;
      ed.click_at({(d.x0 + d.x1) / 2, d.y0 + d.height() * 0.4f}, 1);
      ed.type("visible");
      ed.key("Enter");
      EXPECT_TRUE(ui().diagram_view.save_error) << ed.status();
      writable(file);
      return file;
    }
    ADD_FAILURE() << "no way to edit a " << kind << " in this test";
    return {};
  }

  // The kinds of the editor's own list this test can edit; a diagram holds unsaved work
  // only while its save fails, which closing_test.cpp takes through the close.
  static std::vector<std::string_view> edited_kinds() {
    std::vector<std::string_view> out;
    for (const OpenDocumentKind& k : open_document_kinds())
      if (k.name != "diagram") out.push_back(k.name);
    return out;
  }

  // The typing, and the character above U+FFFF kept as it was (a script's is typed
  // after the marker too); of a diagram, the node its edit added.
  static bool holds_marker(const fs::path& file) {
    const std::string text = file_text(file);
    if (file.extension() == ".zdiagram") return text.find("\"SetVisible\"") != std::string::npos;
    if (file.extension() == ".x") return text.find(fmt::format("{} {}{}", clef, marker, clef)) != std::string::npos;
    return text.find(marker) != std::string::npos && text.find(clef) != std::string::npos;
  }

  fs::path project_;
  std::unique_ptr<EditorFrames> ed_;
};

// Each kind's save fails in turn while every other kind holds edits: the close saves all
// the others, keeps the window and lists the one that failed with the close's card,
// whose "Close without saving" ends the run with an error.
TEST_F(DocumentPaths, AFailedSaveOfOneKindNeverStopsTheOthers) {
  for (std::string_view failing : edited_kinds()) {
    SCOPED_TRACE(failing);
    TearDown();
    SetUp();
    std::map<std::string_view, fs::path> files;
    // The list's order (the script typed after the scene's Ctrl+D), but the Project
    // Settings last: drawn inside the main window, it lies over the code view's field.
    std::vector<std::string_view> order = edited_kinds();
    std::stable_partition(order.begin(), order.end(), [](std::string_view k) { return k != "project settings"; });
    for (std::string_view kind : order) files[kind] = edit(kind);
    const std::string before = file_text(files[failing]);
    read_only(files[failing]);
    EditorApp& app = ed_->app();
    EXPECT_FALSE(close_requested(app));
    EXPECT_FALSE(app.exit_requested);
    for (std::string_view kind : edited_kinds())
      if (kind != failing) EXPECT_TRUE(holds_marker(files[kind])) << kind << " was not saved: " << file_text(files[kind]);
    ASSERT_TRUE(app.ui.close_refused);
    ASSERT_EQ(app.ui.close_refused->size(), 1u);
    const std::string line = app.ui.close_refused->front();
    EXPECT_TRUE(line.starts_with(fmt::format("Couldn't save {}: ", fs::relative(files[failing], project_).string())))
        << line;
    ed_->frame(2);
    EXPECT_TRUE(ed_->find("Some changes could not be saved"));
    EXPECT_TRUE(ed_->find(line)) << line;
    EXPECT_TRUE(ed_->find("Close without saving"));
    ed_->click_mark("close_without_saving");
    EXPECT_TRUE(app.exit_requested);
    EXPECT_TRUE(app.exit_error);
    EXPECT_EQ(file_text(files[failing]), before);
    writable(files[failing]);
  }
}

// An interface draft that cannot be saved, whatever the reason, asks as any document
// does, and never before the scene is saved; a file changed on disk then asks as the
// scene's does, and Overwrite puts the draft there.
TEST_F(DocumentPaths, AnInterfaceDraftThatCannotBeSavedAsksWithTheCard) {
  const struct {
    const char* why;
    void (*spoil)(DocumentPaths& t, const fs::path& file);
  } rows[] = {
      {"read-only file", [](DocumentPaths&, const fs::path& file) { read_only(file); }},
      {"text that does not parse",
       [](DocumentPaths& t, const fs::path&) { t.ui().interface_document->text += "\n<<< not an interface"; }},
      {"changed on disk",
       [](DocumentPaths&, const fs::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::trunc) << "<interface>\n</interface>\n";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    TearDown();
    SetUp();
    const fs::path scene = edit("scene");
    const fs::path draft = edit("interface draft");
    row.spoil(*this, draft);
    const std::string held = file_text(draft);
    EditorApp& app = ed_->app();
    EXPECT_FALSE(close_requested(app));
    EXPECT_FALSE(app.exit_requested);
    EXPECT_TRUE(holds_marker(scene)) << "the scene waited for the interface";
    ASSERT_TRUE(app.ui.close_refused);
    ASSERT_EQ(app.ui.close_refused->size(), 1u);
    EXPECT_TRUE(app.ui.close_refused->front().starts_with("Couldn't save ui/hud.xui: ")) << app.ui.close_refused->front();
    ed_->frame(2);
    EXPECT_TRUE(ed_->find("Close without saving"));
    // Keep editing keeps the draft as typed.
    ed_->click_mark("close_keep_editing");
    ASSERT_TRUE(ui().interface_document);
    EXPECT_NE(ui().interface_document->text.find(marker), std::string::npos);
    EXPECT_EQ(file_text(draft), held);
    writable(draft);
    if (std::string_view(row.why) != "changed on disk") continue;
    ed_->frame(2);
    EXPECT_TRUE(ed_->find("ui/hud.xui changed on disk"));
    ed_->click_mark("scene_changed_overwrite");
    EXPECT_TRUE(holds_marker(draft)) << file_text(draft);
    EXPECT_TRUE(close_requested(app));
  }
}

// Revert of a draft whose file someone else wrote since takes the file as it is now:
// what shows as clean is what the file holds.
TEST_F(DocumentPaths, RevertOfAnInterfaceDraftTakesTheFileAsItIsNow) {
  const fs::path draft = edit("interface draft");
  const std::string theirs = fmt::format("<interface>\n  <label id=\"t\" text=\"theirs {}\" />\n</interface>\n", clef);
  std::ofstream(draft, std::ios::binary | std::ios::trunc) << theirs;
  ed_->frame(2);
  ed_->click_mark("interface_revert");
  ASSERT_TRUE(ui().interface_document);
  EXPECT_EQ(ui().interface_document->text, theirs);
  EXPECT_FALSE(ui().interface_document->dirty());
  // Undo brings the typing back, and its save asks nothing: the file is as read.
  ed_->click_mark("interface_undo");
  EXPECT_NE(ui().interface_document->text.find(marker), std::string::npos);
  EXPECT_TRUE(close_requested(ed_->app()));
  EXPECT_TRUE(holds_marker(draft));
}

// Play runs what the editor shows: the documents whose files the game reads are saved
// first, or Play is refused while one of them cannot be; the scene plays from the world.
TEST_F(DocumentPaths, PlaySavesWhatItReadsFirst) {
  for (const OpenDocumentKind& kind : open_document_kinds()) {
    if (kind.name == "diagram") continue;  // see edited_kinds
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", kind.name, fails ? ", its save failing" : ""));
      TearDown();
      SetUp();
      const fs::path file = edit(kind.name);
      const std::string before = file_text(file);
      if (fails) read_only(file);
      ed_->key("F5");
      if (!kind.read_by_play) {
        EXPECT_TRUE(s().playing);
        EXPECT_EQ(file_text(file), before);  // played from the world, saved when the user saves
      } else if (fails) {
        EXPECT_FALSE(s().playing);
        EXPECT_TRUE(ed_->status().starts_with("Play needs the open files saved. Couldn't save ")) << ed_->status();
      } else {
        EXPECT_TRUE(s().playing);
        EXPECT_TRUE(holds_marker(file)) << file_text(file);
      }
      if (s().playing) ed_->key("F5");
      writable(file);
      EXPECT_TRUE(close_requested(ed_->app()));
      EXPECT_TRUE(holds_marker(file));
    }
  }
}

// While playing, the world before Play holds the scene's edits: a path that would put
// another scene in its place is refused, and Stop brings the edits back under the
// scene's own name.
TEST_F(DocumentPaths, NoPathReplacesTheSceneDuringPlay) {
  enum class Via { search, new_scene };
  const struct {
    Via via;
    const char* name;
  } rows[] = {{Via::search, "project search"}, {Via::new_scene, "New \xE2\x86\x92 Scene\xE2\x80\xA6"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    std::ofstream(project_ / "scenes/other.zscene", std::ios::binary) << file_text(project_ / "main.zscene");
    s().refresh_project_files(true);
    const fs::path scene = edit("scene");
    ed_->key("F5");
    ASSERT_TRUE(s().playing);
    switch (row.via) {
      case Via::search:
        ui().search_query = "scenes/other";
        ed_->frame();  // the results show from the frame after
        ed_->click_text("scenes/other.zscene");
        break;
      case Via::new_scene:
        open_new_asset_modal(s(), ui(), NewAssetKind::scene);
        ASSERT_TRUE(ui().new_asset);
        ui().new_asset->name = "level2";
        {
          // The dialog's Create: it closes whatever the creation does.
          NewAssetRequest taken = std::move(*ui().new_asset);
          ui().new_asset.reset();
          confirm_new_asset(s(), ui(), taken);
        }
        ed_->frame(2);
        break;
    }
    EXPECT_EQ(ed_->status(), "Stop the game before switching scenes.");
    EXPECT_TRUE(s().playing);
    EXPECT_FALSE(fs::exists(project_ / "scenes/level2.zscene"));
    ed_->key("F5");  // Stop
    EXPECT_EQ(s().scene_path, std::optional<std::string>("main.zscene"));
    EXPECT_TRUE(scene::find_entity_by_name(s().world(), fmt::format("{}{}", marker, clef)));
    ed_->key("S", {.ctrl = true, .command = true});
    EXPECT_TRUE(holds_marker(scene));
    EXPECT_FALSE(holds_marker(project_ / "scenes/other.zscene"));
  }
}

// A rename or a delete of a document's file from Assets while the document holds edits:
// refused, or the document follows its file; the close then saves the edit where the
// file is now.
TEST_F(DocumentPaths, ARenameOrDeleteOfTheFileKeepsTheEdit) {
  for (const bool rename : {true, false}) {
    for (std::string_view kind : edited_kinds()) {
      SCOPED_TRACE(fmt::format("{} of the {}'s file", rename ? "rename" : "delete", kind));
      TearDown();
      SetUp();
      const fs::path file = edit(kind);
      const std::string path = fs::relative(file, project_).generic_string();
      const fs::path moved = file.parent_path() / fmt::format("moved{}", file.extension().string());
      if (rename) {
        begin_asset_rename(ui(), path);
        ed_->frame(3);
        ed_->type("moved");
        ed_->key("Enter");
      } else {
        assets::request_delete(ui(), path);
        ed_->frame(3);
        ed_->click_mark("delete_asset_ok");
      }
      const bool refused = fs::exists(file);
      EXPECT_NE(refused, fs::exists(moved));
      if (refused) {
        EXPECT_TRUE(rename ? ui().rename_error : ui().delete_error) << "refused without a word";
      }
      EXPECT_TRUE(close_requested(ed_->app()));
      const fs::path now = refused ? file : moved;
      EXPECT_TRUE(holds_marker(now)) << file_text(now);
    }
  }
}

// Picking another object, in the hierarchy as a hand does (a camera too, which closes
// an unchanged interface), leaves every document with its edit.
TEST_F(DocumentPaths, AnotherObjectSelectedKeepsTheEdit) {
  for (const char* object : {"Ball", "Camera"}) {
    for (const OpenDocumentKind& kind : open_document_kinds()) {
      if (kind.name == "diagram") continue;  // see edited_kinds
      SCOPED_TRACE(fmt::format("{}, then {} selected", kind.name, object));
      TearDown();
      SetUp();
      const fs::path file = edit(kind.name);
      // The interface editor shows the draft's elements where the hierarchy was: the
      // pick comes from elsewhere (the search, a script) as the state's selection.
      ed_->frame();
      if (ed_->find(object)) ed_->click_text(object);
      else s().selected = scene::find_entity_by_name(s().world(), object);
      ed_->frame(2);
      EXPECT_EQ(s().selected, scene::find_entity_by_name(s().world(), object));
      EXPECT_TRUE(kind.differs(s(), &ui()));
      EXPECT_TRUE(close_requested(ed_->app()));
      EXPECT_TRUE(holds_marker(file)) << file_text(file);
    }
  }
}

// Another program (a second editor) wrote the file after the editor read it: the close
// asks with the card instead of writing over it, and Overwrite puts the edit there.
// Another file shown in the main view while a document of each kind holds edits, as
// the Assets tiles and the inspector's Edit show one: the edit is kept (or saved on the
// way) and the close puts it in its file.
TEST_F(DocumentPaths, AnotherFileInTheViewKeepsTheEdit) {
  const struct Other {
    const char* what;
    void (*show)(EditorState&, EditorUi&);
  } others[] = {
      {"another script previewed", [](EditorState& s, EditorUi& ui) { open_in_main_view(ui, s, "scripts/spin.zx"); }},
      {"another script opened", [](EditorState& s, EditorUi&) { EXPECT_TRUE(s.open_script("scripts/spin.zx")); }},
      {"another diagram", [](EditorState& s, EditorUi& ui) { open_in_main_view(ui, s, "diagrams/other.zdiagram"); }},
      {"another interface", [](EditorState& s, EditorUi& ui) { open_interface_document(s, ui, "ui/other.xui"); }},
      {"another scene", [](EditorState& s, EditorUi& ui) { assets::switch_scene(s, ui, "scenes/other.zscene"); }},
  };
  for (const Other& other : others) {
    for (const OpenDocumentKind& kind : open_document_kinds()) {
      SCOPED_TRACE(fmt::format("{}, then {}", kind.name, other.what));
      TearDown();
      SetUp();
      fs::create_directories(project_ / "diagrams");
      std::ofstream(project_ / "diagrams/other.zdiagram")
          << R"({"version": 1, "nodes": [{"id": 1, "kind": {"type": "OnStart"}, "pos": [0.0, 0.0], "inputs": {},)"
             R"( "target": "SelfObject"}], "links": [], "variables": [], "next_id": 1})";
      fs::copy_file(project_ / "ui/hud.xui", project_ / "ui/other.xui");
      fs::copy_file(project_ / "main.zscene", project_ / "scenes/other.zscene");
      const fs::path file = edit(kind.name);
      ed_->frame();
      other.show(s(), ui());
      ed_->frame(3);
      // Still open with the edit, or written on the way; never dropped.
      EXPECT_TRUE(kind.differs(s(), &ui()) || holds_marker(file)) << ed_->status();
      EXPECT_TRUE(close_requested(ed_->app())) << ed_->status();
      EXPECT_TRUE(holds_marker(file)) << file_text(file);
      for (const char* shown : {"diagrams/other.zdiagram", "ui/other.xui", "scenes/other.zscene"})
        EXPECT_FALSE(holds_marker(project_ / shown)) << "the edit went into " << shown;
    }
  }
}

TEST_F(DocumentPaths, AFileChangedOnDiskAsksBeforeTheCloseWritesOverIt) {
  for (std::string_view kind : edited_kinds()) {
    SCOPED_TRACE(kind);
    TearDown();
    SetUp();
    const fs::path file = edit(kind);
    std::string theirs = file_text(file);
    if (file.extension() == ".zscene") theirs.replace(theirs.find("\"Ball\""), 6, "\"Theirs\"");
    else if (file.extension() == ".xui") theirs += "<!-- theirs -->\n";
    else theirs += "\n# theirs\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs;
    EditorApp& app = ed_->app();
    EXPECT_FALSE(close_requested(app));
    EXPECT_FALSE(app.exit_requested);
    EXPECT_EQ(file_text(file), theirs);
    ASSERT_TRUE(app.ui.close_refused);
    EXPECT_TRUE(app.ui.close_refused->front().ends_with("changed on disk since Zub read it"))
        << app.ui.close_refused->front();
    ed_->frame(2);
    ed_->click_mark("close_keep_editing");
    ed_->frame(2);
    const std::string asked = fmt::format("{} changed on disk", fs::relative(file, project_).generic_string());
    ASSERT_TRUE(ed_->find(asked)) << asked;
    // The Project Settings window asks in itself.
    ed_->click_mark(kind == "project settings" ? "settings_changed_overwrite" : "scene_changed_overwrite");
    EXPECT_TRUE(holds_marker(file)) << file_text(file);
    EXPECT_TRUE(close_requested(app));
  }
}

// The endings with no window to ask in (a close signal or the system's quit while
// there is none, a failure that ends the loop) save every kind of document first.
TEST_F(DocumentPaths, EveryEndingSavesTheOpenDocuments) {
  const struct {
    const char* name;
    void (*end)(EditorApp&);
  } endings[] = {
      {"quit with no window",
       [](EditorApp& app) {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         handle_event(app, quit);
       }},
      {"a failure ends the loop", [](EditorApp& app) { end_loop(app, Error("the device was lost")); }},
  };
  for (const auto& ending : endings) {
    for (std::string_view kind : edited_kinds()) {
      SCOPED_TRACE(fmt::format("{}: {}", ending.name, kind));
      TearDown();
      SetUp();
      const fs::path file = edit(kind);
      ending.end(ed_->app());
      EXPECT_TRUE(ed_->app().exit_requested);
      EXPECT_TRUE(holds_marker(file)) << file_text(file);
    }
  }
}

// Every kind asks about a change on disk in the same words, and Keep editing keeps both
// the typing and the other program's file.
TEST_F(DocumentPaths, EveryKindAsksAboutAChangeOnDiskInTheSameWords) {
  for (const OpenDocumentKind& kind : open_document_kinds()) {
    if (kind.name == "diagram") continue;  // diagram_paths_test.cpp asks its own
    SCOPED_TRACE(kind.name);
    TearDown();
    SetUp();
    const fs::path file = edit(kind.name);
    const std::string theirs = file_text(file) + (file.extension() == ".zscene" ? "\n" : "\n# theirs\n");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs;
    EXPECT_FALSE(close_requested(ed_->app()));
    ed_->frame(2);
    ed_->click_mark("close_keep_editing");
    ed_->frame(2);
    const std::string path = fs::relative(file, project_).generic_string();
    ASSERT_TRUE(ed_->find(fmt::format("{} changed on disk", path)));
    // The buttons in a row, in this order, the third naming what it does.
    std::vector<std::string> row;
    const ui::DrawnText* reload = ed_->find("Reload");
    ASSERT_TRUE(reload);
    for (const ui::DrawnText& t : ed_->drawn)
      if (t.kind == ui::DrawnKind::button && std::abs(t.rect.center().y - reload->rect.center().y) < 2)
        row.push_back(t.text);
    EXPECT_EQ(row, (std::vector<std::string>{"Overwrite", "Reload", "Keep editing"}));
    ed_->click_text("Keep editing");
    ed_->frame(2);
    EXPECT_FALSE(ed_->find(fmt::format("{} changed on disk", path)));
    EXPECT_EQ(file_text(file), theirs);
    EXPECT_TRUE(kind.differs(s(), &ui())) << "the typing is kept";
  }
}

// Another interface never takes the place of a draft with edits, however it is asked
// for: the draft stays as typed, and New → Interface… makes no file it could not show.
TEST_F(DocumentPaths, AnotherInterfaceNeverReplacesADraftWithEdits) {
  enum class Via { open, new_interface };
  const struct {
    Via via;
    const char* name;
  } rows[] = {{Via::open, "opened"}, {Via::new_interface, "New \xE2\x86\x92 Interface\xE2\x80\xA6"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    std::ofstream(project_ / "ui/other.xui", std::ios::binary) << "<interface>\n</interface>\n";
    const fs::path draft = edit("interface draft");
    switch (row.via) {
      case Via::open: EXPECT_FALSE(open_interface_document(s(), ui(), "ui/other.xui")); break;
      case Via::new_interface: {
        // The dialog is refused while the draft differs; its Create asks again all the same.
        open_new_asset_modal(s(), ui(), NewAssetKind::interface);
        EXPECT_FALSE(ui().new_asset);
        EXPECT_EQ(ed_->status(), "Save or revert the current interface before creating another asset.");
        NewAssetRequest asked;
        asked.kind = NewAssetKind::interface;
        asked.name = "pause";
        confirm_new_asset(s(), ui(), asked);
        EXPECT_FALSE(fs::exists(project_ / "interfaces/pause.xui"));
        break;
      }
    }
    ed_->frame(2);
    EXPECT_EQ(ed_->status(), "Save or revert the current interface before opening another one.");
    ASSERT_TRUE(ui().interface_document);
    EXPECT_EQ(ui().interface_document->path, "ui/hud.xui");
    EXPECT_TRUE(close_requested(ed_->app()));
    EXPECT_TRUE(holds_marker(draft));
  }
}

// A diagram holds work of its own only while its save fails: Play is refused then, and
// once the file can be written Play saves the graph first.
TEST_F(DocumentPaths, PlayWaitsForADiagramThatCouldNotBeSaved) {
  s().selected = scene::find_entity_by_name(s().world(), "Spinner");
  s().diagram_open = true;
  ed_->frame(30);  // the Diagram view slides open
  ed_->click_text("+ Add Diagram to Spinner");
  const fs::path file = project_ / "diagrams/spinner.zdiagram";
  ASSERT_TRUE(fs::exists(file));
  read_only(file);
  const PanelRect d = *ed_->layout.diagram;
  ed_->click_at({(d.x0 + d.x1) / 2, d.y0 + d.height() * 0.4f}, 1);
  ed_->type("visible");
  ed_->key("Enter");
  ASSERT_TRUE(ui().diagram_view.save_error) << ed_->status();
  const std::string before = file_text(file);
  ed_->key("F5");
  EXPECT_FALSE(s().playing);
  EXPECT_TRUE(ed_->status().starts_with("Play needs the open files saved. Couldn't save diagrams/spinner.zdiagram: "))
      << ed_->status();
  EXPECT_EQ(file_text(file), before);
  writable(file);
  ed_->key("F5");
  EXPECT_TRUE(s().playing);
  auto graph = diagram::graph_to_json(ui().diagram_view.graph);
  ASSERT_TRUE(graph);
  EXPECT_EQ(file_text(file), *graph);
  ed_->key("F5");
  EXPECT_TRUE(close_requested(ed_->app()));
}

// An export ships the files: each kind with an edit is saved before the copy, and the
// exported game holds the saved text byte for byte; a kind whose save fails stops the
// export with its reason, and nothing ships.
TEST_F(DocumentPaths, AnExportShipsTheSavedTextOrNothing) {
  for (const OpenDocumentKind& kind : open_document_kinds()) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", kind.name, fails ? ", its save failing" : ""));
      TearDown();
      SetUp();
      // A stand-in player: the editor's build id and an empty trust slot.
      const fs::path player = root_ / "editor/zub-player";
      fs::create_directories(player.parent_path());
      std::ofstream(player, std::ios::binary)
          << "\x7f" "ELF stand-in " << build_id_marker() << " ZUB-TRUST-SLOT:1" << std::string(112, '\0');
      ::chmod(player.c_str(), 0755);
      const fs::path file = edit(kind.name);
      const std::string before = file_text(file);
      if (fails) read_only(file);
      ExportWindowState& window = export_window_state();
      window = ExportWindowState{};
      window.hooks.editor_folder = root_ / "editor";
      window.hooks.hooks = [] { return std::vector<HookEntry>{HookEntry{.id = "linux", .name = "Linux"}}; };
      window.hooks.find_player = [player](const HookEntry&, const fs::path&, const std::optional<fs::path>&) {
        return PlayerLookup{PlayerFound{player}};
      };
      window.custom_output_folder = root_ / "out";
      open_export_window(window, s());
      ed_->frame(3);
      ed_->click_mark("export_go");
      for (int i = 0; i < 600 && s().export_job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ed_->frame();
      }
      ed_->frame(2);
      if (fails) {
        EXPECT_FALSE(s().last_export);
        EXPECT_TRUE(ed_->status().starts_with(fmt::format(
            "Not exported: Couldn't save {}: ", fs::relative(file, project_).generic_string())))
            << ed_->status();
        EXPECT_FALSE(fs::exists(root_ / "out")) << "an export shipped without the edit";
        EXPECT_EQ(file_text(file), before);
        writable(file);
      } else {
        ASSERT_TRUE(s().last_export);
        const auto* done = std::get_if<ExportSucceeded>(&*s().last_export);
        ASSERT_TRUE(done) << std::get<ExportFailed>(*s().last_export).message;
        if (kind.name != "diagram") EXPECT_TRUE(holds_marker(file)) << file_text(file);
        EXPECT_NE(file_text(file), before);
        const fs::path shipped = done->path / "game" / fs::relative(file, project_);
        EXPECT_EQ(file_text(shipped), file_text(file)) << shipped;
      }
      export_window_state() = ExportWindowState{};
      EXPECT_TRUE(close_requested(ed_->app()));
    }
  }
}

// Another project opened (Open project…, a recent one) or made (New project…) over each
// kind with an edit: the edit is saved into its own project, never the other; an edit
// that cannot be saved asks with the card, and going on without it writes nothing of it
// into the project opened.
TEST_F(DocumentPaths, AnotherProjectTakesNoEditOfThisOne) {
  enum class Via { open, recent, new_project };
  const struct {
    Via via;
    const char* name;
  } rows[] = {{Via::open, "Open project\xE2\x80\xA6"},
              {Via::recent, "a recent project"},
              {Via::new_project, "New project\xE2\x80\xA6"}};
  for (const auto& row : rows) {
    for (const OpenDocumentKind& kind : open_document_kinds()) {
      for (const bool fails : {false, true}) {
        SCOPED_TRACE(fmt::format("{} over the {}{}", row.name, kind.name, fails ? ", its save failing" : ""));
        TearDown();
        SetUp();
        const fs::path other = row.via == Via::new_project ? root_ / "made" : root_ / "other";
        if (row.via != Via::new_project) {
          fs::copy(project_, other, fs::copy_options::recursive);
          fs::remove_all(other / "diagrams");
        }
        const fs::path file = edit(kind.name);
        const fs::path rel = fs::relative(file, project_);
        const std::string before = file_text(file);
        const std::string theirs = file_text(other / rel);
        if (fails) read_only(file);
        switch (row.via) {
          case Via::open:
            ui().requests.push_back(EditorRequest{EditorRequest::Kind::open_project_dialog, {}, {}, false});
            ed_->frame(2);
            ASSERT_TRUE(ui().path_prompt);  // no native dialog here: the typed path answers
            ui().path_prompt->text = other.string();
            ui().requests.push_back(ui().path_prompt->request);
            ui().requests.back().path = other;
            ui().path_prompt.reset();
            break;
          case Via::recent:
            // What the Project menu's recent entry asks for.
            ui().requests.push_back(EditorRequest{EditorRequest::Kind::switch_project, other, {}, false});
            break;
          case Via::new_project: {
            // What the wizard's Create hands the editor; the wizard is a window of its own,
            // as the editor shows it, so the main window's card is not under it.
            ui().windows_suppressed = true;
            open_new_project_wizard(ui(), root_);
            NewProjectWizardSlot& slot = new_project_wizard_slot();
            slot.wizard = projects::new_wizard_state(root_);
            slot.request = projects::NewProjectRequest{.folder = other, .name = "Made"};
            ui().requests.push_back(EditorRequest{EditorRequest::Kind::create_project, {}, {}, false});
            break;
          }
        }
        ed_->frame(3);
        if (fails) {
          ASSERT_TRUE(ui().close_refused) << "switched over an edit that could not be saved";
          EXPECT_TRUE(ui().close_refused->front().starts_with(fmt::format("Couldn't save {}: ", rel.generic_string())))
              << ui().close_refused->front();
          EXPECT_EQ(s().project->resources.root, project_);
          EXPECT_TRUE(ed_->find("Some changes could not be saved"));
          EXPECT_EQ(file_text(file), before);
          ed_->click_mark("switch_without_saving");
          ed_->frame(2);
          writable(file);
        } else if (kind.name != "diagram") {
          EXPECT_TRUE(holds_marker(file)) << file_text(file);
        } else {
          EXPECT_NE(file_text(file), before);
        }
        ASSERT_TRUE(s().project);
        EXPECT_EQ(fs::weakly_canonical(s().project->resources.root), fs::weakly_canonical(other)) << ed_->status();
        EXPECT_FALSE(kind.differs(s(), &ui())) << "the old project's document is still open";
        EXPECT_TRUE(close_requested(ed_->app()));
        if (row.via != Via::new_project) EXPECT_EQ(file_text(other / rel), theirs) << "written into the other project";
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(other, ec))
          if (e.is_regular_file()) EXPECT_EQ(file_text(e.path()).find(marker), std::string::npos) << e.path();
        new_project_wizard_slot() = {};
      }
    }
  }
}

}  // namespace
}  // namespace zub::editor::testing
