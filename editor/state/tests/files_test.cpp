// Renaming project files with their references, and deleting them.

#include <functional>
#include <limits>

#include <fmt/format.h>

#include "editor_fixture.hpp"
#include "outside_links.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/json/reader.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// The typed name is trimmed and takes the place of the old stem, and the old extension is added
// whatever was typed. So " Level 2.zscene " becomes "Level 2.zscene.zscene", while `data/README`
// has no extension to add and becomes `data/notes`. The folder stays the same.
TEST_F(EditorTest, RenameBuildsTheNewPath) {
  struct Case {
    const char* old_path;
    const char* name;
    const char* new_path;
  } cases[] = {
      {"scenes/level1.zscene", "Level 2", "scenes/Level 2.zscene"},
      {"scenes/level1.zscene", " Level 2.zscene ", "scenes/Level 2.zscene.zscene"},
      {"scenes/level1.zscene", "Boss #1", "scenes/Boss #1.zscene"},
      {"top.png", "second", "second.png"},
      {"data/README", "notes", "data/notes"},
  };
  fs::path p = open("basic");
  for (const auto& c : cases) {
    write_file(p / c.old_path, "{\"version\": 1, \"entities\": []}");
    auto renamed = s().rename_file(c.old_path, c.name);
    ASSERT_TRUE(renamed) << c.name << ": " << renamed.error().chain();
    EXPECT_EQ(renamed->first, c.new_path);
    // `second` counts the references rewritten, and nothing in this project refers to these files.
    EXPECT_EQ(renamed->second, 0u);
    EXPECT_TRUE(fs::exists(p / c.new_path));
    EXPECT_FALSE(fs::exists(p / c.old_path));
    fs::remove(p / c.new_path);
  }
}

TEST_F(EditorTest, RenameRefusals) {
  fs::path p = open("basic");
  // This file occupies the name that the "other" row asks for.
  write_file(p / "sprites/other.png", "o");
  // A name of spaces alone counts as empty, and a colon, a leading dot and a control character
  // share one message. The folder `sprites` is answered like a missing file, because only files
  // can be renamed here. The project file is recognised under the spelling `./zub.project` too.
  struct Case {
    const char* old_path;
    const char* name;
    const char* message;
  } cases[] = {
      {"sprites/hero.png", "   ", "Give it a name"},
      {"sprites/hero.png", "a:b", "Names can't contain / \\ : * ? \" < > | or start with a dot"},
      {"sprites/hero.png", ".hidden", "Names can't contain / \\ : * ? \" < > | or start with a dot"},
      {"sprites/hero.png", "bell\x07", "Names can't contain / \\ : * ? \" < > | or start with a dot"},
      {"sprites/gone.png", "x", "sprites/gone.png no longer exists"},
      {"sprites", "x", "sprites no longer exists"},
      {"sprites/hero.png", "other", "There's already a file called other.png"},
      {"zub.project", "moved", "The project file cannot be renamed"},
      {"./zub.project", "moved", "The project file cannot be renamed"},
  };
  // The rows share one project, so they rely on each refusal leaving `sprites/hero.png` in place
  // for the next.
  for (const auto& c : cases) {
    auto renamed = s().rename_file(c.old_path, c.name);
    ASSERT_FALSE(renamed) << c.name;
    EXPECT_EQ(renamed.error().chain(), c.message);
  }
  // Paths that would leave the project are refused before anything is looked at.
  write_file(dir_ / "outside.png", "o");
  // `outside.png` really exists, so a missing file can't be the cause of the two refusals.
  EXPECT_FALSE(s().rename_file("../outside.png", "inside"));
  EXPECT_TRUE(fs::exists(dir_ / "outside.png"));
  EXPECT_FALSE(s().delete_file("../outside.png"));
  EXPECT_TRUE(fs::exists(dir_ / "outside.png"));

  // The file and the new name are both acceptable here, which leaves the running game as the only
  // ground for refusing.
  start_play(s(), ui_);
  EXPECT_EQ(s().rename_file("sprites/hero.png", "x").error().chain(), "Stop the game before renaming files");
  EXPECT_EQ(s().delete_file("sprites/hero.png").error().chain(), "Stop the game before deleting files");
  s().stop_play();
  // Closing the project comes last, since the checks above need it open.
  s().project.reset();
  EXPECT_EQ(s().rename_file("sprites/hero.png", "x").error().chain(), "no project open");
}

// A caller may hand over a view of a path the state itself holds (the scene's path, a
// script tab's), which the call replaces on the way: each call works on its own copy.
TEST_F(EditorTest, CallsGivenAPathTheStateHoldsWorkOnTheirOwnCopy) {
  // `call` receives the state and the interface as arguments instead of capturing them, because
  // each row runs on a newly built fixture.
  struct Row {
    const char* what;
    std::function<bool(EditorState&, EditorUi&)> call;  // true when the call reports success
    const char* scene_after;
    const char* tab_after;                    // the script tab's path after, "" for none
  };
  // The lambdas pass the state's own strings, `*s.scene_path` or a tab's `path`, straight into the
  // call. If a call kept using that reference after replacing the string, it would go on with the
  // new path or with freed memory. The `bool` casts bring the different result types down to one.
  const Row rows[] = {
      {"reading the open scene again",
       [](EditorState& s, EditorUi& ui) { return bool(change_open_scene(s, ui, *s.scene_path, SceneChange::reload)); },
       "scenes/main.zscene", "scripts/notes.x"},
      {"a new scene at the open scene's path",
       [](EditorState& s, EditorUi& ui) {
         return bool(change_open_scene(s, ui, *s.scene_path, SceneChange::make_new));
       },
       "scenes/main.zscene", "scripts/notes.x"},
      {"renaming the open scene", [](EditorState& s, EditorUi&) { return bool(s.rename_file(*s.scene_path, "Other")); },
       "scenes/Other.zscene", "scripts/notes.x"},
      {"renaming a script by its tab's path",
       [](EditorState& s, EditorUi&) { return bool(s.rename_file(s.script_tabs.at(0).path, "renamed")); },
       "scenes/main.zscene", "scripts/renamed.x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // gtest runs `SetUp` and `TearDown` once around the whole test, so they are called by hand to
    // undo the previous row's rename. `s()` and `p` must be fetched after this point.
    TearDown();
    SetUp();
    const fs::path p = open("basic");
    ASSERT_TRUE(s().open_script("scripts/notes.x"));
    ASSERT_TRUE(r.call(s(), ui_));
    ASSERT_TRUE(s().scene_path);
    EXPECT_EQ(*s().scene_path, r.scene_after);
    ASSERT_EQ(s().script_tabs.size(), 1u);
    EXPECT_EQ(s().script_tabs[0].path, r.tab_after);
    EXPECT_TRUE(fs::exists(p / r.tab_after));
  }
}

TEST_F(EditorTest, CaseOnlyRenameNeverReplacesAnotherFile) {
  fs::path p = open("basic");
  write_file(p / "sprites/Big.png", "big");
  // Where the file system ignores case, `big.png` already seems to exist, being the same file. A
  // plain check for a taken name would refuse this rename, so the two must be told apart by more
  // than existence.
  auto renamed = s().rename_file("sprites/Big.png", "big");
  ASSERT_TRUE(renamed) << renamed.error().chain();
  EXPECT_EQ(renamed->first, "sprites/big.png");

  // On a case-sensitive file system a distinct file of the other spelling stays.
  write_file(p / "sprites/Hero.png", "upper");
  auto refused = s().rename_file("sprites/Hero.png", "hero");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "There's already a file called hero.png");
  // Both files are read back, since a wrong rename would leave one name missing or holding the
  // other's text.
  EXPECT_EQ(read_file(p / "sprites/hero.png"), "not really a picture\n");
  EXPECT_EQ(read_file(p / "sprites/Hero.png"), "upper");
}

TEST_F(EditorTest, RenameRewritesClosedScenesDiagramsAndScripts) {
  fs::path p = open("refs");
  std::string other_script = read_file(p / "scripts/player.x");
  // The tab is opened without any typing, so both its `text` and its `saved_text` have to follow
  // the file when the rename rewrites it.
  s().open_script("scripts/player.x");
  auto renamed = s().rename_file("sounds/jump.wav", "hop");
  ASSERT_TRUE(renamed) << renamed.error().chain();
  EXPECT_EQ(renamed->first, "sounds/hop.wav");
  EXPECT_EQ(renamed->second, 4u);

  auto level = gamesys::read_scene_file(read_file(p / "scenes/level.zscene"));
  ASSERT_TRUE(level);
  EXPECT_EQ(level->entities[0].audio->clip, "sounds/hop.wav");
  std::string diagram = read_file(p / "diagrams/logic.zdiagram");
  // The search includes the quotes, so the new path must be a whole string value and not part of a
  // longer one.
  EXPECT_NE(diagram.find("\"sounds/hop.wav\""), std::string::npos);
  EXPECT_TRUE(diagram.ends_with("}\n"));
  EXPECT_TRUE(json::parse(diagram));
  std::string script = read_file(p / "scripts/player.x");
  // Both `PLAY` arguments change, while the `#` line keeps the old path both bare and in single
  // quotes. A blind replacement of the path throughout the text would fail here.
  EXPECT_EQ(script,
            "PLAY[\"sounds/hop.wav\"]\nPLAY[\"sounds/hop.wav\"]\n# sounds/jump.wav and 'sounds/jump.wav' stay\n");
  EXPECT_EQ(s().script_tabs[0].text, script);
  EXPECT_EQ(s().script_tabs[0].saved_text, script);
  EXPECT_FALSE(s().scene_is_dirty());
}

// A rename reaches the typing of every open script, so saving it later keeps the new
// name; the file's rewrite is not taken for a change made by another program.
TEST_F(EditorTest, RenameRewritesTheTypingOfOpenScripts) {
  // The first row has a clean tab and the second has typing that repeats the file's reference. In
  // the third, the reference exists only in the typing and the file on disk has none, so looking
  // through the files alone would miss it.
  const struct {
    const char* on_disk;
    const char* typed;  // none: nothing typed
    const char* saved;  // the file after the rename and a save
  } cases[] = {
      {"PLAY[\"sounds/jump.wav\"]\n", nullptr, "PLAY[\"sounds/hop.wav\"]\n"},
      {"PLAY[\"sounds/jump.wav\"]\n", "# typed\nPLAY[\"sounds/jump.wav\"]\n", "# typed\nPLAY[\"sounds/hop.wav\"]\n"},
      {"# nothing yet\n", "# nothing yet\nPLAY[\"sounds/jump.wav\"]\n", "# nothing yet\nPLAY[\"sounds/hop.wav\"]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : c.on_disk);
    fs::path p = open("refs");
    write_file(p / "scripts/typed.x", c.on_disk);
    ASSERT_TRUE(s().open_script("scripts/typed.x"));
    ScriptTab* tab = &s().script_tabs[*s().script_tab_of("scripts/typed.x")];
    // Assigning `text` alone acts as typing: `saved_text` stays as it was loaded, which makes the
    // tab dirty.
    if (c.typed) tab->text = c.typed;
    auto renamed = s().rename_file("sounds/jump.wav", "hop");
    ASSERT_TRUE(renamed) << renamed.error().chain();
    // The tab is looked up again because a pointer into `script_tabs` would dangle if the rename
    // had rebuilt the list.
    tab = &s().script_tabs[*s().script_tab_of("scripts/typed.x")];
    // The rename must not change whether a tab is dirty: a clean one stays clean and one with
    // typing still has something to save.
    EXPECT_EQ(tab->dirty(), c.typed != nullptr);
    EXPECT_TRUE(s().save_script_tab(*s().script_tab_of("scripts/typed.x"))) << s().status->text;
    EXPECT_EQ(read_file(p / "scripts/typed.x"), c.saved);
    // The rewritten files are removed before the next row opens `refs` again, so nothing renamed
    // here can carry over.
    fs::remove_all(p);
  }
}

TEST_F(EditorTest, RenameTheOpenSceneAndWhatItUses) {
  fs::path p = open("refs");
  // The selection is kept to show later that the rename edits the entity in place: the same
  // `Entity` value must still name Hero.
  s().selected = *scene::find_entity_by_name(w(), "Hero");
  // The open scene names the sprite; rewriting it keeps the scene clean and the history working.
  scene::spawn_with_transform(w(), "Extra", {});
  // Spawning "Extra" and then syncing records one undo step, whose snapshot also names
  // `sprites/hero.png`.
  s().sync_history(true);
  auto renamed = s().rename_file("sprites/hero.png", "knight");
  ASSERT_FALSE(renamed);  // the sprite file does not exist in this project
  write_file(p / "sprites/hero.png", "png");
  renamed = s().rename_file("sprites/hero.png", "knight");
  ASSERT_TRUE(renamed) << renamed.error().chain();
  // The world counts; the open scene's file is rewritten too but not counted again.
  EXPECT_EQ(renamed->second, 1u);
  EXPECT_NE(read_file(p / "scenes/main.zscene").find("sprites/knight.png"), std::string::npos);
  Entity hero = *scene::find_entity_by_name(w(), "Hero");
  EXPECT_EQ(w().get<gamesys::Sprite>(hero)->texture, "sprites/knight.png");
  EXPECT_EQ(s().selected, hero);
  // Snapshots in the history are rewritten as well; otherwise the undo below would bring the old
  // path back into the world.
  EXPECT_EQ(s().undo_stack[0].entity(0).sprite->texture, "sprites/knight.png");
  s().undo();
  // After the undo, the world matches the saved copy again. That holds only if the snapshot and
  // the saved copy were both given the new path.
  EXPECT_FALSE(s().scene_is_dirty());

  auto main = s().rename_file("scenes/main.zscene", "start");
  ASSERT_TRUE(main) << main.error().chain();
  // The open scene is itself the renamed file here, so `scene_path` has to follow. The single
  // counted reference goes with the `main_scene` entry checked below.
  EXPECT_EQ(main->second, 1u);
  EXPECT_EQ(s().scene_path, "scenes/start.zscene");
  EXPECT_NE(read_file(p / "zub.project").find("main_scene = \"scenes/start.zscene\""), std::string::npos);
  // Renaming a file to the name it already has succeeds with nothing rewritten, and is not refused
  // as a name already taken.
  EXPECT_EQ(s().rename_file("scenes/start.zscene", "start")->second, 0u);
}

TEST_F(EditorTest, AnOpenSceneWithAnInfiniteFloatKeepsItsReferencesAndSaysWhy) {
  fs::path p = open("refs");
  write_file(p / "sprites/hero.png", "png");
  Entity hero = *scene::find_entity_by_name(w(), "Hero");
  // The history is synced while the size is still finite, so the recorded copies can still be
  // written out.
  s().sync_history(true);
  // JSON has no way to write infinity, so the live world can't be turned into scene text from here
  // on. The value is set without another sync, which keeps it out of the history.
  w().get_mut<gamesys::Sprite>(hero)->size.x = std::numeric_limits<float>::infinity();
  // Clearing the console first means the warnings collected below come from the rename alone.
  s().log_console().clear();
  auto renamed = s().rename_file("sprites/hero.png", "knight");
  // The rename itself still goes through: a scene that can't be rewritten costs a warning, not the
  // whole operation.
  ASSERT_TRUE(renamed) << renamed.error().chain();
  EXPECT_EQ(w().get<gamesys::Sprite>(hero)->texture, "sprites/hero.png");
  // The saved copy, the history and the file on disk hold no such value and are updated.
  EXPECT_EQ(s().saved_snapshot.entities[0].sprite->texture, "sprites/knight.png");
  EXPECT_NE(read_file(p / "scenes/main.zscene").find("sprites/knight.png"), std::string::npos);
  std::vector<std::string> warnings;
  for (const auto& line : s().log_console().lines)
    if (line.level == core::console_level::warning) warnings.push_back(line.text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("scenes/main.zscene still refers to sprites/hero.png: ")) << warnings[0];
  // The reason names the entity, the component and the field.
  for (const char* part : {"\"Hero\"", "sprite", "size", "inf"})
    EXPECT_NE(warnings[0].find(part), std::string::npos) << part << " in " << warnings[0];
}

// A closed scene is rewritten by reading it into typed components and writing those out, not by
// replacing text. So an unknown component key such as `loudness` is lost, the later of two
// repeated keys wins, and a record given as an array comes back with field names such as `mass`.
// Unknown keys on the entity itself are kept. A scene that doesn't fit the types, or has a newer
// version, is left byte for byte as it was, with a warning.
TEST_F(EditorTest, RenameThroughTheSceneTreeRules) {
  // The number rows mark the edges of an unsigned 32-bit field: 4294967295 is accepted, 4294967296
  // is one too many, and 2.0 is refused although its value is whole. An enum value without data
  // may be written as an object with one key, but only when that key holds null.
  struct Case {
    const char* what;
    const char* entity;  // one entity of a version-1 scene that uses sounds/jump.wav
    bool rewritten;
    const char* expect;  // text the rewritten file holds (or, when left alone, the warning holds)
    // Rows that set `version` must also spell out `absent`, because the fields are filled in
    // order.
    const char* absent = nullptr;  // text the rewritten file no longer holds
    int version = 1;
  } cases[] = {
      {"newer version", R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}})", false,
       "scenes/odd.zscene still refers to sounds/jump.wav", nullptr, 2},
      {"integer written as 2.0",
       R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "shadow_settings": {"max_volume_lights": 2.0}})", false,
       "scenes/odd.zscene still refers to sounds/jump.wav"},
      {"unknown component key", R"({"id": 0, "audio": {"clip": "sounds/jump.wav", "loudness": 3}})", true,
       "sounds/hop.wav", "loudness"},
      {"unknown entity key", R"({"id": 0, "note": "kept", "audio": {"clip": "sounds/jump.wav"}})", true, "\"note\""},
      {"repeated key", R"({"id": 0, "name": "A", "name": "B", "audio": {"clip": "sounds/jump.wav"}})", true,
       "\"B\"", "\"A\""},
      {"unit enum as an object", R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "rigid_body": {"kind": {"Static": null}}})",
       true, "\"Static\""},
      {"unit enum holding 1", R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "rigid_body": {"kind": {"Static": 1}}})",
       false, "scenes/odd.zscene still refers to sounds/jump.wav"},
      {"unit enum holding two keys",
       R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "rigid_body": {"kind": {"Static": null, "Dynamic": null}}})",
       false, "scenes/odd.zscene still refers to sounds/jump.wav"},
      {"unit enum holding an empty object",
       R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "rigid_body": {"kind": {"Static": {}}}})", false,
       "scenes/odd.zscene still refers to sounds/jump.wav"},
      {"record written as an array", R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "rigid_body": ["Static", 2]})",
       true, "\"mass\""},
      {"largest u32", R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "shadow_settings": {"max_volume_lights": 4294967295}})",
       true, "4294967295"},
      {"past u32", R"({"id": 0, "audio": {"clip": "sounds/jump.wav"}, "shadow_settings": {"max_volume_lights": 4294967296}})",
       false, "scenes/odd.zscene still refers to sounds/jump.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path p = open("refs");
    // Doubled braces stand for literal ones in the format string, so version 1 gives `{"version":
    // 1, "entities": [...]}`. The text is kept so that a refused file can be compared in full.
    std::string text = fmt::format(R"({{"version": {}, "entities": [{}]}})", c.version, c.entity) + "\n";
    write_file(p / "scenes/odd.zscene", text);
    s().log_console().clear();
    auto renamed = s().rename_file("sounds/jump.wav", "hop");
    // The rename succeeds in every row, including those whose scene can't be rewritten.
    ASSERT_TRUE(renamed) << renamed.error().chain();
    std::string after = read_file(p / "scenes/odd.zscene");
    std::vector<std::string> warnings;
    for (const auto& line : s().log_console().lines)
      if (line.level == core::console_level::warning) warnings.push_back(line.text);
    if (c.rewritten) {
      // The message after `<<` is evaluated only when the check fails, so `warnings[0]` is read
      // only when there is a warning.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      EXPECT_NE(after.find("sounds/hop.wav"), std::string::npos) << after;
      EXPECT_NE(after.find(c.expect), std::string::npos) << after;
      if (c.absent) {
        EXPECT_EQ(after.find(c.absent), std::string::npos) << after;
      }
    } else {
      EXPECT_EQ(after, text);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.expect), std::string::npos) << warnings[0];
    }
    fs::remove_all(p);
  }
}

TEST_F(EditorTest, DeleteFile) {
  fs::path p = open("basic");
  EXPECT_EQ(s().delete_file("scenes/main.zscene").error().chain(), "The active scene cannot be deleted");
  EXPECT_TRUE(s().delete_file("sprites/hero.png"));
  EXPECT_FALSE(fs::exists(p / "sprites/hero.png"));
  // Deleting also updates the state's own file list, with no rescan asked for by the caller.
  EXPECT_EQ(std::count(s().project_files.begin(), s().project_files.end(), "sprites/hero.png"), 0);
  EXPECT_EQ(s().delete_file("sprites/hero.png").error().chain(), "sprites/hero.png no longer exists");
  // A folder gets the same answer as a missing file, so a delete can't take a whole folder with
  // it.
  EXPECT_EQ(s().delete_file("sprites").error().chain(), "sprites no longer exists");
}

// Deleting, renaming and dropping a file into a folder of the project: a folder on the
// way that leads out of the project is refused with where it leads, and nothing out
// there is removed, moved or written.
TEST_F(EditorTest, FilesAreChangedOnlyInFoldersThatReallyAreTheProjects) {
  const fs::path p = open("basic");
  const fs::path outside = dir_ / "outside";
  const std::uint8_t dropped[] = {1, 2, 3};
  for (const test_support::OutsideLink& kind : test_support::outside_links()) {
    SCOPED_TRACE(kind.kind);
    // Both ends of the link are cleared before the next kind is planted. `fs::remove` on a
    // symbolic link removes the link and leaves its target alone, which is why the outside folder
    // is emptied separately.
    fs::remove_all(outside);
    fs::remove(p / "linked");
    const fs::path leads_to = kind.plant(p / "linked", outside);
    // A real file behind the link gives the delete and the rename something they could harm. It is
    // left out where the link leads to no folder, or to `/`, where the test must not write.
    if (fs::is_directory(leads_to) && leads_to != "/") write_file(leads_to / "x.png", "theirs");
    // Listed after `x.png` is written, so the comparison at the end shows only what the three
    // calls did.
    const auto before = test_support::folder_contents(outside);
    // `folder`: the folder below `linked` the refusal names.
    const auto refused = [&](const Result<void>& r, std::string_view folder) {
      ASSERT_FALSE(r);
      const auto below = [&](const fs::path& at) { return folder.empty() ? at : at / folder; };
      EXPECT_NE(r.error().chain().find(fmt::format("{} leads to {}, outside {}", below(p / "linked").string(),
                                                   below(leads_to).string(), fs::canonical(p).string())),
                std::string::npos)
          << r.error().chain();
    };
    refused(s().delete_file("linked/x.png"), "");
    auto renamed = s().rename_file("linked/x.png", "y");
    // The rename returns a pair, so its outcome is reduced to a `Result<void>` that the shared
    // check accepts. An unexpected success becomes a value and fails the check.
    refused(renamed ? Result<void>() : std::unexpected(renamed.error()), "");
    // Nothing is made below `/` whatever the code does, so that row is left to the others.
    if (leads_to != "/") {
      // The test makes no `drops` folder itself, so the refusal has to work for a path whose last
      // folder may not exist yet.
      auto stored = store_unique_file(s().project->resources, "linked/drops", "d.png", dropped);
      refused(stored ? Result<void>() : std::unexpected(stored.error()), "drops");
    }
    EXPECT_EQ(test_support::folder_contents(outside), before);
  }
  // A linked folder that stays in the project is the project's.
  fs::remove(p / "linked");
  write_file(p / "inner/x.png", "mine");
  // A relative link target is resolved from the folder that holds the link, so `linked` leads to
  // `inner` within the project.
  fs::create_directory_symlink("inner", p / "linked");
  EXPECT_TRUE(s().rename_file("linked/x.png", "y"));
  EXPECT_TRUE(fs::exists(p / "inner/y.png"));
  EXPECT_TRUE(s().delete_file("linked/y.png"));
  EXPECT_FALSE(fs::exists(p / "inner/y.png"));
}

TEST_F(EditorTest, DeleteRefusesTheOpenSceneAndTheProjectFileUnderAnySpelling) {
  fs::path p = open("basic");
  // The link gives the open scene a second path that shares no folder name with the first, so
  // tidying up the path text is not enough to recognise it.
  fs::create_symlink(p / "scenes", p / "levels");
  // The backslash row expects `\` to count as a folder separator on every platform, so that
  // spelling also reaches the open scene.
  const std::pair<const char*, const char*> cases[] = {
      {"scenes/./main.zscene", "The active scene cannot be deleted"},
      {"./scenes/main.zscene", "The active scene cannot be deleted"},
      {"scenes\\main.zscene", "The active scene cannot be deleted"},
      {"levels/main.zscene", "The active scene cannot be deleted"},
      {"zub.project", "The project file cannot be deleted"},
      {"./zub.project", "The project file cannot be deleted"},
  };
  for (auto [path, message] : cases) {
    auto deleted = s().delete_file(path);
    ASSERT_FALSE(deleted) << path;
    EXPECT_EQ(deleted.error().chain(), message) << path;
  }
  // Checked after all the rows, since a refusal that still removed the file would otherwise go
  // unnoticed.
  EXPECT_TRUE(fs::exists(p / "scenes/main.zscene"));
  EXPECT_TRUE(fs::exists(p / "zub.project"));
}

}  // namespace
}  // namespace zub::editor::testing
