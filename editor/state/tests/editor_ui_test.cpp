// Views, the main view's display, and the interface document's history and save.

#include <pthread.h>

#include <thread>

#include "editor_fixture.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// The three toggles close everything but the main view, so the fourth must be refused with a
// status message.
TEST_F(EditorTest, LastOpenViewStaysOpen) {
  EditorUi ui = new_editor_ui({}, {});
  for (View v : {View::objects, View::assets, View::inspector}) toggle_view(ui, s(), v);
  // A rectangle that is not empty shows the difference: a refused toggle leaves it alone, while
  // really closing the view empties it.
  ui.main_view_rect = {0, 0, 10, 10};
  toggle_view(ui, s(), View::game_view);
  EXPECT_TRUE(ui.main_view_open);
  EXPECT_EQ(s().status->text, "Keep at least one view open.");
  EXPECT_FALSE(ui.main_view_rect.empty());

  // With the dock closed its flags do not count; turning a dock view on opens the dock.
  ui = new_editor_ui({}, {});
  // The Objects and Assets flags are still set here, but with the dock closed neither view is
  // visible. Once the inspector is off, the main view is again the last one and must stay.
  ui.left_dock_open = false;
  toggle_view(ui, s(), View::inspector);
  s().set_status("");
  toggle_view(ui, s(), View::game_view);
  EXPECT_TRUE(ui.main_view_open);
  // Since the dock is closed, this toggle opens Objects rather than clearing its flag. That gives
  // a second open view, so the main view can then be closed.
  toggle_view(ui, s(), View::objects);
  EXPECT_TRUE(ui.left_dock_open);
  EXPECT_FALSE(ui.left_dock_on_assets);
  toggle_view(ui, s(), View::game_view);
  EXPECT_FALSE(ui.main_view_open);
  EXPECT_TRUE(ui.main_view_rect.empty());
}

TEST_F(EditorTest, DisabledAssistantDoesNothingAndDoesNotCount) {
  fs::path p = copy_project("basic");
  // The setting has to be in the project file before open_project reads it, hence copy_project
  // here instead of the fixture's open.
  write_file(p / "zub.project", "[project]\ntitle = \"B\"\nmain_scene = \"scenes/main.zscene\"\n[quib]\nenabled = false\n");
  ASSERT_TRUE(s().open_project(p));
  EditorUi ui = new_editor_ui({}, {});
  toggle_view(ui, s(), View::quib);
  EXPECT_FALSE(s().assistant_open);
  // Sets the flag directly, past the toggle that refuses it. The count stays at 4: objects,
  // assets, inspector and the main view.
  s().assistant_open = true;
  EXPECT_EQ(open_view_count(ui, s()), 4u);
}

TEST_F(EditorTest, MainViewShowsDiagramsAndPreviews) {
  open("basic");
  EditorUi ui = new_editor_ui({}, {});
  open_in_main_view(ui, s(), "graphs/door.zdiagram");
  EXPECT_EQ(ui.diagram_in_main, false);
  EXPECT_TRUE(s().diagram_open);
  open_in_main_view(ui, s(), "sprites/hero.png");
  EXPECT_FALSE(s().diagram_open);
  EXPECT_FALSE(ui.diagram_in_main);
  ASSERT_TRUE(ui.open_tab);
  EXPECT_EQ(ui.open_tab->path, "sprites/hero.png");
  open_in_main_view(ui, s(), "graphs/Door.ZDIAGRAM");  // the extension is compared exactly
  EXPECT_FALSE(ui.diagram_in_main);
  EXPECT_TRUE(ui.open_tab);
  // Going back to the scene drops the tab and the preview mode but keeps the path last previewed.
  show_scene_in_main_view(ui, s());
  EXPECT_FALSE(ui.preview_mode || ui.open_tab);
  EXPECT_EQ(ui.preview_path, "graphs/Door.ZDIAGRAM");
}

// Polls the tab as the frames would, for at most a few seconds.
void wait_for(PreviewTab& tab) {
  // Polling is what brings the finished content into the tab, and it returns true while there is
  // more to wait for. 500 rounds of 10 ms make about 5 seconds; after that the function returns
  // quietly and the caller's check on the content fails.
  for (int i = 0; i < 500 && poll_asset_preview(tab); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(EditorTest, OpeningADiagramLoadsIt) {
  fs::path p = open("basic");
  diagram::Graph graph;
  graph.nodes.push_back(diagram::Node{});
  graph.nodes[0].id = 3;
  graph.next_id = 3;
  write_file(p / "graphs/door.zdiagram", *diagram::graph_to_json(graph));
  // The entity selected at the moment of opening becomes the owner recorded with the diagram.
  Entity picked = scene::spawn_with_transform(w(), "Door", {});
  s().selected = picked;
  EditorUi ui = new_editor_ui({}, {});
  // Leftovers of an earlier diagram: selection and undo steps refer to another graph, so loading
  // must clear both.
  ui.diagram_view.selection = {9};
  ui.diagram_view.undo.emplace_back();
  open_in_main_view(ui, s(), "graphs/door.zdiagram");
  EXPECT_EQ(ui.diagram_view.graph, graph);
  EXPECT_EQ(ui.diagram_view.path, "graphs/door.zdiagram");
  EXPECT_EQ(ui.diagram_view.file_owner, picked);
  EXPECT_TRUE(ui.diagram_view.selection.empty());
  EXPECT_TRUE(ui.diagram_view.undo.empty());
  EXPECT_FALSE(ui.diagram_view.load_error);

  // A broken file is reported; the Diagram editor shows an empty graph, marked unsaveable.
  write_file(p / "graphs/broken.zdiagram", "{");
  open_in_main_view(ui, s(), "graphs/broken.zdiagram");
  EXPECT_TRUE(ui.diagram_in_main);
  EXPECT_TRUE(s().diagram_open);
  // The door graph loaded before must be gone, or it would be shown under the broken file's path.
  EXPECT_EQ(ui.diagram_view.graph, diagram::Graph{});
  EXPECT_EQ(ui.diagram_view.path, "graphs/broken.zdiagram");
  ASSERT_TRUE(ui.diagram_view.load_error);
  EXPECT_TRUE(s().status->text.starts_with("opening graphs/broken.zdiagram: ")) << s().status->text;
}

TEST_F(EditorTest, PreviewTabsBuildOnTheirOwnThread) {
  fs::path p = open("basic");
  fs::copy_file(fs::path(ZUB_TEST_DATA) / "red/hero.png", p / "sprites/red.png");
  EditorUi ui = new_editor_ui({}, {});
  struct Case {
    const char* path;
    // Depends on the order of the alternatives in PreviewContent: adding or moving one there
    // shifts these numbers. A file that cannot be decoded and one that does not exist both end at
    // 7, the error.
    std::size_t kind;  // the content's variant index once loaded
  } cases[] = {
      {"sprites/red.png", 1},
      {"sprites/hero.png", 7},  // not really a picture: an error
      {"scripts/notes.x", 5},
      {"sprites/gone.png", 7},
  };
  for (const auto& c : cases) {
    open_in_main_view(ui, s(), c.path);
    ASSERT_TRUE(ui.open_tab);
    // Checked before the first poll, so the content must still be loading however quickly the
    // builder finishes.
    EXPECT_TRUE(std::holds_alternative<preview::LoadingContent>(ui.open_tab->content));
    wait_for(*ui.open_tab);
    EXPECT_EQ(ui.open_tab->path, c.path);
    EXPECT_EQ(ui.open_tab->content.index(), c.kind) << c.path;
  }

  // The builder runs away from the UI thread, under the thread's name.
  std::thread::id ui_thread = std::this_thread::get_id();
  // The hook runs on the builder's thread, so it captures the UI thread's id by value. It reports
  // through its result: the thread name as text, or a failure, which would leave no TextContent
  // for the check below.
  s().hooks.build_asset_preview = [ui_thread](const resource::Resources&, std::string_view,
                                              const preview::Abandoned&) -> Result<PreviewContent> {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::this_thread::get_id() == ui_thread) return fail("ran on the UI thread");
    return PreviewContent(preview::TextContent{std::string(name)});
  };
  open_in_main_view(ui, s(), "scripts/notes.x");
  wait_for(*ui.open_tab);
  auto* text = std::get_if<preview::TextContent>(&ui.open_tab->content);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "zub-asset-previ");  // Linux keeps 15 bytes of a name

  // A builder that dies sends nothing: the tab says so.
  s().hooks.build_asset_preview = [](const resource::Resources&, std::string_view,
                                     const preview::Abandoned&) -> Result<PreviewContent> {
    // An exception leaving a thread's function would end the whole process, so it has to be caught
    // on the builder's side. The user sees a fixed message, not "boom".
    throw std::runtime_error("boom");
  };
  open_in_main_view(ui, s(), "sprites/hero.png");
  wait_for(*ui.open_tab);
  auto* error = std::get_if<preview::ErrorContent>(&ui.open_tab->content);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "The preview could not be loaded.");

  // Leaving the tab forgets the sound it was previewing.
  s().previewed_sound = "sounds/jump.wav";
  show_scene_in_main_view(ui, s());
  EXPECT_FALSE(s().previewed_sound);
}

TEST(EditorUi, RenamePromptStartsWithTheStem) {
  struct Case {
    const char* path;
    // Only the last extension is cut, and a leading dot does not start one. The byte 0xff is not
    // valid UTF-8, so the name offered for editing has U+FFFD in its place, while the path keeps
    // the raw byte and still names the file.
    const char* name;
  } cases[] = {{"sprites/hero.walk.png", "hero.walk"}, {"sprites/.hidden", ".hidden"}, {"scripts/readme", "readme"},
               {"a/..", ".."}, {"sprites/h\xffro.png", "h\xef\xbf\xbdro"}};
  EditorUi ui;
  for (const auto& c : cases) {
    begin_asset_rename(ui, c.path);
    EXPECT_EQ(ui.rename_request->name, c.name) << c.path;
    EXPECT_EQ(ui.rename_request->path, c.path);
  }
}

// Element paths count children from 0: root.0 is the panel and root.0.1 the label "b".
constexpr std::string_view menu = "<interface>\n  <panel>\n    <label text=\"a\" />\n    <label text=\"b\" />\n  </panel>\n</interface>\n";

TEST_F(EditorTest, InterfaceHistoryKeeps64) {
  fs::path p = open("basic");
  write_file(p / "interfaces/menu.xui", menu);
  auto doc = load_interface_document(s(), "interfaces/menu.xui");
  ASSERT_TRUE(doc) << doc.error().chain();
  ASSERT_TRUE(doc->tree);
  for (int i = 1; i <= 70; ++i) {
    std::string old = doc->text;
    doc->text = fmt::format("<interface id=\"v{}\" />", i);
    // The new text must be in place first, because the old one is compared with it and an equal
    // text is not recorded.
    push_interface_undo(*doc, old);
    push_interface_undo(*doc, doc->text);  // no change: nothing recorded
  }
  // The 70 edits push the menu text and then v1 to v69. The limit of 64 drops the six oldest, the
  // menu and v1 to v5, which leaves v6 in front.
  ASSERT_EQ(doc->undo.size(), 64u);
  EXPECT_EQ(doc->undo.front(), "<interface id=\"v6\" />");
  interface_undo(*doc);
  EXPECT_EQ(doc->text, "<interface id=\"v69\" />");
  // Undo must rebuild the tree along with the text, or the two would describe different versions.
  EXPECT_EQ(doc->tree->attributes[0].second, "v69");
  interface_redo(*doc);
  EXPECT_EQ(doc->text, "<interface id=\"v70\" />");
  interface_undo(*doc);
  // A new edit after an undo discards the redo steps, since v70 no longer follows from the current
  // text.
  push_interface_undo(*doc, "<interface />");
  EXPECT_TRUE(doc->redo.empty());
}

TEST_F(EditorTest, InterfaceDeleteAndSave) {
  fs::path p = open("basic");
  write_file(p / "interfaces/menu.xui", menu);
  auto doc = *load_interface_document(s(), "interfaces/menu.xui");
  // None of these names an element that can be deleted: the root itself, an index that is not a
  // number, an empty index, one past the panel's two children, and a path that does not begin at
  // root.
  for (const char* path : {"root", "root.0.x", "root.0.", "root.0.9", "0.1"}) {
    doc.selected_path = path;
    delete_selected_element(doc);
    EXPECT_EQ(doc.text, menu) << path;
  }
  doc.selected_path = "root.0.1";
  delete_selected_element(doc);
  EXPECT_EQ(doc.tree->children[0].children.size(), 1u);
  // A single step also shows that the five failed deletions above recorded nothing.
  EXPECT_EQ(doc.undo.size(), 1u);
  EXPECT_EQ(doc.text.find("text=\"b\""), std::string::npos);

  ASSERT_TRUE(save_interface_document(doc, s()));
  EXPECT_EQ(read_file(p / "interfaces/menu.xui"), doc.text);
  EXPECT_EQ(s().status->text, "Saved interfaces/menu.xui");

  // Someone else rewrote the file: refused, nothing written.
  write_file(p / "interfaces/menu.xui", "<interface />\n");
  doc.text += " ";
  auto refused = save_interface_document(doc, s());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().chain().find("changed on disk since Zub read it"), std::string::npos) << refused.error().chain();
  EXPECT_TRUE(doc.changed_on_disk);
  EXPECT_EQ(read_file(p / "interfaces/menu.xui"), "<interface />\n");
  // Unless they wrote exactly the current text.
  write_file(p / "interfaces/menu.xui", doc.text);
  // The save compares contents, so the earlier refusal does not block it once disk and document
  // agree.
  EXPECT_TRUE(save_interface_document(doc, s()));

  write_file(p / "interfaces/broken.xui", "<interface><panel></interface>");
  // Loading text that does not parse still succeeds, with an error and no tree. The file has not
  // changed since it was read, so the refused save comes from the parse error.
  auto broken = load_interface_document(s(), "interfaces/broken.xui");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->parse_error);
  EXPECT_FALSE(broken->tree);
  EXPECT_FALSE(save_interface_document(*broken, s()));
}

}  // namespace
}  // namespace zub::editor::testing
