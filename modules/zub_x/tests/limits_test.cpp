// Limits that keep a runaway script from taking the game down: the call
// depth, the step budget, the size of built lists and texts, values that
// contain themselves, and deep nesting.

#include <pthread.h>

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

std::unique_ptr<Interpreter> load(TestHost& host, std::string_view source) {
  auto interp = std::make_unique<Interpreter>("limits.zx");
  auto program = parse_program(source);
  EXPECT_TRUE(program) << program.error().message;
  auto r = interp->run_program(*program, host);
  EXPECT_TRUE(r) << r.error().message;
  return interp;
}

TEST(Limits, RecursionFailsAtTheCall201AndLeavesTheInterpreterUsable) {
  TestHost host;
  Interpreter interp("limits.zx");
  auto program = parse_program(
      "INTEGER Calls: 0\n"
      "INTEGER CREATE Down(INTEGER n)[\n"
      "  Calls: Calls + 1\n"
      "  GIVE Down(n + 1)\n"
      "]\n"
      "INTEGER CREATE Depth(INTEGER n)[\n"
      "  IF(n == 0)[ GIVE 0 ]\n"
      "  GIVE 1 + Depth(n - 1)\n"
      "]\n");
  ASSERT_TRUE(program);
  ASSERT_TRUE(interp.run_program(*program, host));
  auto r = interp.call_function("Down", {XValue::integer(0)}, host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "too much recursion");
  EXPECT_EQ(r.error().line, 4u);
  EXPECT_EQ(r.error().file, "limits.zx");
  EXPECT_EQ(interp.depth(), 0u);
  EXPECT_EQ(interp.global("Calls")->as_int(), 200);

  // 200 active calls are allowed: the host's call plus 199 nested ones.
  auto ok = interp.call_function("Depth", {XValue::integer(199)}, host);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->as_int(), 199);
  EXPECT_FALSE(interp.call_function("Depth", {XValue::integer(200)}, host));
}

TEST(Limits, EndlessLoopRunsOutOfStepsAtTheLoopLine) {
  const char* budget = "script ran too long without returning (infinite LOOP?)";
  struct Row {
    const char* source;
    uint32_t line;
  } rows[] = {
      {"DISPLAY[1]\nLOOP(TRUE)[ ]\n", 2},
      // Steps: the declaration, the LOOP, then two per round (the round and its
      // statement), so step 5000001 is a round of the LOOP.
      {"INTEGER i: 0\nLOOP(TRUE)[\n  i: i + 1\n]\n", 2},
      {"LOOP(TRUE)[\n  DISPLAY[]\n]\n", 2},
      {"INTEGER i: 0\nDISPLAY[]\nLOOP(TRUE)[\n  i: i + 1\n]\n", 4},
      {"GRAB i IN 100000000000 [ ]\n", 1},
  };
  for (const Row& r : rows) {
    ScriptRun run(r.source);
    ASSERT_TRUE(run.error) << r.source;
    EXPECT_EQ(run.error->message, budget);
    EXPECT_EQ(run.error->line, r.line) << r.source;
  }

  // Each call from the host starts with the whole budget.
  TestHost host;
  auto interp = load(host, "CREATE Spin()[ LOOP(TRUE)[ ] ]\nCREATE Nop()[ ]\n");
  for (int i = 0; i < 2; ++i) {
    auto r = interp->call_function("Spin", {}, host);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, budget);
    EXPECT_EQ(r.error().line, 1u);
  }
  EXPECT_TRUE(interp->call_function("Nop", {}, host));
}

TEST(Limits, LastStepOfTheBudgetStillRuns) {
  TestHost host;
  auto program = parse_program("DISPLAY[1]\nDISPLAY[2]\n");
  Interpreter interp("limits.zx");
  interp.set_steps(Interpreter::kStepBudget - 1);
  auto r = interp.run_program(*program, host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().line, 2u);
  EXPECT_EQ(host.lines, std::vector<std::string>{"1"});
}

// A count the host sets far past the budget stays spent: it never wraps round
// to a count with steps left.
TEST(Limits, ACountFarPastTheBudgetStaysSpent) {
  auto program = parse_program("DISPLAY[1]\n");
  for (uint64_t set : {Interpreter::kStepBudget, Interpreter::kStepBudget + 1, uint64_t(1) << 63,
                       UINT64_MAX - Interpreter::kStepBudget, UINT64_MAX - 1, UINT64_MAX}) {
    SCOPED_TRACE(set);
    TestHost host;
    Interpreter interp("limits.zx");
    interp.set_steps(set);
    auto r = interp.run_program(*program, host);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kStepBudgetMessage);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_GT(interp.steps(), Interpreter::kStepBudget);
  }
}

// Where the budget stops a script, for every budget from one step up: the line
// of each stop, and the steps it spent when that is not the budget and one.
// "r" marks a built-in's refusal of more steps than are left, "e" a failure of
// the script's own (where the sweep ends); "ok" the first budget it finishes
// within, after the steps the whole run spends.
std::string budget_stops(std::string_view source) {
  auto program = parse_program(source);
  EXPECT_TRUE(program) << program.error().message;
  if (!program) return {};
  auto run_with = [&](uint64_t allowed, Interpreter& interp) {
    TestHost host;
    interp.set_steps(Interpreter::kStepBudget - allowed);
    return interp.run_program(*program, host);
  };
  Interpreter whole("limits.zx");
  run_with(Interpreter::kStepBudget, whole);
  std::string out = fmt::format("{}:", whole.steps());
  for (uint64_t allowed = 1; allowed <= 80; ++allowed) {
    Interpreter interp("limits.zx");
    auto r = run_with(allowed, interp);
    if (r) return out + " ok";
    const std::string& m = r.error().message;
    const uint64_t spent = interp.steps() - (Interpreter::kStepBudget - allowed);
    out += fmt::format(" {}", r.error().line);
    if (m != kStepBudgetMessage) out += m.starts_with(kStepBudgetMessage) ? "r" : "e";
    if (spent != allowed + 1) out += fmt::format("/{}", spent);
    if (!m.starts_with(kStepBudgetMessage)) return out;
  }
  return out;
}

TEST(Limits, TheBudgetStopsEachProgramAtTheSameSteps) {
  struct Row {
    const char* source;
    const char* stops;
  } rows[] = {
      // A loop whose body takes the short ways, and one whose body does not.
      {"INTEGER i: 0\nINTEGER s: 0\nLOOP(i < 4)[\n  i: i + 1\n  s: s + i\n]\nDISPLAY[s]\n",
       "16: 2 3 3 4 5 3 4 5 3 4 5 3 4 5 7 ok"},
      {"INTEGER i: 0\nLOOP(i < 3)[\n  i: i + 1\n  IF(i == 2)[ DISPLAY[i] ] ELSE [ DISPLAY[0] ]\n]\n",
       "14: 2 2 3 4 4 2 3 4 4 2 3 4 4 ok"},
      // Nested calls and recursion.
      {"INTEGER CREATE Add(INTEGER a, INTEGER b)[\n  GIVE a + b\n]\nINTEGER CREATE Twice(INTEGER a)[\n"
       "  INTEGER t: Add(a, a)\n  GIVE Add(t, 1)\n]\nDISPLAY[Twice(Twice(2))]\n",
       "9: 5 2 6 2 5 2 6 2 ok"},
      {"INTEGER CREATE F(INTEGER n)[\n  IF(n < 2)[ GIVE n ]\n  GIVE F(n - 1) + F(n - 2)\n]\nDISPLAY[F(5)]\n",
       "31: 2 3 2 3 2 3 2 3 2 2 2 2 2 2 2 3 2 2 2 2 2 3 2 3 2 2 2 2 2 2 ok"},
      // GRAB over a list and a count, with SKIP and EXIT.
      {"INDEX L: [3, 1, 2, 5]\nINTEGER s: 0\nGRAB x IN L [\n  IF(x == 1)[ SKIP ]\n  IF(x == 5)[ EXIT ]\n"
       "  s: s + x\n]\nGRAB i IN 3 [ s: s + i ]\nDISPLAY[s]\n",
       "30: 2 3 3r/3 3r/3 3r/3 3r/3 3 4 5 6 3 4 4 3 4 5 6 3 4 5 5 8 8 8 8 8 8 8 9 ok"},
      // Methods of an instance, and a failure inside a call.
      {"CREATE P[\n  INTEGER N: 0\n  CREATE Up(INTEGER by)[ N: N + by ]\n]\nP p: NEW P\nGRAB i IN 3 [ p.Up(i) ]\n"
       "DISPLAY[p.N]\n",
       "12: 6 6 6 3 6 6 3 6 6 3 7 ok"},
      {"INTEGER CREATE Bad(INTEGER n)[\n  INTEGER k: n + 1\n  GIVE k / 0\n]\nDISPLAY[1]\nDISPLAY[Bad(2)]\n",
       "4: 6 2 3 3e/4"},
      // Built-ins that count the items they go through.
      {"INDEX L: RANGE(6)\nSTRING t: STRING(L)\nINDEX c: L + L\nDISPLAY[t.Split(\",\")]\n",
       "35: 1r/1 2 2 2 2 2 2 2 3 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 3r/10 4 "
       "4r/23 4r/23 4r/23 4r/23 4r/23 4r/23 4 4 4 4 4 4 ok"},
  };
  for (const Row& r : rows) EXPECT_EQ(budget_stops(r.source), r.stops) << r.source;
}

// Each resume of a coroutine starts with the whole budget: the steps each one
// spends, and where one that never waits stops.
TEST(Limits, EachResumeOfACoroutineSpendsTheSameSteps) {
  TestHost host;
  auto interp = load(host,
                     "CREATE C[\n  INTEGER T: 0\n  INTEGER CREATE Add(INTEGER a)[ GIVE a + T ]\n"
                     "  CREATE Run(INTEGER n)[\n    GRAB i IN n [\n      INTEGER k: 0\n"
                     "      LOOP(k < i)[ k: k + 1 ]\n      T: Add(k)\n      WAIT i\n    ]\n  ]\n"
                     "  CREATE Spin()[\n    INTEGER k: 0\n    LOOP(TRUE)[ k: k + 1 ]\n  ]\n]\n");
  auto self = interp->instantiate_by_name("C", {}, host);
  ASSERT_TRUE(self) << self.error().message;
  auto co = interp->start_coroutine(&*self, "Run", {XValue::integer(4)}, host);
  ASSERT_TRUE(co) << co.error().message;
  std::string spent;
  for (int i = 0; i < 6; ++i) {
    auto r = interp->resume_coroutine(*co, host);
    ASSERT_TRUE(r) << r.error().message;
    spent += fmt::format("{} ", interp->steps());
    if (r->is_finished()) break;
  }
  EXPECT_EQ(spent, "10 12 15 18 1 ");
  auto spin = interp->start_coroutine(&*self, "Spin", {}, host);
  ASSERT_TRUE(spin);
  auto r = interp->resume_coroutine(*spin, host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kStepBudgetMessage);
  EXPECT_EQ(r.error().line, 14u);
  EXPECT_EQ(interp->steps(), Interpreter::kStepBudget + 1);
}

TEST(Limits, HugeListsAreRefusedBeforeTheyAreMade) {
  struct Row {
    const char* source;
    const char* error;
  } rows[] = {
      {"DISPLAY[LENGTH(RANGE(0, 10000000))]\n", ""},
      {"DISPLAY[RANGE(0, 10000001)]\n", "RANGE is too large"},
      {"DISPLAY[RANGE(-4611686018427387904, 4611686018427387904)]\n", "RANGE is too large"},
      {"DISPLAY[RANGE(-9223372036854775807 - 1, 9223372036854775807)]\n", "RANGE is too large"},
      {"DISPLAY[RANGE(2.5)]\n", "RANGE expects INTEGERs"},
      {"DISPLAY[RANGE(\"3\")]\n", "RANGE expects INTEGERs"},
      {"DISPLAY[RANGE()]\n", "RANGE(n) or RANGE(start, end)"},
      {"DISPLAY[RANGE(1, 2, 3)]\n", "RANGE(n) or RANGE(start, end)"},
      {"STRING s: \"xxxxxxxxxxxxxxxx\"\nLOOP(TRUE)[ s: s + s ]\n", "text is too large (a text holds at most 128 MiB)"},
      {"INDEX l: RANGE(9000000)\nINDEX m: l + l\n", "list is too large (a list holds at most 16777216 items)"},
      // Each item joined is a step: doubling a list ends at the budget before the size limit.
      {"INDEX l: [1, 2, 3, 4]\nLOOP(TRUE)[ l: l + l ]\n",
       "script ran too long without returning (infinite LOOP?): the step budget ran out (4194338 of its 5000000 "
       "steps spent) in one operation that needed 4194304 more, a step for each item, or 64 bytes of text, it goes "
       "through"},
  };
  for (const auto& r : rows) {
    ScriptRun run(r.source);
    EXPECT_EQ(run.message(), r.error) << r.source;
  }
  ScriptRun small("DISPLAY[RANGE(3), RANGE(2, 5), RANGE(5, 2), RANGE(0), RANGE(-3), RANGE(2.0)]\n");
  EXPECT_EQ(small.out(), "[0, 1, 2] [2, 3, 4] [] [] [] [0, 1]");
}

// What a round of a loop body declares is gone when the round ends: the
// next round does not start while the last one's list is still held. Each
// round asks the host how many values are alive before it makes its own.
TEST(Limits, ARoundsValuesAreFreedWhenTheRoundEnds) {
  const char* bodies[] = {
      "GRAB r IN 4 [\n  Debug.Probe()\n  INDEX L: [r]\n]\n",
      "INTEGER r: 0\nLOOP (r < 4)[\n  Debug.Probe()\n  INDEX L: [r]\n  r: r + 1\n]\n",
      "GRAB r IN 4 [\n  Debug.Probe()\n  IF (TRUE)[ OBJECT O: {r: r} ]\n  INDEX L: [r]\n]\n",
      // Locals of plain kinds beside the list, before it, after it and in an
      // inner block: the round lets go of the list wherever it lies among them.
      "INTEGER r: 0\nLOOP (r < 4)[\n  Debug.Probe()\n  INTEGER a: r\n  FLOAT b: 0.5\n  INDEX L: [r]\n  r: r + 1\n]\n",
      "INTEGER r: 0\nLOOP (r < 4)[\n  Debug.Probe()\n  INDEX L: [r]\n  INTEGER a: r\n  BOOL b: TRUE\n  r: r + 1\n]\n",
      "GRAB r IN 4 [\n  Debug.Probe()\n  INTEGER a: r\n  IF (a >= 0)[\n    FLOAT b: 1.5\n    INDEX S: [a, b]\n"
      "    VECTOR v: VECTOR(1, 2, 3)\n  ]\n  INTEGER c: a\n]\n",
      "INTEGER r: 0\nLOOP (r < 4 AND r >= 0)[\n  Debug.Probe()\n  INTEGER a: r\n  OBJECT O: {r: a}\n  FLOAT b: 0.5\n"
      "  r: r + 1\n]\n",
      // Values declared only in inner loops, whose rounds end by their
      // condition, EXIT or SKIP, with the inner loop in an IF or two deep.
      "GRAB r IN 4 [\n  Debug.Probe()\n  INTEGER i: 0\n  LOOP (i < 2)[\n    INDEX L: [r, i]\n    i: i + 1\n  ]\n]\n",
      "INTEGER r: 0\nLOOP (r < 4)[\n  Debug.Probe()\n  LOOP (TRUE)[\n    INDEX L: [r]\n    EXIT\n  ]\n  r: r + 1\n]\n",
      "GRAB r IN 4 [\n  Debug.Probe()\n  INTEGER i: 0\n  LOOP (i < 3 AND r >= 0)[\n    OBJECT O: {i: i}\n"
      "    i: i + 1\n    IF (i == 2)[ EXIT ]\n  ]\n]\n",
      "GRAB r IN 4 [\n  Debug.Probe()\n  INTEGER i: 0\n  LOOP (i < 3 AND [r][0] >= 0)[\n    i: i + 1\n"
      "    INDEX s: [i, i]\n    IF (i < 3)[ SKIP ]\n  ]\n]\n",
      "GRAB r IN 4 [\n  Debug.Probe()\n  GRAB k IN [[r], [r, r]] [\n    INDEX M: k\n    IF (r >= 0)[ EXIT ]\n  ]\n]\n",
      "INTEGER r: 0\nLOOP (r < 4)[\n  Debug.Probe()\n  IF (r >= 0)[\n    INTEGER j: 0\n"
      "    LOOP (j < 2)[\n      OBJECT O: {j: j}\n      j: j + 1\n    ]\n  ]\n  r: r + 1\n]\n",
      "GRAB r IN 4 [\n  Debug.Probe()\n  INDEX A: [r]\n  GRAB a IN 2 [\n    GRAB b IN 2 [\n      INDEX L: [a, b]\n"
      "      IF (b == 1)[ EXIT ]\n    ]\n    OBJECT O: {a: a}\n  ]\n  OBJECT T: {r: r}\n]\n",
  };
  for (const char* body : bodies) {
    for (bool in_function : {false, true}) {
      std::string source = in_function ? std::string("CREATE F()[\n") + body + "]\nF()\n" : body;
      TestHost host;
      std::vector<size_t> alive;
      host.member = [&](std::string_view, std::string_view, std::span<XValue>) -> HostResult {
        alive.push_back(x_live_objects());
        return XValue::null();
      };
      ScriptRun run("TAKE Debug\n" + source, host);
      EXPECT_EQ(run.message(), "") << source;
      ASSERT_EQ(alive.size(), 4u) << source;
      for (size_t n : alive) EXPECT_EQ(n, alive[0]) << source;
    }
  }
}

// The memory the scripts' values hold is bounded as their time is: past
// the limit the script that holds it fails with a message naming it.
TEST(Limits, MemoryHeldByValuesIsBounded) {
  const size_t limit = size_t(64) << 20;
  x_set_held_limit(limit);
  struct Row {
    const char* source;
    uint32_t line;
  } rows[] = {
      // A million INTEGERs are 32 MB: the third list passes the limit.
      {"INDEX All: []\nLOOP (TRUE)[\n  All.Add(RANGE(1000000))\n]\n", 2},
      {"INDEX All: []\nCREATE Keep()[ All.Add(RANGE(1000000)) ]\nGRAB i IN 10 [ Keep() ]\n", 3},
      {"OBJECT O: {}\nGRAB i IN 10000000 [ O[\"key \" + i]: i ]\n", 2},
      {"INDEX L: []\nGRAB i IN 10000000 [ L.Add(\"text \" + i) ]\n", 2},
      // Items copied from a local or a constant count as the list grows.
      {"CREATE Fill()[\n  INDEX L: []\n  STRING t: \"x\"\n  GRAB i IN 10000000 [ L.Add(t) ]\n]\nFill()\n", 4},
      {"CREATE Fill()[\n  INDEX L: []\n  GRAB i IN 10000000 [ L.Add(0) ]\n]\nFill()\n", 3},
      // A text grown in place counts as it grows.
      {"CREATE Grow()[\n  STRING s: \"\"\n  GRAB i IN 10000000 [ s: s + \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" ]\n]\nGrow()\n", 3},
  };
  for (const Row& r : rows) {
    TestHost host;
    Interpreter interp("hog.zx");
    auto program = parse_program(r.source);
    ASSERT_TRUE(program) << r.source;
    auto ran = interp.run_program(*program, host);
    ASSERT_FALSE(ran) << r.source;
    const std::string shown = fmt_x_error(interp.attach_file(ran.error()));
    EXPECT_TRUE(shown.starts_with(fmt::format("hog.zx:{}: script holds too much memory: ", r.line))) << shown;
    EXPECT_NE(shown.find("(the limit is 64 MiB)"), std::string::npos) << shown;
  }
  // What stays under the limit runs, and what failed has let go of its values.
  ScriptRun fits("GRAB i IN 10 [ INDEX L: RANGE(1000000) ]\nDISPLAY[\"done\"]\n");
  EXPECT_EQ(fits.out(), "done");
  EXPECT_LT(x_held_bytes(), limit);
  x_set_held_limit(kDefaultHeldLimit);
}

// A script stopped by a budget says which one: a few rounds that double a
// list spend the steps in the work on its items, not in an endless LOOP, and
// say how far they got; a text that doubles stops at its size.
TEST(Limits, StoppedScriptsSayWhichBudgetRanOut) {
  struct Row {
    const char* source;
    const char* message;
  } rows[] = {
      {"INDEX L: [1]\nGRAB i IN 40 [\n  L: L + L\n]\n",
       "script ran too long without returning (infinite LOOP?): the step budget ran out (4194348 of its 5000000 steps "
       "spent) in one operation that needed 4194304 more, a step for each item, or 64 bytes of text, it goes through"},
      {"INDEX L: [1]\nGRAB i IN 40 [\n  GRAB x IN L + L [ EXIT ]\n  L: L + L\n]\n",
       "script ran too long without returning (infinite LOOP?): the step budget ran out (4194397 of its 5000000 steps "
       "spent) in one operation that needed 1048576 more, a step for each item, or 64 bytes of text, it goes through"},
      {"STRING T: \"x\"\nGRAB i IN 40 [\n  T: T + T\n]\n", "text is too large (a text holds at most 128 MiB)"},
  };
  for (const Row& r : rows) {
    ScriptRun run(r.source);
    ASSERT_TRUE(run.error) << r.source;
    EXPECT_EQ(run.error->message, r.message) << r.source;
    EXPECT_EQ(run.error->line, 3u) << r.source;
  }
}

// Making a RANGE's items counts against the step budget, one step per four
// items: the largest RANGE fits in one call, a loop of them ends at the budget.
TEST(Limits, RangeItemsCountAgainstTheBudget) {
  TestHost host;
  Interpreter interp("range.zx");
  auto program = parse_program("INDEX L: RANGE(4000)\nINDEX S: RANGE(3)\n");
  ASSERT_TRUE(interp.run_program(*program, host));
  EXPECT_EQ(interp.steps(), 2u + 1000u);
  ScriptRun largest("DISPLAY[LENGTH(RANGE(0, 10000000))]\n");
  EXPECT_EQ(largest.out(), "10000000");
  ScriptRun loop("LOOP (TRUE)[\n  INDEX L: RANGE(10000000)\n]\n");
  ASSERT_TRUE(loop.error);
  EXPECT_EQ(loop.error->message,
            "script ran too long without returning (infinite LOOP?): the step budget ran out (2500005 of its 5000000 "
            "steps spent) in one operation that needed 2500000 more, a step for each item, or 64 bytes of text, it "
            "goes through");
  EXPECT_EQ(loop.error->line, 2u);
}

// Turning a value into text is work in proportion to the items written: each
// item of a list or object is a step, whatever asks for the text, so a huge
// list turned into text ends at the budget like the loop that would write it.
TEST(Limits, TurningValuesIntoTextCountsAgainstTheBudget) {
  // Each body runs with 1000 steps left, too few for the 2000 items of L.
  struct Row {
    const char* body;
    uint32_t line;
  } rows[] = {
      {"STRING s: STRING(L)", 1},
      {"STRING s: \"a\" + L", 1},
      {"STRING s: L + \"a\"", 1},
      {"STRING s: L.Join(\",\")", 1},
      {"STRING s: [1, L].Join(\"\")", 1},
      {"INDEX M: [L]\nSTRING s: STRING({m: M})", 2},
      {"CREATE F()[\n  STRING s: \"a\"\n  s: s + L\n]\nF()", 3},
      {"INTEGER v: O[L]", 1},
      {"O[L]: 1", 1},
      {"BOOL b: O.Has(L)", 1},
      {"BOOL b: \"abc\".Contains(L)", 1},
      {"BOOL b: \"abc\".StartsWith(L)", 1},
      {"INDEX p: \"abc\".Split(L)", 1},
      {"STRING r: \"abc\".Replace(\"b\", L)", 1},
      {"DISPLAY[L]", 1},
  };
  for (const Row& r : rows) {
    TestHost host;
    auto interp = load(host, "INDEX L: RANGE(2000)\nOBJECT O: {}\n");
    interp->set_steps(Interpreter::kStepBudget - 1000);
    auto program = parse_program(r.body);
    ASSERT_TRUE(program) << r.body;
    auto ran = interp->run_program(*program, host);
    ASSERT_FALSE(ran) << r.body;
    EXPECT_EQ(ran.error().message, kStepBudgetMessage) << r.body;
    EXPECT_EQ(ran.error().line, r.line) << r.body;
  }
  // The largest list, and a loop of modest conversions each within the
  // budget, end at the budget with the whole of it; the loop's last one
  // counts the 688890 bytes it made after its items.
  struct Whole {
    const char* source;
    std::string message;
  } wholes[] = {
      {"INDEX L: RANGE(-8169662, 7940)\nSTRING s: STRING(L)\n", std::string(kStepBudgetMessage)},
      {"INDEX S: RANGE(100000)\nLOOP(TRUE)[\n  STRING s: STRING(S)\n]\n",
       std::string(kStepBudgetMessage) +
           ": the step budget ran out (4998664 of its 5000000 steps spent) in one operation that needed 10763 more, a "
           "step for each item, or 64 bytes of text, it goes through"},
  };
  for (const Whole& w : wholes) {
    ScriptRun run(w.source);
    EXPECT_EQ(run.message(), w.message) << w.source;
  }
}

TEST(Limits, EachItemWrittenIsOneStep) {
  struct Row {
    const char* source;
    uint64_t steps;
  } rows[] = {
      {"STRING s: STRING(5)\n", 1},
      {"STRING s: STRING([1, [2, 3]])\n", 5},
      {"STRING s: [1, [2, 3]].Join(\"\")\n", 5},
      {"STRING s: \"a\" + {a: 1, b: [2]}\n", 4},
      {"DISPLAY[[1, 2], 3]\n", 3},
      {"OBJECT O: {}\nO[[1, 2]]: 1\n", 4},
  };
  for (const Row& r : rows) {
    ScriptRun run(r.source);
    EXPECT_EQ(run.message(), "") << r.source;
    EXPECT_EQ(run.interp.steps(), r.steps) << r.source;
  }
}

// A built-in that goes through a list's, an object's or a text's items costs a step per
// item, as the loop doing it would: ten items more cost `per_item` times ten steps more,
// over what the same program costs without the call.
TEST(Limits, EachItemABuiltInGoesThroughIsOneStep) {
  struct Row {
    const char* call;  // on `l` (a list of zeros), `o` (an object) or `t` (a text), each of n items
    uint64_t per_item;
  } rows[] = {
      {"INTEGER f: l.Find(1)", 1},        {"BOOL f: l.Contains(1)", 1},   {"INDEX c: l.Copy()", 1},
      {"l.Reverse()", 1},                 {"INDEX c: l + l", 2},          {"l.Insert(0, 1)", 1},
      {"l.Remove(0)", 1},                 {"l.Clear()", 1},               {"INDEX k: o.Keys()", 1},
      {"INDEX p: t.Split(\"\")", 1},      {"INDEX p: t.Split(\"a\")", 1}, {"GRAB i IN l [ EXIT ]", 1},
      {"GRAB k IN o [ EXIT ]", 1},        {"GRAB c IN t [ EXIT ]", 1},    {"INTEGER f: l.Find(0)", 0},
      {"l.Insert(LENGTH(l), 1)", 0},      {"INTEGER c: l.Remove(-1)", 0},
  };
  auto steps = [](size_t n, const std::string& call) {
    std::string list, object;
    for (size_t i = 0; i < n; ++i) {
      list += i ? ", 0" : "0";
      object += fmt::format("{}k{}: 0", i ? ", " : "", i);
    }
    ScriptRun run("INDEX l: [" + list + "]\nOBJECT o: {" + object + "}\nSTRING t: \"" + std::string(n, 'a') + "\"\n" +
                  call + "\n");
    EXPECT_EQ(run.message(), "") << call;
    return run.interp.steps();
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    const uint64_t with = steps(13, r.call) - steps(3, r.call), without = steps(13, "") - steps(3, "");
    EXPECT_EQ(with - without, 10 * r.per_item);
  }
}

// A search reads its text and its pattern, a step for each 64 bytes, paid
// before it starts: a 16 MiB text searched for a 128 KiB pattern that nearly
// matches everywhere is one quick search, and a loop of them ends at the
// budget, as does one search begun with too few steps left.
TEST(Limits, TextSearchesCountTheirBytesAgainstTheBudget) {
  const std::string setup =
      "STRING T: \"a\"\nGRAB i IN 24 [ T: T + T ]\nSTRING P: \"a\"\nGRAB i IN 17 [ P: P + P ]\nP: P + \"b\"\n"
      "STRING Q: \"b\" + P\n";
  const char* searches[] = {
      "BOOL b: T.Contains(P)",      "BOOL b: T.Contains(Q)",  "BOOL b: T.StartsWith(P)",
      "INDEX l: T.Split(P)",        "INDEX l: T.Split(Q)",    "STRING r: T.Replace(P, \"x\")",
      "STRING r: T.Replace(Q, \"x\")",
  };
  for (const char* search : searches) {
    SCOPED_TRACE(search);
    ScriptRun loop(setup + "LOOP(TRUE)[\n  " + search + "\n]\n");
    const std::string refused = std::string(kStepBudgetMessage) + ": the step budget ran out (";
    ASSERT_TRUE(loop.error);
    EXPECT_TRUE(loop.error->message.starts_with(refused)) << loop.error->message;
    EXPECT_EQ(loop.error->line, 8u);

    TestHost host;
    auto interp = load(host, setup);
    interp->set_steps(Interpreter::kStepBudget - 1000);
    auto ran = interp->run_program(*parse_program(search), host);
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().message.starts_with(refused + "4999001 of its 5000000 steps spent)")) << ran.error().message;
  }
}

// Work on a text's bytes is a step for each 64 of them, whatever the work:
// joining, case and white space, replacing, comparing, turning into text,
// writing a line. With too few steps left for a text of 1 MiB each stops at
// the budget, and a loop that copies a 16 MiB text ends a frame there.
TEST(Limits, WorkOnTextCountsItsBytesAgainstTheBudget) {
  const char* setup =
      "STRING T: \"a\"\nGRAB i IN 20 [ T: T + T ]\nSTRING U: T.Replace(\"b\", \"c\")\n"
      "CREATE Append()[\n  STRING s: \"\"\n  s: s + T\n]\n";
  struct Row {
    const char* body;
    uint32_t line;
  } rows[] = {
      {"STRING u: T + \"x\"", 1},       {"STRING u: \"x\" + T", 1},           {"STRING u: T.Upper()", 1},
      {"STRING u: T.Lower()", 1},        {"STRING u: T.Trim()", 1},            {"STRING u: T.Replace(\"a\", \"b\")", 1},
      {"BOOL b: T == U", 1},             {"BOOL b: T < U", 1},                 {"STRING u: [T].Join(\"\")", 1},
      {"STRING u: STRING([T])", 1},      {"DISPLAY[T]", 1},                    {"Append()", 6},
  };
  const std::string refused = std::string(kStepBudgetMessage) + ": the step budget ran out (";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    TestHost host;
    auto interp = load(host, setup);
    interp->set_steps(Interpreter::kStepBudget - 1000);
    auto ran = interp->run_program(*parse_program(r.body), host);
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().message.starts_with(refused)) << ran.error().message;
    EXPECT_EQ(ran.error().line, r.line);
    EXPECT_TRUE(host.lines.empty());
  }
  ScriptRun loop("STRING T: \"a\"\nGRAB i IN 24 [ T: T + T ]\nLOOP(TRUE)[\n  STRING u: T + \"x\"\n]\n");
  ASSERT_TRUE(loop.error);
  EXPECT_TRUE(loop.error->message.starts_with(refused)) << loop.error->message;
  EXPECT_EQ(loop.error->line, 4u);
}

// A text past its size limit says what was being made: text of a value, or a
// DISPLAY line.
TEST(Limits, TooLargeConversionsSayWhatTheyWereMaking) {
  const std::string many = "STRING t: \"x\"\nGRAB i IN 20 [ t: t + t ]\nINDEX L: []\nGRAB i IN 70 [ L.Add(t) ]\n";
  struct Row {
    std::string line;
    const char* error;
  } rows[] = {
      {"STRING s: STRING(L)", "value is too large to turn into text"},
      {"STRING s: \"a\" + L", "value is too large to turn into text"},
      {"OBJECT O: {}\nO[L]: 1", "value is too large to turn into text"},
      {"DISPLAY[L]", "value is too large to display"},
  };
  for (const Row& r : rows) {
    ScriptRun run(many + r.line + "\n");
    EXPECT_EQ(run.message(), r.error) << r.line;
  }
}

TEST(Limits, ValuesThatContainThemselvesShowTheElision) {
  const char* setup = "INDEX L: [1]\nL.Add(L)\nOBJECT O: {}\nO.me: O\n";
  struct Row {
    const char* line;
    const char* out;
  } rows[] = {
      {"DISPLAY[L]", "[1, [...]]"},
      {"DISPLAY[O]", "{\"me\": {...}}"},
      {"DISPLAY[STRING(L)]", "[1, [...]]"},
      {"DISPLAY[\"x\" + L]", "x[1, [...]]"},
      {"DISPLAY[L.Join(\",\")]", "1,[1, [...]]"},
      {"DISPLAY[L == L, L[1] == L, L.Contains(L), L.Find(5)]", "TRUE TRUE TRUE -1"},
  };
  for (const auto& r : rows) {
    ScriptRun run(std::string(setup) + r.line + "\n");
    EXPECT_EQ(run.message(), "") << r.line;
    EXPECT_EQ(run.out(), r.out) << r.line;
  }
  const size_t before = x_live_objects();
  {
    XValue l = x_value_list({XValue::integer(1)});
    l.as_list().items.push_back(l);
    EXPECT_EQ(fmt_x_value(l), "[1, [...]]");
  }
  // The list holds itself: only the cycle collector frees it.
  x_collect_cycles();
  EXPECT_EQ(x_live_objects(), before);
}

TEST(Limits, DeepNestingIsBounded) {
  // A list nested a million deep is built, shown (bounded) and freed
  // without running out of stack.
  ScriptRun deep(
      "INDEX L: []\nGRAB i IN 1000000 [ L: [L] ]\nDISPLAY[LENGTH(STRING(L.Length))]\n"
      "DISPLAY[L]\n");
  // Display never fails on depth: past the limit the rest is elided, the
  // same way for DISPLAY, text conversion and joining.
  ASSERT_EQ(deep.message(), "");
  const std::string elided = std::string(101, '[') + "..." + std::string(101, ']');
  EXPECT_EQ(deep.out(), "1\n" + elided);
  ScriptRun deep_text(
      "INDEX L: []\nGRAB i IN 300 [ L: [L] ]\nSTRING s: STRING(L)\nDISPLAY[s == \"\" + L, [L].Join(\"\") == s]\n");
  EXPECT_EQ(deep_text.message(), "");
  EXPECT_EQ(deep_text.out(), "TRUE TRUE");

  // Deep expressions inside deep recursion end in an error, not a crash.
  std::string expr = "F(n + 1)";
  for (int i = 0; i < 120; ++i) expr = "(1 + " + expr + ")";
  std::string src = "INTEGER CREATE F(INTEGER n)[\n IF(n > 1000)[ GIVE 0 ]\n GIVE " + expr + "\n]\nDISPLAY[F(0)]\n";
  ScriptRun nested(src);
  ASSERT_TRUE(nested.error);
  EXPECT_EQ(nested.message(), "too much recursion");
}

// Runs `body` on a thread with a 1 MiB stack, the size game threads often get.
void on_small_stack(std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 20);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Limits, LongChainsAreFlatCode) {
  auto repeat = [](std::string_view first, std::string_view link, size_t n) {
    std::string s(first);
    for (size_t i = 0; i < n; ++i) s += link;
    return s;
  };
  struct Row {
    std::string source;
    const char* out;
  } rows[] = {
      {"INTEGER s: " + repeat("1", " + 1", 9999) + "\nDISPLAY[s]\n", "10000"},
      {"DISPLAY[" + repeat("TRUE", " AND TRUE", 9999) + "]\n", "TRUE"},
      {"DISPLAY[" + repeat("FALSE", " OR 1 == 2", 9999) + "]\n", "FALSE"},
      {"DISPLAY[" + repeat("\"ab\"", ".Upper().Lower()", 500) + "]\n", "ab"},
      {"OBJECT O: {}\nO.a: O\nDISPLAY[" + repeat("O", ".a", 1000) + " == O]\n", "TRUE"},
      {"INDEX L: [0]\nL[0]: L\nDISPLAY[" + repeat("L", "[0]", 1000) + " == L]\n", "TRUE"},
      {"INTEGER CREATE F()[ GIVE 2 ]\nDISPLAY[" + repeat("F()", " * F()", 30) + "]\n", "2147483648"},
  };
  for (const Row& row : rows) {
    on_small_stack([&] {
      ScriptRun run(row.source);
      EXPECT_EQ(run.message(), "") << row.source.substr(0, 40);
      EXPECT_EQ(run.out(), row.out) << row.source.substr(0, 40);
    });
  }
}

// Every way into a script starts from a fresh budget, however much was spent
// before, and counts from zero: the same work spends the same steps, and a
// built-in refused more steps than are left says how many of the budget
// were spent, whichever way the script was entered.
TEST(Limits, EveryEntryCountsItsStepsFromZero) {
  const char* source =
      "INTEGER CREATE Work(INTEGER n)[\n"
      "  INDEX a: RANGE(n)\n"
      "  INDEX b: RANGE(n)\n"
      "  INDEX c: RANGE(n)\n"
      "  GIVE LENGTH(a) + LENGTH(c)\n"
      "]\n"
      "CREATE Thing[\n"
      "  INTEGER CREATE Run(INTEGER n)[ GIVE Work(n) ]\n"
      "  CREATE Go(INTEGER n)[\n"
      "    WAIT Work(n)\n"
      "  ]\n"
      "]\n";
  auto program = parse_program(source);
  ASSERT_TRUE(program) << program.error().message;
  struct Entry {
    const char* name;
    std::function<XResult<XValue>(Interpreter&, TestHost&, const XValue&, int64_t)> run;
    uint64_t spent;  // when the second RANGE is refused: a method goes through one more call
  };
  const std::vector<Entry> entries = {
      {"function", [](Interpreter& in, TestHost& h, const XValue&, int64_t n) {
         return in.call_function("Work", {XValue::integer(n)}, h);
       },
       2500002},
      {"method", [](Interpreter& in, TestHost& h, const XValue& self, int64_t n) {
         return in.call_method(self, "Run", {XValue::integer(n)}, h);
       },
       2500003},
      {"coroutine", [](Interpreter& in, TestHost& h, const XValue& self, int64_t n) -> XResult<XValue> {
         auto co = in.start_coroutine(&self, "Go", {XValue::integer(n)}, h);
         if (!co) return std::unexpected(co.error());
         auto r = in.resume_coroutine(*co, h);
         if (!r) return std::unexpected(r.error());
         return XValue::integer(int64_t(r->seconds));
       },
       2500003},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    std::optional<uint64_t> small_steps;
    TestHost host;
    Interpreter interp("entries.zx");
    ASSERT_TRUE(interp.run_program(*program, host));
    auto self = interp.instantiate_by_name("Thing", {}, host);
    ASSERT_TRUE(self) << self.error().message;
    for (uint64_t before : {uint64_t(0), Interpreter::kStepBudget - 1, Interpreter::kStepBudget + 9, UINT64_MAX}) {
      SCOPED_TRACE(before);
      interp.set_steps(before);
      auto r = e.run(interp, host, *self, 4000);
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->as_int(), 8000);
      // The same count whatever was spent before (the first run sets it).
      if (!small_steps) small_steps = interp.steps();
      EXPECT_EQ(interp.steps(), *small_steps);
      EXPECT_GT(interp.steps(), 3000u);
      EXPECT_LT(interp.steps(), 3020u);
      interp.set_steps(before);
      auto big = e.run(interp, host, *self, 10000000);
      ASSERT_FALSE(big);
      EXPECT_EQ(big.error().message,
                fmt::format("script ran too long without returning (infinite LOOP?): the step budget ran out ({} of "
                            "its 5000000 steps spent) in one operation that needed 2500000 more, a step for each "
                            "item, or 64 bytes of text, it goes through",
                            e.spent));
      EXPECT_EQ(big.error().line, 3u);
    }
  }
}

}  // namespace
}  // namespace zub::x::test
