/*
 * Checks how the inspector shows and edits a Script component, from which saved values are kept to
 * what happens during play. One table test calls store_saved_value directly; the others draw
 * frames and look up the logged text. The fixture writes a throwaway project of small scripts to
 * disk, opens it and selects one entity, so a test starts by inserting a Script whose path names
 * one of those files. Edits arrive as clicks and typed text, and their result is read from the
 * component or, during play, from the running instance. A caption can be found once a frame has
 * drawn it, so a frame comes before the lookup.
 */
#include "zub/editor/inspector/script_section.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "inspector_frames.hpp"
#include "zub/core/app.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/script/editor.hpp"

namespace zub::editor::inspector {
namespace {

namespace fs = std::filesystem;
using gamesys::FieldValue;
using gamesys::FieldVector;
using gamesys::Script;

TEST(SavedValues, ADefaultIsNotKept) {
  struct Case {
    const char* name;
    FieldValue value, default_value;
    bool kept;
  };
  const Case cases[] = {
      {"float at its default", 2.0, 2.0, false},
      {"float off its default", 2.5, 2.0, true},
      {"integer against a float default", std::int64_t{2}, 2.0, true},  // another kind never equals
      {"text against an integer default", std::string("3"), std::int64_t{3}, true},
      {"vector at its default", FieldVector{1, 2, 3}, FieldVector{1, 2, 3}, false},
      {"vector off in one component", FieldVector{1, 2, 3.5}, FieldVector{1, 2, 3}, true},
      {"bool", true, false, true},
  };
  for (const Case& c : cases) {
    // X starts at 9 in every row. A row that is not kept therefore proves the old entry is erased,
    // not just left unwritten, and a kept row proves it is overwritten. Other must survive both.
    std::map<std::string, FieldValue> values{{"Other", true}, {"X", std::int64_t{9}}};
    store_saved_value(values, "X", c.value, c.default_value);
    EXPECT_EQ(values.contains("X"), c.kept) << c.name;
    // operator[] inserts a missing key, so the value is read only in rows where X should be there.
    if (c.kept) {
      EXPECT_EQ(values["X"], c.value) << c.name;
    }
    EXPECT_TRUE(values.contains("Other")) << c.name;
  }
}

// Used for presence and for absence. If the section's wording changes, change it here too, or the
// absence checks would pass without testing anything.
constexpr std::string_view no_fields_note =
    "No editable fields. Put EDIT in front of a field to set it here (PUBLIC shows it read-only).";

struct ScriptFrames : InspectorFrames {
  fs::path dir;
  EditorUi play_ui;  // what Play saves first: nothing here
  ScriptFrames() {
    std::random_device rd;
    // The random suffix keeps test processes that run side by side out of each other's files,
    // which the destructor deletes.
    dir = fs::temp_directory_path() / ("zub_inspector_script_section_" + std::to_string(rd()));
    // Creates dir as well as scripts below it. An ofstream does not create directories, so this
    // comes before the first write.
    fs::create_directories(dir / "scripts");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before open_project reads it.
    std::ofstream(dir / "zub.project") << "[project]\ntitle = \"T\"\nversion = \"1.0.0\"\nmain_scene = "
                                          "\"main.zscene\"\n[requirements.engine]\nversion = \"0.1\"\n";
    std::ofstream(dir / "main.zscene") << R"({"version": 1, "entities": []})";
    // One field of each use: Speed and Title can be edited, Health is PUBLIC and so a saved Health
    // has no effect.
    write("scripts/boss.x",
          "CREATE Boss[\n"
          "  EDIT FLOAT Speed: 2\n"
          "  PUBLIC INTEGER Health: 10\n"
          "  EDIT STRING Title: \"Boss\"\n"
          "  VOID CREATE Update(FLOAT dt)[ Title: Title ]\n"
          "]\n");
    write("scripts/plain.x", "CREATE Plain[\n  INTEGER Hidden: 0\n]\n");
    write("scripts/shown.x", "CREATE Shown[\n  PUBLIC INTEGER Health: 10\n]\n");
    // Fails when it runs, not when it is read: the Update body calls Missing, which the script
    // does not define.
    write("scripts/failing.x",
          "CREATE Failing[\n"
          "  EDIT FLOAT Speed: 1\n"
          "  VOID CREATE Update(FLOAT dt)[ Missing(dt) ]\n"
          "]\n");
    // Ends before the value of Speed and the closing bracket, so its fields can't be read.
    write("scripts/broken.x", "CREATE Broken[\n  EDIT FLOAT Speed: \n");
    EXPECT_TRUE(h.state->open_project(dir));
    // Replaces the base fixture's entity. The name matters: the new-script test derives both its
    // file name and its script name from it.
    e = scene::spawn_with_transform(world(), "Enemy Boss", scene::Transform{});
    h.state->selected = e;
  }
  ~ScriptFrames() override {
    std::error_code ec;
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the test program.
    fs::remove_all(dir, ec);
  }
  void write(const std::string& path, std::string_view text) { std::ofstream(dir / path) << text; }
  // Needs a Script on e. Call it again after an edit instead of holding the reference.
  const Script& stored() { return *world().get<Script>(e); }
  // Draws first so the field's rectangle is current. A failed ASSERT leaves this helper, not the
  // calling test.
  void type_into(std::string_view field, std::string_view text) {
    frame();
    const ui::DrawnText* f = log.find(field);
    ASSERT_TRUE(f) << field;
    type_into_at(centre(f->rect), text);
  }
};

TEST_F(ScriptFrames, AnEmptyPathShowsNoneAndNothingBelowTheButtons) {
  world().insert(e, Script{});
  frame();
  EXPECT_TRUE(log.contains("None"));
  EXPECT_TRUE(log.contains("New script"));
  EXPECT_FALSE(log.contains("Edit"));
  EXPECT_FALSE(log.contains(no_fields_note));
}

// A script of either extension is offered, and picking it stores it.
TEST_F(ScriptFrames, TheFileComboOffersScriptsOfEveryExtension) {
  write("scripts/garden.zx", "CREATE Garden[\n  EDIT FLOAT Rain: 3\n]\n");
  // garden.zx was written after the project was opened, so the file list has to be read again
  // before the combo can offer it.
  h.state->refresh_project_files(true);
  world().insert(e, Script{"scripts/boss.x"});
  frame();
  // Pressing the current path opens the combo; its entries are logged by the next frame.
  press("scripts/boss.x");
  frame();
  press("scripts/garden.zx");
  frame();
  EXPECT_EQ(stored().path, "scripts/garden.zx");
  EXPECT_TRUE(log.contains("Rain"));
}

TEST_F(ScriptFrames, SavedValuesTheResetAndUnusedValues) {
  // Speed matches an EDIT field and counts. Health is only PUBLIC and Old is not declared, so both
  // are unused, and Health shows the script's 10, not the saved 7.
  world().insert(e, Script{"scripts/boss.x", {{"Speed", 5.0}, {"Health", std::int64_t{7}}, {"Old", true}}});
  frame();
  for (const char* text : {"scripts/boss.x", "Edit", "FLOAT", "Speed", "INTEGER", "Health", "10", "STRING", "Title",
                           "↺", "Unused saved values: Health, Old", "Remove"})
    EXPECT_TRUE(log.contains(text)) << text;
  EXPECT_FALSE(log.contains(no_fields_note));
  // Drawing alone must not write the component, even with unused values in it.
  EXPECT_EQ(writes_over(1), 0u);

  type_into("Speed value", "4.5");
  ASSERT_TRUE(stored().values.contains("Speed"));
  EXPECT_EQ(stored().values.at("Speed"), FieldValue(4.5));
  type_into("Speed value", "2");  // back to the script's default
  EXPECT_FALSE(stored().values.contains("Speed"));
  EXPECT_FALSE(log.contains("↺"));
  // Moves Speed off its default once more, which brings the reset arrow back for the next press.
  type_into("Speed value", "3");
  press("↺");
  EXPECT_FALSE(stored().values.contains("Speed"));

  // Speed was already reset, so dropping Health and Old leaves the map empty.
  press("Remove");
  EXPECT_TRUE(stored().values.empty());
  frame();
  EXPECT_FALSE(log.contains("Unused saved values: Health, Old"));
}

TEST_F(ScriptFrames, ScriptsWithoutEditFieldsOrThatDoNotParse) {
  struct Case {
    const char* path;
    bool note, unused_row, error;
  };
  const Case cases[] = {
      {"scripts/plain.x", true, true, false},  // an unmarked field is not shown
      {"scripts/shown.x", false, true, false},  // PUBLIC only: shown, and a saved Health is unused
      {"scripts/broken.x", false, false, true},
  };
  for (const Case& c : cases) {
    // Health is saved for all three scripts, though none has it as an EDIT field. With broken.x no
    // unused row appears, because its fields are unknown.
    world().insert(e, Script{c.path, {{"Health", std::int64_t{3}}}});
    frame();
    EXPECT_EQ(log.contains(no_fields_note), c.note)
        << c.path;
    EXPECT_EQ(log.contains("Unused saved values: Health"), c.unused_row) << c.path;
    bool error = false;
    // Matches the prefix only, since the rest of the message depends on the parse error.
    for (const ui::DrawnText& d : log.entries) error |= d.text.starts_with("Can't read fields: ");
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_FALSE(log.contains("Hidden")) << c.path;
  }
}

TEST_F(ScriptFrames, NewScriptIsNamedAfterTheObject) {
  world().insert(e, Script{});
  frame();
  press("New script");
  // "Enemy Boss" becomes enemy_boss for the file and EnemyBoss for the script inside it.
  EXPECT_EQ(stored().path, "scripts/enemy_boss.x");
  std::ifstream in(dir / "scripts/enemy_boss.x");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("CREATE EnemyBoss["), std::string::npos) << text.str();
  press("Edit");
  ASSERT_TRUE(h.state->active_script_tab);
  EXPECT_EQ(h.state->script_tabs[*h.state->active_script_tab].path, "scripts/enemy_boss.x");
}

TEST_F(ScriptFrames, EditsInPlayReachTheInstanceAndAreGoneAfterStop) {
  world().insert(e, Script{"scripts/boss.x", {{"Speed", 5.0}}});
  start_play(*h.state, play_ui);
  // Running the app for a frame creates the instance whose fields the section then shows.
  core::run_frame(h.state->app, 0.1f);
  frame();
  EXPECT_TRUE(log.contains("Changes while playing are undone when you stop."));
  // Speed is 5 against a default of 2, which shows the arrow outside play; during play it is
  // hidden.
  EXPECT_FALSE(log.contains("↺"));
  type_into("Speed value", "9");
  std::vector<script::ScriptFieldInfo> live;
  // Without a runtime the list stays empty and the ASSERT below ends the test before live[0] is
  // read.
  if (auto runtime = world().get_resource<script::ScriptRuntime>()) live = script::script_instance_fields(*runtime, e);
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(live[0].name, "Speed");
  EXPECT_EQ(live[0].edit_value, FieldValue(9.0));
  EXPECT_EQ(stored().values.at("Speed"), FieldValue(5.0));  // the component keeps the saved value

  h.state->stop_play();
  // Looks for the entity by its Script, so the check does not rely on e still naming it after the
  // stop.
  std::optional<Entity> back;
  for (Entity x : world().entities())
    if (world().has<Script>(x)) back = x;
  ASSERT_TRUE(back);
  EXPECT_EQ(world().get<Script>(*back)->values.at("Speed"), FieldValue(5.0));
  if (auto rt = world().get_resource<script::ScriptRuntime>()) {
    EXPECT_TRUE(rt->instances.empty());
  }
}

TEST_F(ScriptFrames, AnInstanceStoppedAfterAnErrorIsNamedAboveItsFields) {
  world().insert(e, Script{"scripts/failing.x", {}});
  start_play(*h.state, play_ui);
  // Gives Update several chances to run and fail before the section is drawn.
  for (int i = 0; i < 3; ++i) core::run_frame(h.state->app, 0.1f);
  frame();
  EXPECT_TRUE(log.contains("Stopped after an error (see console)"));
  h.state->stop_play();
}

TEST_F(ScriptFrames, InPlayAnEntityWithoutAnInstanceShowsOnlyTheFileAndButtons) {
  world().insert(e, Script{"scripts/boss.x", {{"Speed", 5.0}}});
  // Sets the flag without start_play, so the section sees play mode with no instance for the
  // entity.
  h.state->playing = true;  // no frame has run: nothing instantiated yet
  frame();
  EXPECT_TRUE(log.contains("New script"));
  EXPECT_FALSE(log.contains("Speed"));
  EXPECT_FALSE(log.contains("Changes while playing are undone when you stop."));
  h.state->playing = false;
}

}  // namespace
}  // namespace zub::editor::inspector
