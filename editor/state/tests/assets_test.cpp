// New scripts, prefabs and interface documents.

#include "editor_fixture.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/script/editor.hpp"

namespace zub::editor::testing {
namespace {

// The whole expected file for the class PlayerMove. It is compared character by character, so a
// change to script_template must be made here too.
constexpr std::string_view player_move_script =
    "# PlayerMove: attach this script to an entity in the inspector.\n"
    "TAKE Transform, Input, Time\n"
    "\n"
    "CREATE PlayerMove[\n"
    "    EDIT FLOAT Speed: 2.0\n"
    "\n"
    "    VOID CREATE Init()[\n"
    "        DISPLAY[\"PlayerMove ready\"]\n"
    "    ]\n"
    "\n"
    "    VOID CREATE Update(FLOAT dt)[\n"
    "        # Move with the arrow keys.\n"
    "        FLOAT X: Input.Axis(\"Left\", \"Right\")\n"
    "        FLOAT Y: Input.Axis(\"Down\", \"Up\")\n"
    "        Transform.Move(X * Speed * dt, Y * Speed * dt, 0)\n"
    "    ]\n"
    "]\n";

// One typed name yields two: trimmed, without its extension, lower-cased and joined by an
// underscore for the path, and PlayerMove for the class.
TEST_F(EditorTest, CreateScriptWritesTheTemplate) {
  fs::path p = open("basic");
  auto path = s().create_script(" Player Move.x ");
  ASSERT_EQ(path, "scripts/player_move.x");
  EXPECT_EQ(read_file(p / "scripts/player_move.x"), player_move_script);
  EXPECT_EQ(s().status->text, "Created scripts/player_move.x");
  ASSERT_TRUE(s().active_script_tab);
  const ScriptTab& tab = s().script_tabs[*s().active_script_tab];
  EXPECT_EQ(tab.path, "scripts/player_move.x");
  // The streamed message is evaluated only when the check fails, so the error is not dereferenced
  // while it is empty.
  EXPECT_FALSE(tab.error) << *tab.error;  // the template parses
  EXPECT_NE(std::find(s().project_files.begin(), s().project_files.end(), "scripts/player_move.x"),
            s().project_files.end());
}

// The path keeps folders and hyphens, while the class comes from the last part without its hyphen:
// "Boss-AI" becomes BossAi. A leading digit gets the prefix Script, and a repeated extension is
// removed in full.
TEST_F(EditorTest, CreateScriptNamesAndClasses) {
  struct Case {
    const char* name;
    const char* path;
    const char* class_line;
  } cases[] = {
      {"enemies/Boss-AI", "scripts/enemies/boss-ai.x", "CREATE BossAi["},
      {"2d", "scripts/2d.x", "CREATE Script2d["},
      {"thing.x.x", "scripts/thing.x", "CREATE Thing["},
  };
  fs::path p = open("basic");
  for (const auto& c : cases) {
    ASSERT_EQ(s().create_script(c.name), c.path) << c.name;
    EXPECT_NE(read_file(p / c.path).find(c.class_line), std::string::npos) << c.name;
  }
  // An existing file is opened and kept as it is.
  write_file(p / "scripts/keep.x", "# mine\n");
  // The call succeeds and reports the file as created although it was there before; the next check
  // proves that its content survived.
  EXPECT_EQ(s().create_script("keep"), "scripts/keep.x");
  EXPECT_EQ(read_file(p / "scripts/keep.x"), "# mine\n");
  EXPECT_EQ(s().status->text, "Created scripts/keep.x");
}

// Refusals return nothing and explain themselves in the status line. The missing project is tested
// before open, since the fixture has none until then.
TEST_F(EditorTest, CreateScriptRefusals) {
  EXPECT_FALSE(s().create_script("x"));
  EXPECT_EQ(s().status->text, "Open or create a project first (Project menu)");
  open("basic");
  // None of these leaves a usable character once the extension, the punctuation and the empty last
  // path part are gone.
  for (const char* name : {"", "  ", "?!", "__/", ".x"}) {
    EXPECT_FALSE(s().create_script(name)) << name;
    EXPECT_EQ(s().status->text, "Type a script name first");
  }
}

// Unlike create_script, this returns its error to the caller, and a second document of the same
// name is an error instead of being opened.
TEST_F(EditorTest, CreateInterfaceOnce) {
  fs::path p = open("basic");
  auto path = s().create_interface("Pause Menu.xui");
  ASSERT_TRUE(path) << path.error().chain();
  EXPECT_EQ(*path, "interfaces/pause_menu.xui");
  std::string text = read_file(p / *path);
  // The exact size together with the start and end checks pins the built-in document, so an edit
  // to it has to update 392.
  EXPECT_EQ(text.size(), 392u);
  EXPECT_TRUE(text.starts_with("<interface width=\"1280\" height=\"720\">\n  <panel id=\"menu\""));
  EXPECT_TRUE(text.ends_with("  </panel>\n</interface>\n"));
  // The script its button names comes with it, and reads as a script; one the project
  // has already stays as it is.
  const std::string script = read_file(p / "scripts/Resume.x");
  EXPECT_NE(script.find("OnPress"), std::string::npos);
  EXPECT_EQ(script::check_script_source("scripts/Resume.x", script), std::nullopt);
  // The marker text would be lost if the second interface wrote its button script again.
  write_file(p / "scripts/Resume.x", "kept");
  ASSERT_TRUE(s().create_interface("Options"));
  EXPECT_EQ(read_file(p / "scripts/Resume.x"), "kept");
  // "Pause Menu" and the earlier "Pause Menu.xui" lead to the same path, so this is a clash even
  // though the typed names differ.
  EXPECT_EQ(s().create_interface("Pause Menu").error().chain(), "interfaces/pause_menu.xui already exists");
  EXPECT_EQ(s().create_interface(".xui").error().chain(), "Give the interface a name");
  // Closing the project comes last, because the checks above need it open.
  s().project.reset();
  EXPECT_EQ(s().create_interface("a").error().chain(), "open or create a project first");
}

TEST_F(EditorTest, CreatePrefabCapturesTheSubtree) {
  fs::path p = open("basic");
  Entity player = *scene::find_entity_by_name(w(), "Player");
  // The name holds a character that the file name replaces: "Barrel #1" is saved as "Barrel _1",
  // with case and space kept, where scripts are lower-cased.
  w().get_mut<scene::Name>(player)->value = "Barrel #1";
  // An older file is put in the way to show that saving a prefab overwrites it, in contrast to
  // scripts and interfaces.
  write_file(p / "fabs/Barrel _1.zfab", "old");
  auto path = s().create_prefab(player);
  ASSERT_TRUE(path) << path.error().chain();
  EXPECT_EQ(*path, "fabs/Barrel _1.zfab");
  auto doc = gamesys::read_scene_file(read_file(p / *path));
  ASSERT_TRUE(doc);
  // The player and its child Hat, with the root first and without a parent.
  ASSERT_EQ(doc->entities.size(), 2u);
  EXPECT_FALSE(doc->entities[0].parent);
  EXPECT_EQ(doc->entities[1].name, "Hat");
  EXPECT_EQ(s().status->text,
            "Saved fabs/Barrel _1.zfab: place it from Assets → Fabs, or spawn it with INVOKE(\"Barrel _1\")");

  // Under a parent the prefab's root still has none.
  ASSERT_TRUE(s().create_prefab(*scene::find_entity_by_name(w(), "Hat")));
  EXPECT_FALSE(gamesys::read_scene_file(read_file(p / "fabs/Hat.zfab"))->entities[0].parent);

  // A name of blanks counts as no name.
  w().get_mut<scene::Name>(player)->value = "  ";
  EXPECT_EQ(s().create_prefab(player).error().chain(), "Give the object a name first");
  s().project.reset();
  EXPECT_EQ(s().create_prefab(player).error().chain(), "Open a project first");
}

}  // namespace
}  // namespace zub::editor::testing

namespace zub::editor::testing {
namespace {

// Opening the same path twice must give one tab, and saving must check the text again, so the
// tab's error follows the last saved text.
TEST_F(EditorTest, ScriptTabsOpenOnceAndSaveWithTheirCheck) {
  fs::path p = open("basic");
  s().open_script("scripts/notes.x");
  s().open_script("scripts/notes.x");
  ASSERT_EQ(s().script_tabs.size(), 1u);
  s().open_script("scripts/missing.x");
  // The count stays at one from the earlier tab; the failure shows up as an error line in the
  // console instead.
  EXPECT_EQ(s().script_tabs.size(), 1u);  // a read failure opens no tab
  EXPECT_EQ(s().log_console().lines.back().level, core::console_level::error);

  ScriptTab& tab = s().script_tabs[0];
  // Deliberately broken source: the save has to keep the user's text and report the error next to
  // it.
  tab.text = "CREATE [[[";
  s().save_script_tab(0);
  EXPECT_EQ(read_file(p / "scripts/notes.x"), "CREATE [[[");  // written even with errors
  ASSERT_TRUE(tab.error);
  EXPECT_EQ(s().status->text, "Saved with errors: " + *tab.error);
  tab.text = "# fixed\n";
  s().save_script_tab(0);
  // Saving text that parses has to clear the error left by the save before.
  EXPECT_FALSE(tab.error);
  EXPECT_EQ(tab.saved_text, "# fixed\n");
  EXPECT_EQ(s().status->text, "Saved scripts/notes.x");
  s().save_script_tab(5);  // no such tab: nothing
}

// Covers two separate failures: a script that does not parse when opened, which still gets its
// tab, and a save that cannot reach the disk.
TEST_F(EditorTest, ScriptTabErrorsAndFailedWrites) {
  fs::path p = open("basic");
  write_file(p / "scripts/broken.x", "CREATE [[[");
  s().open_script("scripts/broken.x");
  ASSERT_EQ(s().script_tabs.size(), 1u);
  ASSERT_TRUE(s().script_tabs[0].error);
  EXPECT_NE(s().script_tabs[0].error->find("scripts/broken.x"), std::string::npos) << *s().script_tabs[0].error;

  // The file's place is taken by a folder, so the write cannot land.
  fs::remove(p / "scripts/broken.x");
  // The inner folder makes the directory non-empty, so a file cannot simply be renamed over it.
  fs::create_directories(p / "scripts/broken.x/inner");
  ScriptTab& tab = s().script_tabs[0];
  tab.text = "# new\n";
  s().save_script_tab(0);
  // saved_text must hold what was last read or written, not the new text, or the tab would look
  // saved when the write had failed.
  EXPECT_EQ(tab.saved_text, "CREATE [[[");  // still shown as changed
  EXPECT_EQ(s().log_console().lines.back().level, core::console_level::error);
}

// File names come from the entity's name: "Player 1" gives player_1, a name without usable
// characters falls back to logic, and an entity without a name gives entity.
TEST_F(EditorTest, CreateDiagramAssetNamesAndStarterGraph) {
  fs::path p = open("basic");
  Entity player = scene::spawn_with_transform(w(), "Player 1", {});
  Entity stars = scene::spawn_with_transform(w(), "***", {});
  Entity bare = w().spawn();
  EXPECT_EQ(s().create_diagram_asset(player), "diagrams/player_1.zdiagram");
  // A second call for the same entity makes a new file with the suffix _2 and leaves the first in
  // place.
  EXPECT_EQ(s().create_diagram_asset(player), "diagrams/player_1_2.zdiagram");
  // The component points to the newest diagram, not to the first one.
  EXPECT_EQ(w().get<gamesys::bridge::Diagram>(player)->graph, "diagrams/player_1_2.zdiagram");
  EXPECT_EQ(s().create_diagram_asset(stars), "diagrams/logic.zdiagram");
  EXPECT_EQ(s().create_diagram_asset(bare), "diagrams/entity.zdiagram");
  EXPECT_NE(std::find(s().project_files.begin(), s().project_files.end(), "diagrams/entity.zdiagram"),
            s().project_files.end());

  // Reads back the first file, which the second call must not have touched.
  auto graph = diagram::graph_from_json(read_file(p / "diagrams/player_1.zdiagram"));
  ASSERT_TRUE(graph) << graph.error().chain();
  EXPECT_EQ(graph->version, 0u);
  EXPECT_EQ(graph->next_id, 1u);
  EXPECT_TRUE(graph->links.empty());
  EXPECT_TRUE(graph->variables.empty());
  ASSERT_EQ(graph->nodes.size(), 1u);
  EXPECT_EQ(graph->nodes[0].id, 1u);
  // The starter graph is a single OnStart node aimed at the object that carries the diagram, with
  // no inputs filled in.
  EXPECT_TRUE(std::holds_alternative<diagram::kind::OnStart>(graph->nodes[0].kind));
  EXPECT_TRUE(std::holds_alternative<diagram::SelfObject>(graph->nodes[0].target));
  EXPECT_TRUE(graph->nodes[0].inputs.empty());
}

}  // namespace
}  // namespace zub::editor::testing
