// Lifecycle events in their order, fixed steps, reloads and the end of play.

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "script_fixture.hpp"
#include "zub/scene/components.hpp"
#include "zub/script/systems.hpp"
#include "zub/x/value.hpp"

namespace zub::script::test {
namespace {

const char* kLife =
    "CREATE Life[\n"
    "  CREATE Init()[ DISPLAY[\"Init\"] ]\n"
    "  CREATE FixedUpdate(FLOAT step)[ DISPLAY[\"FixedUpdate\", step] ]\n"
    "  CREATE Update(FLOAT dt)[ DISPLAY[\"Update\"] ]\n"
    "  CREATE LateUpdate(FLOAT dt)[ DISPLAY[\"LateUpdate\"] ]\n"
    "  CREATE Final()[ DISPLAY[\"Final\"] ]\n"
    "]\n";

std::size_t count(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(Lifecycle, InitFixedUpdateUpdateLateUpdateInOrder) {
  Game g;
  g.project.write("life.zx", kLife);
  g.spawn("hero", "  life.zx  ");
  g.frame(0.1f);
  auto lines = g.lines_of("hero");
  ASSERT_FALSE(lines.empty()) << ::testing::PrintToString(g.lines());
  EXPECT_EQ(lines.front(), "Init");
  // A tenth of a second is capped at five steps of 1/60 s.
  EXPECT_EQ(count(lines, "FixedUpdate"), 5u);
  std::string step = "FixedUpdate " + x::fmt_x_float(static_cast<double>(1.0f / 60.0f));
  EXPECT_EQ(lines[1], step);
  EXPECT_EQ(lines[6], "Update");
  EXPECT_EQ(lines[7], "LateUpdate");
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_LT(g.world().resource<ScriptRuntime>()->fixed_accumulator, 1e-6f);

  g.frame(0.1f);
  lines = g.lines_of("hero");
  EXPECT_EQ(count(lines, "Init"), 1u);
  EXPECT_EQ(count(lines, "FixedUpdate"), 10u);
}

TEST(Lifecycle, SteadySmallDeltaStepsOnThreeFramesOfFive) {
  Game g;
  g.project.write("life.zx", kLife);
  g.spawn("hero", "life.zx");
  std::string steps;
  std::size_t before = 0;
  for (int i = 0; i < 100; ++i) {
    g.frame(0.01f);
    std::size_t now = count(g.lines_of("hero"), "FixedUpdate");
    steps += std::to_string(now - before);
    before = now;
  }
  // Five frames of 0.01 s make three steps of 1/60 s; the float accumulator falls just
  // short of the third step in the first five frames, and then the pattern repeats.
  std::string expected = "01010";
  for (int i = 0; i < 19; ++i) expected += "11010";
  EXPECT_EQ(steps, expected);
}

TEST(Lifecycle, LateUpdateSeesPropagatedTransforms) {
  Game g;
  g.project.write("late.zx",
                  "TAKE Transform\n"
                  "CREATE Late[\n"
                  "  CREATE LateUpdate(FLOAT dt)[ DISPLAY[Transform.WorldPosition] ]\n"
                  "]\n");
  ecs::Entity parent = scene::spawn_with_transform(g.world(), "parent", scene::Transform{});
  ecs::Entity child = g.spawn("child", "late.zx");
  scene::set_parent(g.world(), child, parent, scene::append_position);
  // Moves the parent after x_scripts, so only a propagation inside x_late_update shows it.
  core::add_system(g.app, core::Stage::Update, "move_parent", [parent](ecs::World& w) {
    w.get_mut<scene::Transform>(parent)->translation.x += 1.0f;
  }, true);
  g.frame(0.1f);
  g.frame(0.1f);
  auto lines = g.lines_of("child");
  EXPECT_EQ(lines, (std::vector<std::string>{x::fmt_x_value(x::XValue::vector(1, 0, 0)),
                                             x::fmt_x_value(x::XValue::vector(2, 0, 0))}));
}

// Instances naming one file under several spellings and links share one parse of it.
TEST(Lifecycle, NamesOfOneFileShareOneParse) {
  namespace fs = std::filesystem;
  Game g;
  g.project.write("scripts/life.zx", kLife);
  fs::create_symlink("scripts", fs::path(g.project.root) / "linked");
  fs::create_directories(fs::path(g.project.root) / "other");
  fs::create_symlink("../scripts/life.zx", fs::path(g.project.root) / "other/life.zx");
  fs::create_hard_link(fs::path(g.project.root) / "scripts/life.zx", fs::path(g.project.root) / "life.zx");
  const char* names[] = {"scripts/life.zx", "./scripts/life.zx", "linked/life.zx", "other/life.zx", "life.zx"};
  for (const char* n : names) g.spawn(n, n);
  g.frame(0.1f);
  auto rt = g.world().resource<ScriptRuntime>();
  ASSERT_EQ(rt->instances.size(), std::size(names));
  const auto& first = rt->instances.begin()->second;
  ASSERT_TRUE(first.program);
  for (const auto& [entity, instance] : rt->instances) {
    SCOPED_TRACE(instance.path());
    EXPECT_EQ(instance.program, first.program);
  }
}

// Whether their memory is freed or left to the process's end, every instance gets Final.
TEST(Lifecycle, StopCallsFinalOnEveryInstance) {
  for (AfterStop after : {AfterStop::free, AfterStop::process_ends}) {
    SCOPED_TRACE(static_cast<int>(after));
    Game g;
    g.project.write("life.zx", kLife);
    g.spawn("a", "life.zx");
    g.spawn("b", "life.zx");
    g.frame(0.1f);
    // Both instances share one parse of the file.
    {
      auto rt = g.world().resource<ScriptRuntime>();
      ASSERT_EQ(rt->instances.size(), 2u);
      auto first = rt->instances.begin();
      EXPECT_EQ(first->second.program, std::next(first)->second.program);
    }
    stop_scripts(g.world(), after);
    EXPECT_EQ(g.lines_of("a").back(), "Final");
    EXPECT_EQ(g.lines_of("b").back(), "Final");
    EXPECT_TRUE(g.world().resource<ScriptRuntime>()->instances.empty());
  }
}

// Counts its Updates in a global and its steps in a field; `shown` comes first in
// what it displays.
std::string counting_script(std::string_view shown) {
  return fmt::format(
      "INTEGER Runs: 0\n"
      "CREATE Count[\n"
      "  EDIT INTEGER Step: 1\n"
      "  INTEGER Total: 0\n"
      "  CREATE Update(FLOAT dt)[\n"
      "    Runs: Runs + 1\n"
      "    Total: Total + Step\n"
      "    DISPLAY[{}Runs, Total]\n"
      "  ]\n"
      "]\n",
      shown);
}

// Instances of one file share its parse, never its state: the top level's variables
// and the fields are each instance's own.
TEST(Lifecycle, InstancesOfOneFileKeepTheirOwnVariables) {
  Game g;
  g.project.write("count.zx", counting_script(""));
  g.spawn("one", "count.zx");
  g.spawn("ten", "count.zx", {{"Step", std::int64_t{10}}});
  for (int i = 0; i < 3; ++i) g.frame(0.1f);
  EXPECT_EQ(g.lines_of("one"), (std::vector<std::string>{"1 1", "2 2", "3 3"})) << ::testing::PrintToString(g.lines());
  EXPECT_EQ(g.lines_of("ten"), (std::vector<std::string>{"1 10", "2 20", "3 30"}));
}

// Two instances, "one" and "two", of the file start.zx holding `script`.
void spawn_two_of(Game& g, const std::string& script) {
  g.project.write("start.zx", script);
  g.spawn("one", "start.zx");
  g.spawn("two", "start.zx");
}

// Every instance of a file starts as if it were the only one: a top level that only
// declares is taken from the first start, one that does more runs for each instance,
// in the entities' order, and a start that fails fails for each.
TEST(Lifecycle, EachInstanceStartsAsIfAlone) {
  struct Row {
    const char* script;
    std::vector<std::string> lines;  // "source: text", oldest first, after two frames
  } rows[] = {
      // Declarations only: fields, functions and the class are each instance's own.
      {"INTEGER CREATE Twice(INTEGER n)[ GIVE n * 2 ]\n"
       "CREATE Start[\n  INTEGER Seen: 1\n  INDEX Kept: [ ]\n"
       "  CREATE Update(FLOAT dt)[\n    Kept.Add(Seen)\n    Seen: Twice(Seen)\n    DISPLAY[Seen, Kept.Length()]\n  ]\n]\n",
       {"one: 2 1", "two: 2 1", "one: 4 2", "two: 4 2"}},
      // A top level with an effect shows it once per instance, before any Update.
      {"INTEGER Runs: 0\nRuns: Runs + 1\nDISPLAY[\"top\", Runs]\n"
       "CREATE Start[\n  CREATE Update(FLOAT dt)[\n    Runs: Runs + 1\n    DISPLAY[Runs]\n  ]\n]\n",
       {"one: top 1", "two: top 1", "one: 2", "two: 2", "one: 3", "two: 3"}},
      // A failing top level fails each instance with the same error, once.
      {"CREATE Start[\n  CREATE Update(FLOAT dt)[ DISPLAY[\"never\"] ]\n]\nDISPLAY[1 / 0]\n",
       {"x: start.zx:4: division by zero", "x: start.zx:4: division by zero"}},
      // So does a class that cannot be built, and a field that cannot be made.
      {"CREATE Start RIDE Nowhere[\n  CREATE Update(FLOAT dt)[ DISPLAY[\"never\"] ]\n]\n",
       {"x: start.zx:1: `Start` RIDEs unknown class `Nowhere`", "x: start.zx:1: `Start` RIDEs unknown class `Nowhere`"}},
      {"CREATE Start[\n  INTEGER n: 1 / 0\n  CREATE Update(FLOAT dt)[ DISPLAY[\"never\"] ]\n]\n",
       {"x: start.zx:2: division by zero", "x: start.zx:2: division by zero"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    Game g;
    spawn_two_of(g, row.script);
    g.frame(0.1f);
    g.frame(0.1f);
    EXPECT_EQ(g.lines(), row.lines);
  }
}

// What making an instance gives it stays its own however many of its class a pass
// makes: its step budget, its globals and fields, its constructor's errors, and an end
// of its own when its constructor destroys its entity (no instance is kept for it).
TEST(Lifecycle, EachInstanceOwnsWhatItsMakingGaveIt) {
  struct Row {
    const char* script;
    std::vector<std::string> lines;  // "source: text", oldest first, after two frames
    std::size_t kept;                // instances the runtime holds after each frame
  } rows[] = {
      // Each start spends most of a budget: two starts in one budget would run out.
      {"INTEGER i: 0\nLOOP (i < 1500000)[ i: i + 1 ]\n"
       "CREATE Start[\n  CREATE Update(FLOAT dt)[\n    i: i + 1\n    DISPLAY[i]\n  ]\n]\n",
       {"one: 1500001", "two: 1500001", "one: 1500002", "two: 1500002"},
       2},
      // A global list and a field of a list, filled by the constructor and each Update.
      {"INDEX Seen: [ ]\n"
       "CREATE Start[\n  INDEX Own: [ ]\n"
       "  CREATE New()[\n    Seen.Add(0)\n    Own.Add(0)\n  ]\n"
       "  CREATE Update(FLOAT dt)[\n    Seen.Add(1)\n    Own.Add(1)\n    DISPLAY[Seen.Length(), Own.Length()]\n  ]\n]\n",
       {"one: 2 2", "two: 2 2", "one: 3 3", "two: 3 3"},
       2},
      // A failing constructor fails each instance, once.
      {"CREATE Start[\n  CREATE New()[ INTEGER n: \"text\" ]\n"
       "  CREATE Update(FLOAT dt)[ DISPLAY[\"never\"] ]\n]\n",
       {"x: start.zx:2: n is INTEGER but got STRING", "x: start.zx:2: n is INTEGER but got STRING"},
       2},
      // A constructor that destroys its entity leaves no instance behind.
      {"TAKE Entity\nCREATE Start[\n  CREATE New()[ Entity.Destroy() ]\n"
       "  CREATE Update(FLOAT dt)[ DISPLAY[\"never\"] ]\n]\n",
       {},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    Game g;
    spawn_two_of(g, row.script);
    for (int i = 0; i < 2; ++i) {
      g.frame(0.1f);
      EXPECT_EQ(g.world().resource<ScriptRuntime>()->instances.size(), row.kept) << "frame " << i;
    }
    EXPECT_EQ(g.lines(), row.lines);
  }
}

// Each instance's events are what its own class defines now: a method it lacks is
// never called, a failing one stops only its instance, and a reload that adds or
// drops a method is followed.
TEST(Lifecycle, EventsCallWhatTheInstancesClassDefines) {
  const char* update = "  CREATE Update(FLOAT dt)[ DISPLAY[\"Update\"] ]\n";
  const std::string late = "  CREATE LateUpdate(FLOAT dt)[ DISPLAY[\"Late\"] ]\n";
  struct Row {
    std::string script;
    std::string reloaded;  // written after two frames, when not empty
    std::vector<std::string> lines;  // each instance's, over two frames; after a reload, its last ones
    std::vector<std::string> errors;  // not checked after a reload
  } rows[] = {
      {fmt::format("CREATE Start[\n{}]\n", update), "", {"Update", "Update"}, {}},
      {"CREATE Update(FLOAT dt)[ DISPLAY[\"global\"] ]\n", "", {"global", "global"}, {}},
      // A method of the class ridden is found; one the class defines again is its own.
      {"CREATE Base[\n  CREATE Update(FLOAT dt)[ DISPLAY[\"base\"] ]\n"
       "  CREATE LateUpdate(FLOAT dt)[ DISPLAY[\"base late\"] ]\n]\n"
       "CREATE Start RIDE Base[\n" + late + "]\n",
       "",
       {"base", "Late", "base", "Late"},
       {}},
      // The second Update fails: its LateUpdate and every later event are not called.
      {"CREATE Start[\n  INTEGER n: 0\n  CREATE Update(FLOAT dt)[\n    n: n + 1\n    DISPLAY[n, 2 / (2 - n)]\n  ]\n" +
           late + "]\n",
       "",
       {"1 2", "Late"},
       {"start.zx:5: division by zero", "start.zx:5: division by zero"}},
      {fmt::format("CREATE Start[\n{}]\n", update), fmt::format("CREATE Start[\n{}{}]\n", update, late),
       {"Update", "Late", "Update", "Late"}, {}},
      {fmt::format("CREATE Start[\n{}{}]\n", update, late), fmt::format("CREATE Start[\n{}]\n", update),
       {"Update", "Update"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    Game g;
    spawn_two_of(g, row.script);
    for (int i = 0; i < 2; ++i) g.frame(0.1f);
    if (row.reloaded.empty()) {
      EXPECT_EQ(g.lines_of("x"), row.errors);
    } else {
      g.project.write("start.zx", row.reloaded);
      for (int i = 0; i < 8; ++i) g.frame(0.1f);
    }
    for (const char* name : {"one", "two"}) {
      auto lines = g.lines_of(name);
      if (!row.reloaded.empty() && lines.size() > row.lines.size())
        lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(row.lines.size()));
      EXPECT_EQ(lines, row.lines) << name;
    }
  }
}

// They share its compiled code too; a change of the file compiles it again, once,
// for every instance.
TEST(Lifecycle, InstancesOfOneFileShareCompiledCodeUntilTheFileChanges) {
  Game g;
  g.project.write("count.zx", counting_script("\"one\", "));
  g.spawn("one", "count.zx");
  g.spawn("ten", "count.zx", {{"Step", std::int64_t{10}}});
  g.frame(0.1f);
  auto codes = [&] {
    std::set<std::uint64_t> ids;
    for (const auto& [entity, instance] : g.world().resource<ScriptRuntime>()->instances)
      ids.insert(instance.interpreter.code_id());
    return ids;
  };
  const auto before = codes();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_NE(*before.begin(), 0u);
  g.project.write("count.zx", counting_script("\"two\", "));
  for (int i = 0; i < 7; ++i) g.frame(0.1f);
  const auto after = codes();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(*after.begin(), *before.begin());
  auto one = g.lines_of("one"), ten = g.lines_of("ten");
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(ten.empty());
  EXPECT_EQ(one.front(), "one 1 1");
  EXPECT_EQ(ten.front(), "one 1 10");
  // The reloaded instances start again from the file's values, each with its own.
  const std::size_t runs = count(one, "two ");
  ASSERT_GT(runs, 0u) << ::testing::PrintToString(one);
  EXPECT_EQ(count(ten, "two "), runs);
  EXPECT_EQ(one.back(), fmt::format("two {0} {0}", runs));
  EXPECT_EQ(ten.back(), fmt::format("two {} {}", runs, 10 * runs));
}

TEST(Lifecycle, RetiringAndDespawning) {
  Game g;
  g.project.write("life.zx", kLife);
  ecs::Entity kept = g.spawn("kept", "life.zx");
  ecs::Entity gone = g.spawn("gone", "life.zx");
  g.frame(0.1f);
  g.world().remove<gamesys::Script>(kept);
  scene::despawn_recursive(g.world(), gone);
  g.frame(0.1f);
  EXPECT_EQ(g.lines_of("kept").back(), "Final");
  EXPECT_TRUE(g.world().resource<ScriptRuntime>()->instances.empty());
}

TEST(Lifecycle, InactiveEntityGetsInitWhenActivated) {
  Game g;
  g.project.write("life.zx", kLife);
  ecs::Entity e = g.spawn("sleeper", "life.zx");
  g.world().insert(e, scene::Inactive{});
  g.frame(0.1f);
  EXPECT_TRUE(g.lines_of("sleeper").empty());
  g.world().remove<scene::Inactive>(e);
  g.frame(0.1f);
  auto lines = g.lines_of("sleeper");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Init");
}

// Every instance of a file is made from the class its program picks for the file
// (named like it, else the first by name), the new program's once the file changes.
TEST(Lifecycle, InstancesAreMadeFromTheClassTheFilesProgramPicks) {
  Game g;
  g.project.write("pick.zx",
                  "CREATE Zed[ CREATE Init()[ DISPLAY[\"Zed\"] ] ]\n"
                  "CREATE Alpha[ CREATE Init()[ DISPLAY[\"Alpha\"] ] ]\n");
  g.spawn("a", "pick.zx");
  g.spawn("b", "pick.zx");
  g.frame(0.1f);
  EXPECT_EQ(g.lines_of("a"), std::vector<std::string>{"Alpha"}) << ::testing::PrintToString(g.lines());
  EXPECT_EQ(g.lines_of("b"), std::vector<std::string>{"Alpha"});
  g.project.write("pick.zx",
                  "CREATE Alpha[ CREATE Init()[ DISPLAY[\"Alpha\"] ] ]\n"
                  "CREATE PICK[ CREATE Init()[ DISPLAY[\"Pick\"] ] ]\n");
  for (int i = 0; i < 7; ++i) g.frame(0.1f);
  EXPECT_EQ(g.lines_of("a"), (std::vector<std::string>{"Alpha", "Pick"})) << ::testing::PrintToString(g.lines());
  EXPECT_EQ(g.lines_of("b"), (std::vector<std::string>{"Alpha", "Pick"}));
}

TEST(Lifecycle, HotReloadReplacesTheInstanceAfterFinal) {
  Game g;
  g.project.write("hot.zx",
                  "CREATE Hot[\n"
                  "  EDIT FLOAT Speed: 1\n"
                  "  INTEGER Count: 0\n"
                  "  CREATE Init()[ DISPLAY[\"Init one\", Speed] ]\n"
                  "  CREATE Update(FLOAT dt)[ Count: Count + 1 ]\n"
                  "  CREATE Final()[ DISPLAY[\"Final one\", Count] ]\n"
                  "]\n");
  g.spawn("hot", "hot.zx", {{"Speed", 7.0}});
  g.frame(0.1f);
  g.project.write("hot.zx",
                  "CREATE Hot[\n"
                  "  EDIT FLOAT Speed: 2\n"
                  "  INTEGER Count: 0\n"
                  "  CREATE Init()[ DISPLAY[\"Init two\", Speed, Count] ]\n"
                  "]\n");
  for (int i = 0; i < 7; ++i) g.frame(0.1f);
  auto all = g.lines();
  auto at = [&](std::string_view text) {
    return std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(text); }) - all.begin();
  };
  // Count went up once per Update before the reload.
  std::ptrdiff_t final_one = at("hot: Final one "), reloaded = at("x: reloaded hot.zx"), init_two = at("hot: Init two 7.0 0");
  ASSERT_LT(init_two, std::ptrdiff_t(all.size())) << ::testing::PrintToString(all);
  EXPECT_EQ(all[0], "hot: Init one 7.0");
  EXPECT_LT(final_one, reloaded) << ::testing::PrintToString(all);
  EXPECT_LT(reloaded, init_two);
}

TEST(Lifecycle, SyntaxErrorOnReloadIsReportedWithPositionAndStopsTheScript) {
  Game g;
  g.project.write("hot.zx", kLife);
  g.spawn("hot", "hot.zx");
  g.frame(0.1f);
  g.project.write("hot.zx", "CREATE Life[\n  CREATE Update(FLOAT dt)[ DISPLAY[\"x\" ]\n");
  for (int i = 0; i < 7; ++i) g.frame(0.1f);
  auto errors = g.world().resource<core::Console>()->lines;
  auto it = std::find_if(errors.begin(), errors.end(), [](const core::ConsoleLine& l) { return l.level == 2; });
  ASSERT_NE(it, errors.end()) << ::testing::PrintToString(g.lines());
  EXPECT_EQ(it->source, "x");
  EXPECT_TRUE(std::regex_search(it->text, std::regex("^hot\\.zx:[0-9]+:[0-9]+: "))) << it->text;
  // The old instance got "Final"; the broken one runs nothing until the file changes again.
  std::size_t after = g.line_count();
  EXPECT_EQ(g.lines_of("hot").back(), "Final");
  g.frame(0.1f);
  EXPECT_EQ(g.line_count(), after);
}

TEST(Lifecycle, ChangedPathReplacesWithoutReloadLine) {
  Game g;
  g.project.write("a.zx", "CREATE A[ CREATE Final()[ DISPLAY[\"a Final\"] ] ]\n");
  g.project.write("b.zx",
                  "CREATE B[\n"
                  "  CREATE Init()[ DISPLAY[\"b Init\"] ]\n"
                  "  CREATE Update(FLOAT dt)[ DISPLAY[\"b Update\"] ]\n"
                  "]\n");
  ecs::Entity e = g.spawn("e", "a.zx");
  g.frame(0.1f);
  g.world().get_mut<gamesys::Script>(e)->path = "b.zx";
  g.frame(0.1f);
  EXPECT_EQ(g.lines_of("e"), (std::vector<std::string>{"a Final", "b Init", "b Update"}));
  EXPECT_TRUE(g.lines_of("x").empty()) << ::testing::PrintToString(g.lines_of("x"));
}

TEST(Lifecycle, DestroyQueuedBeforeAnErrorStillApplies) {
  Game g;
  g.project.write("d.zx",
                  "TAKE Entity\n"
                  "CREATE D[\n"
                  "  CREATE Update(FLOAT dt)[\n"
                  "    Entity.Destroy()\n"
                  "    INTEGER n: \"text\"\n"
                  "  ]\n"
                  "  CREATE Final()[ DISPLAY[\"Final\"] ]\n"
                  "]\n");
  ecs::Entity e = g.spawn("e", "d.zx");
  ecs::Entity child = scene::spawn_with_transform(g.world(), "child", scene::Transform{});
  scene::set_parent(g.world(), child, e, scene::append_position);
  g.frame(0.1f);
  EXPECT_FALSE(g.world().is_alive(e));
  EXPECT_FALSE(g.world().is_alive(child));
  EXPECT_EQ(g.lines_of("x").size(), 1u);
  EXPECT_TRUE(g.lines_of("e").empty());  // despawned: no "Final"
  EXPECT_TRUE(g.world().resource<ScriptRuntime>()->instances.empty());
}

TEST(Lifecycle, FailingInitStopsTheInstanceQuietly) {
  Game g;
  g.project.write("bad.zx",
                  "CREATE Bad[\n"
                  "  CREATE Init()[ INTEGER n: \"text\" ]\n"
                  "  CREATE Update(FLOAT dt)[ DISPLAY[\"Update\"] ]\n"
                  "]\n");
  g.spawn("bad", "bad.zx");
  g.frame(0.1f);
  auto errors = g.lines_of("x");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("bad.zx:2:")) << errors[0];
  g.frame(0.1f);
  EXPECT_TRUE(g.lines_of("bad").empty());
  EXPECT_EQ(g.lines_of("x").size(), 1u);
}

TEST(Lifecycle, ScriptWithoutClassUsesGlobalFunctions) {
  Game g;
  g.project.write("plain.zx", "CREATE Update(FLOAT dt)[ DISPLAY[\"global update\"] ]\n");
  g.spawn("plain", "plain.zx");
  g.frame(0.1f);
  EXPECT_EQ(g.lines_of("plain"), std::vector<std::string>{"global update"});
}

TEST(Lifecycle, ClassChoiceFollowsTheFileStem) {
  struct Row {
    const char* file;
    const char* chosen;
  };
  const Row rows[] = {{"Alpha.zx", "alpha"}, {"other.zx", "Beta"}};
  for (const Row& row : rows) {
    Game g;
    g.project.write(row.file,
                    "CREATE Beta[ CREATE Init()[ DISPLAY[\"Beta\"] ] ]\n"
                    "CREATE alpha[ CREATE Init()[ DISPLAY[\"alpha\"] ] ]\n");
    g.spawn("e", row.file);
    g.frame(0.1f);
    EXPECT_EQ(g.lines_of("e"), std::vector<std::string>{row.chosen}) << row.file;
  }
}

// Instances naming several files in turns in one pass: each is made from its own file,
// whichever file the instance before it named.
TEST(Lifecycle, InstancesNamingFilesInTurnsEachTakeTheirOwnFile) {
  Game g;
  for (const char* name : {"a", "b", "c"})
    g.project.write(std::string(name) + ".zx", std::string("CREATE Mark[ CREATE Init()[ DISPLAY[\"") + name + "\"] ] ]\n");
  const char* turns[] = {"a", "b", "a", "c", "b", "b", "a", "c", "c"};
  for (std::size_t i = 0; i < std::size(turns); ++i)
    g.spawn("e" + std::to_string(i), std::string(turns[i]) + ".zx");
  g.frame(0.1f);
  for (std::size_t i = 0; i < std::size(turns); ++i)
    EXPECT_EQ(g.lines_of("e" + std::to_string(i)), std::vector<std::string>{turns[i]}) << i;
}

// A pass looks each class's events up once for all its instances: instances of
// classes in turns still call the events of their own class (its own or a parent's)
// and none it lacks.
TEST(Lifecycle, InstancesOfClassesInTurnsCallTheirOwnClassesEvents) {
  Game g;
  g.project.write("Walker.zx",
                  "CREATE Walker[\n"
                  "  CREATE Init()[ DISPLAY[\"walker init\"] ]\n"
                  "  CREATE Update(FLOAT dt)[ DISPLAY[\"walker update\"] ]\n"
                  "]\n");
  g.project.write("Idle.zx", "CREATE Idle[ CREATE Init()[ DISPLAY[\"idle init\"] ] ]\n");
  g.project.write("Runner.zx",
                  "CREATE Base[ CREATE Update(FLOAT dt)[ DISPLAY[\"base update\"] ] ]\n"
                  "CREATE Runner RIDE Base[ CREATE LateUpdate(FLOAT dt)[ DISPLAY[\"runner late\"] ] ]\n");
  const std::map<std::string, std::vector<std::string>> calls{
      {"Walker", {"walker init", "walker update", "walker update"}},
      {"Idle", {"idle init"}},
      {"Runner", {"base update", "runner late", "base update", "runner late"}}};
  const char* turns[] = {"Walker", "Idle", "Walker", "Runner", "Runner", "Idle", "Walker"};
  for (std::size_t i = 0; i < std::size(turns); ++i)
    g.spawn("e" + std::to_string(i), std::string(turns[i]) + ".zx");
  g.frame(0.1f);
  g.frame(0.1f);
  for (std::size_t i = 0; i < std::size(turns); ++i)
    EXPECT_EQ(g.lines_of("e" + std::to_string(i)), calls.at(turns[i])) << i << " " << turns[i];
}

TEST(Lifecycle, SavedEditValuesAreAppliedOrWarnedAbout) {
  Game g;
  g.project.write("fields.zx",
                  "CREATE Fields[\n"
                  "  EDIT INTEGER Lives: 1\n"
                  "  EDIT INTEGER Score: 5\n"
                  "  PUBLIC INTEGER Shown: 0\n"
                  "  CREATE Init()[ DISPLAY[Lives, Score] ]\n"
                  "]\n");
  g.spawn("f", "fields.zx", {{"Lives", 3.0}, {"Score", 3.5}, {"Shown", std::int64_t{4}}, {"Gone", true}});
  g.frame(0.1f);
  EXPECT_EQ(g.lines_of("f"), std::vector<std::string>{"3 5"});
  auto warnings = g.lines_of("x");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "fields.zx: `Gone` has a saved value but isn't an EDIT field (any more); ignoring it",
                          "fields.zx: the saved value for `Score` doesn't fit its type any more; using the script's default",
                          "fields.zx: `Shown` has a saved value but isn't an EDIT field (any more); ignoring it"}));
}

// Instances of one class in one pass share the match of their saved names to its
// fields; each still gets its own values and its own warnings, in entity order, as
// instances made one by one do, and a changed class is matched again.
TEST(Lifecycle, InstancesOfOneClassTakeSavedValuesAsIfMadeOneByOne) {
  const std::string before =
      "CREATE Fields[\n"
      "  EDIT INTEGER Lives: 1\n"
      "  EDIT INTEGER Score: 5\n"
      "  INTEGER Plain: 0\n"
      "  CREATE Init()[ DISPLAY[Lives, Score] ]\n"
      "]\n";
  const std::string after =
      "CREATE Fields[\n"
      "  INTEGER Lives: 1\n"
      "  EDIT INTEGER Score: 5\n"
      "  CREATE Init()[ DISPLAY[Lives, Score] ]\n"
      "]\n";
  struct Row {
    const char* name;
    const char* path;
    std::map<std::string, EditValue> values;
    const char* shown;  // Init's line with the first file
  };
  const Row rows[] = {
      {"a", "fields.zx", {{"Lives", std::int64_t{3}}, {"Plain", std::int64_t{2}}}, "3 5"},
      {"b", "fields.zx", {{"Lives", std::int64_t{4}}, {"Plain", std::int64_t{7}}}, "4 5"},
      {"c", " fields.zx", {{"Lives", std::int64_t{6}}, {"Plain", std::int64_t{1}}}, "6 5"},
      {"d", "./fields.zx", {{"Lives", std::int64_t{8}}, {"Plain", std::int64_t{1}}}, "8 5"},
      {"e", "fields.zx", {{"Score", 2.5}, {"Gone", true}}, "1 5"},
      {"f", "fields.zx", {{"Score", std::int64_t{9}}}, "1 9"},
      {"g", "fields.zx", {}, "1 5"},
      {"h", "fields.zx", {{"Lives", std::int64_t{2}}, {"Plain", std::int64_t{7}}}, "2 5"},
  };
  // The same entities, each instance made alone without the pass's cache.
  auto one_by_one = [&](const std::string& text) {
    Game g;
    g.project.write("fields.zx", text);
    std::optional<resource::Resources> resources;
    if (auto res = g.world().get_resource<resource::Resources>()) resources = *res;
    for (const Row& row : rows) {
      ecs::Entity e = g.spawn(row.name, row.path, row.values);
      load_script_instance(g.world(), e, trim_view(row.path), resources);
    }
    return g.lines_of("x");
  };

  Game g;
  g.project.write("fields.zx", before);
  for (const Row& row : rows) g.spawn(row.name, row.path, row.values);
  g.frame(0.1f);
  for (const Row& row : rows) EXPECT_EQ(g.lines_of(row.name), std::vector<std::string>{row.shown}) << row.name;
  const std::vector<std::string> first = g.lines_of("x");
  EXPECT_EQ(first, one_by_one(before));
  EXPECT_EQ(first.size(), 7u) << ::testing::PrintToString(first);
  EXPECT_EQ(first[2], "fields.zx: `Plain` has a saved value but isn't an EDIT field (any more); ignoring it");

  g.project.write("fields.zx", after);
  const std::size_t from = g.lines().size();
  for (int i = 0; i < 7; ++i) g.frame(0.1f);
  std::vector<std::string> second;
  for (const std::string& line : g.lines(from))
    if (line.starts_with("x: ") && !line.starts_with("x: reloaded")) second.push_back(line.substr(3));
  EXPECT_EQ(second, one_by_one(after));
  EXPECT_EQ(second.front(), "fields.zx: `Lives` has a saved value but isn't an EDIT field (any more); ignoring it");
}

TEST(Lifecycle, MissingResourcesAndFilesAreReported) {
  {
    Game g(false);
    g.spawn("e", "a.zx");
    g.frame(0.1f);
    EXPECT_EQ(g.lines_of("x"), std::vector<std::string>{"a.zx: no project resources available"});
  }
  {
    Game g;
    g.spawn("e", "missing.zx");
    g.frame(0.1f);
    auto lines = g.lines_of("x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("missing.zx: ")) << lines[0];
  }
}

TEST(Paths, TrimAndStem) {
  EXPECT_EQ(trim_path("\u3000 a b.zx\u00A0\t"), "a b.zx");
  EXPECT_EQ(trim_path(" \u2003 "), "");
  const std::pair<const char*, const char*> stems[] = {
      {"scripts/Player.zx", "Player"}, {".zx", ".zx"}, {"dir\\noext", "noext"}, {"a/b.c.x", "b.c"}};
  for (auto [path, stem] : stems) EXPECT_EQ(file_stem(path), stem) << path;
}

}  // namespace
}  // namespace zub::script::test

namespace zub::script::test {
namespace {

TEST(Lifecycle, AFailingScriptSystemKeepsTheRuntime) {
  Game g;
  g.project.write("life.zx", kLife);
  g.spawn("hero", "life.zx");
  g.frame(0.1f);
  // Without Time the system fails after it has taken the runtime out.
  g.world().remove_resource<core::Time>();
  EXPECT_ANY_THROW(run_x_scripts(g.world()));
  EXPECT_TRUE(g.world().has_resource<ScriptRuntime>());
  EXPECT_FALSE(g.world().resource<ScriptRuntime>()->instances.empty());
}

}  // namespace
}  // namespace zub::script::test
