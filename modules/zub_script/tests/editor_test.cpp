// Script services for the editor, the diagram runtime and the interface runtime.

#include <gtest/gtest.h>

#include "script_fixture.hpp"
#include "zub/script/editor.hpp"

namespace zub::script::test {
namespace {

using x::TypeKind;
using x::TypeSpec;
using x::XKind;

// Runs the table through edit_value_to_x_value and compares display text. A double fits INTEGER
// when it is whole: 2.0 gives 2, while 2.5 is refused and not rounded. Text is not parsed into a
// number, and INDEX and ANY refuse the plain values tried here.
TEST(EditValues, ConvertToTheDeclaredType) {
  struct Row {
    TypeKind type;
    EditValue value;
    const char* shown;  // display of the result; nullptr: does not fit
  };
  // 1e300 is whole but far outside 64 bits, so it ends at the largest integer, and -1e300 at the
  // smallest. NaN has no such nearest end and is refused.
  const Row rows[] = {
      {TypeKind::Integer, 2.0, "2"},
      {TypeKind::Integer, 2.5, nullptr},
      {TypeKind::Integer, 1e300, "9223372036854775807"},
      {TypeKind::Integer, -1e300, "-9223372036854775808"},
      {TypeKind::Integer, std::numeric_limits<double>::quiet_NaN(), nullptr},
      {TypeKind::Integer, std::string("3"), nullptr},
      {TypeKind::Float, std::int64_t{3}, "3.0"},
      {TypeKind::Bool, true, "TRUE"},
      {TypeKind::String, std::string("hi"), "hi"},
      {TypeKind::Vector, gamesys::FieldVector{1, 2, 3}, "(1.0, 2.0, 3.0)"},
      {TypeKind::Index, std::int64_t{1}, nullptr},
      {TypeKind::Any, true, nullptr},
  };
  for (const Row& row : rows) {
    auto v = edit_value_to_x_value(TypeSpec::of(row.type), row.value);
    // A refused row has no value to print, so it must leave the loop body before the dereference
    // below.
    if (!row.shown) {
      EXPECT_FALSE(v) << x::type_spec_name(TypeSpec::of(row.type));
      continue;
    }
    // ASSERT rather than EXPECT, because the next line dereferences v.
    ASSERT_TRUE(v) << row.shown;
    EXPECT_EQ(x::fmt_x_value(*v), row.shown);
  }
}

// Both files hold the same source, so the file name alone decides the outcome: player.zx picks
// Player with its one field, level.zx picks Enemy with two.
TEST(EditorServices, DescribeFollowsTheRuntimesClassChoice) {
  Game g;
  const char* source =
      "CREATE Enemy[ EDIT INTEGER Hp: 3\n  INDEX Loot: [] ]\n"
      "CREATE Player[ PUBLIC FLOAT Speed: -2 ]\n";
  g.project.write("player.zx", source);
  g.project.write("level.zx", source);
  resource::Resources res{g.project.root, nullptr};
  ScriptInfo player = describe_script(res, "player.zx");
  ASSERT_EQ(player.fields.size(), 1u);
  EXPECT_EQ(player.fields[0].name, "Speed");
  // The script writes -2 without a fraction; the text shows -2.0 because the value takes the
  // field's declared type FLOAT first.
  EXPECT_EQ(player.fields[0].value_text, "-2.0");
  // No class named after the file: the first class in name order, as the runtime picks it.
  ScriptInfo level = describe_script(res, "level.zx");
  ASSERT_EQ(level.fields.size(), 2u);
  EXPECT_EQ(level.fields[0].name, "Hp");
  EXPECT_EQ(level.fields[0].type_text, "INTEGER");
  EXPECT_EQ(level.fields[0].edit_value, EditValue(std::int64_t{3}));
  EXPECT_EQ(level.fields[1].type_text, "INDEX");
  // A list field is still listed with its type, but carries no edit value, and that does not count
  // as an error of the script.
  EXPECT_FALSE(level.fields[1].edit_value);
  EXPECT_FALSE(level.error);
}

// The same runtime, and so the same cache, serves both reads of s.zx. The second read must give
// the rewritten file's fields and not the stored error.
TEST(EditorServices, CachedDescriptionFollowsTheFileTime) {
  Game g;
  resource::Resources res{g.project.root, nullptr};
  ScriptRuntime rt;
  // The class is never closed, so parsing fails. The description then carries an error that starts
  // with the path, and no fields.
  g.project.write("s.zx", "CREATE S[ EDIT INTEGER A: 1");
  ScriptInfo broken = script_info_cached(rt, res, "s.zx");
  ASSERT_TRUE(broken.error);
  EXPECT_TRUE(broken.error->starts_with("s.zx:")) << *broken.error;
  EXPECT_TRUE(broken.fields.empty());
  g.project.write("s.zx", "CREATE S[ EDIT INTEGER A: 1 ]\n");
  ScriptInfo fixed = script_info_cached(rt, res, "s.zx");
  EXPECT_FALSE(fixed.error);
  EXPECT_EQ(fixed.fields.size(), 1u);
  // This call bypasses the cache. A file that does not exist is reported in the description's
  // error, just as a parse error is.
  ScriptInfo missing = describe_script(res, "none.zx");
  EXPECT_TRUE(missing.error);
}

// One file under several names is described once; a name with another stem names
// another class and is described for it.
TEST(EditorServices, CachedDescriptionsAreByFileAndStem) {
  namespace fs = std::filesystem;
  Game g;
  resource::Resources res{g.project.root, nullptr};
  ScriptRuntime rt;
  // S has one field and B has two, so the field count in a row tells which class was described.
  g.project.write("scripts/s.zx", "CREATE S[ EDIT INTEGER A: 1 ]\nCREATE B[\n  EDIT INTEGER X: 1\n  EDIT INTEGER Y: 2\n]\n");
  fs::create_directories(fs::path(g.project.root) / "other");
  // A relative link target is resolved from the folder that holds the link, hence the step up from
  // other/.
  fs::create_symlink("../scripts/s.zx", fs::path(g.project.root) / "other/s.zx");
  fs::create_symlink("scripts", fs::path(g.project.root) / "linked");
  // A hard link has no target to follow: resolving the path leaves s.zx as it is. One entry for it
  // and scripts/s.zx therefore needs the identity of the file, not just a resolved path.
  fs::create_hard_link(fs::path(g.project.root) / "scripts/s.zx", fs::path(g.project.root) / "s.zx");
  fs::create_hard_link(fs::path(g.project.root) / "scripts/s.zx", fs::path(g.project.root) / "b.zx");
  const struct {
    const char* path;
    std::size_t fields;
    std::size_t entries;  // descriptions held after it
  } rows[] = {
      {"scripts/s.zx", 1, 1}, {"./scripts/s.zx", 1, 1}, {"/scripts/s.zx", 1, 1}, {"other/s.zx", 1, 1},
      {"linked/s.zx", 1, 1},  {"s.zx", 1, 1},           {"b.zx", 2, 2},
  };
  // The rows share one cache, so their order matters and entries is a running total: six spellings
  // of stem s keep it at 1, then b.zx adds the second.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    ScriptInfo info = script_info_cached(rt, res, row.path);
    EXPECT_EQ(info.fields.size(), row.fields);
    EXPECT_EQ(rt.description_cache.size(), row.entries);
  }
}

// Source text is checked without a project; the path is just the label put into the error. Empty
// source passes, and an unclosed class gives an error with a nonzero line.
TEST(EditorServices, CheckSourceNamesThePath) {
  EXPECT_FALSE(check_script_source("a.zx", ""));
  auto e = check_script_source("a.zx", "CREATE A[\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->file, "a.zx");
  EXPECT_GT(e->line, 0u);
}

// EDIT and PUBLIC fields are listed, the unmarked Hidden is not. Of the listed ones, those marked
// EDIT can be set.
TEST(EditorServices, LiveFieldsAndEditing) {
  Game g;
  g.project.write("live.zx",
                  "CREATE Live[\n"
                  "  EDIT INTEGER Count: 1\n"
                  "  EDIT FLOAT Speed: 1\n"
                  "  PUBLIC STRING Label: \"x\"\n"
                  "  INTEGER Hidden: 0\n"
                  "  CREATE Update(FLOAT dt)[ Count: Count + 1 ]\n"
                  "]\n");
  ecs::Entity e = g.spawn("live", "live.zx");
  // Loading and the first Update happen in this one frame, which takes Count from 1 to 2.
  g.frame(0.1f);
  auto rt = g.world().resource_mut<ScriptRuntime>();
  auto fields = script_instance_fields(*rt, e);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].value_text, "2");
  EXPECT_EQ(fields[2].marker, x::FieldMarker::Public);
  // The conversion rules for edit values hold here too: 10.0 is whole and fits INTEGER, 2.5 does
  // not and must leave the 10 in place.
  EXPECT_TRUE(set_script_edit_field(*rt, e, "Count", 10.0));
  EXPECT_FALSE(set_script_edit_field(*rt, e, "Count", 2.5));
  EXPECT_TRUE(set_script_edit_field(*rt, e, "Speed", std::int64_t{3}));
  EXPECT_FALSE(set_script_edit_field(*rt, e, "Label", std::string("y")));
  EXPECT_FALSE(set_script_edit_field(*rt, e, "Hidden", std::int64_t{1}));
  // Read again, since the earlier list holds texts from before the edits. No frame has run in
  // between, so Update has not added to the 10.
  fields = script_instance_fields(*rt, e);
  EXPECT_EQ(fields[0].value_text, "10");
  EXPECT_EQ(fields[1].value_text, "3.0");
  EXPECT_TRUE(script_instance_fields(*rt, ecs::Entity{99, 0}).empty());
}

// A running instance's huge list is shown cut short, not made into 64 MiB of
// text for every frame of the Inspector.
TEST(EditorServices, LiveFieldsOfHugeListsAreShownCutShort) {
  Game g;
  g.project.write("big.zx",
                  "CREATE Big[\n"
                  "  PUBLIC INDEX Items\n"
                  "  PUBLIC INDEX Few\n"
                  "  CREATE Init()[\n"
                  "    Items: RANGE(5000000)\n"
                  "    Few: RANGE(3)\n"
                  "  ]\n"
                  "]\n");
  ecs::Entity e = g.spawn("big", "big.zx");
  g.frame(0.1f);
  auto fields = script_instance_fields(*g.world().resource_mut<ScriptRuntime>(), e);
  ASSERT_EQ(fields.size(), 2u);
  // The bound is 20 * 1024 = 20480 bytes, for a list of five million numbers.
  EXPECT_LT(fields[0].value_text.size(), std::size_t{20} << 10);
  EXPECT_TRUE(fields[0].value_text.starts_with("[0, 1, 2, "));
  EXPECT_TRUE(fields[0].value_text.ends_with("..."));
  // A short list is shown whole, with no dots at its end.
  EXPECT_EQ(fields[1].value_text, "[0, 1, 2]");
}

// Two frames bring the running instance to Presses 2. OnPress starts from a new instance at 0 and
// prints 1; on the running one it would print 3.
TEST(EditorServices, RunFunctionOnceUsesAFreshInstance) {
  Game g;
  g.project.write("button.zx",
                  "CREATE Button[\n"
                  "  INTEGER Presses: 0\n"
                  "  CREATE Update(FLOAT dt)[ Presses: Presses + 1 ]\n"
                  "  CREATE OnPress()[ Presses: Presses + 1\n DISPLAY[\"pressed\", Presses] ]\n"
                  "]\n");
  ecs::Entity e = g.spawn("button", "button.zx");
  g.frame(0.1f);
  g.frame(0.1f);
  run_script_function_once(g.world(), e, "button.zx", "OnPress");
  EXPECT_EQ(g.lines_of("button"), std::vector<std::string>{"pressed 1"});
  // The running instance must still hold 2: the single call neither replaced it nor wrote to it.
  auto fields = g.world().resource<ScriptRuntime>()->instances.at(e).value->as_instance().field("Presses");
  EXPECT_EQ(fields->value.as_int(), 2);
}

}  // namespace
}  // namespace zub::script::test
