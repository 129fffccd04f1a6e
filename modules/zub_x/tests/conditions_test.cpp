// Conditions and stores that take a short way give what the general way
// gives: the same lines, the same steps, and where the step budget runs out
// or an error is made, the same message at the same line.

#include <string>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `fast` gives what `general` gives at every budget, and frees all it made.
void expect_as_general(const std::string& fast, const std::string& general) {
  expect_same_at_every_budget(fast, general);
  std::string message, out;
  {
    ScriptRun run(general);
    message = run.message();
    out = run.out();
  }
  expect_run_frees_all(fast, fast, message, out);
}

// Stores into locals of every declared type, from locals, constants, items
// and cells of every kind: a local of a plain kind takes its value over with
// nothing to let go, the others hold and let go of what they are given, and
// a value the type does not take is converted or refused as before.
TEST(Conditions, StoresIntoLocalsOfEveryTypeTakeWhatTheGeneralWayTakes) {
  const std::string lead =
      "CREATE Pt[\n"
      "  INTEGER n\n"
      "  CREATE New()[ n: 4 ]\n"
      "]\n"
      "VOID CREATE Go(INDEX g, INDEX row, ANY w)[\n"
      "  INTEGER i: 0\n"
      "  INTEGER c: row[i]\n"
      "  FLOAT x: row[1]\n"
      "  BOOL b: row[2]\n"
      "  VECTOR v: row[3]\n"
      "  STRING t: row[4]\n"
      "  INDEX l: row[5]\n"
      "  ANY a: row[5]\n"
      "  Pt p: NEW Pt()\n"
      "  @BODY\n"
      "]\n"
      "Go([[1, TRUE, \"a\"], [2, FALSE, \"b\"], [3, TRUE, \"c\"]], [7, 2.5, TRUE, VECTOR(1, 2, 3), \"s\", [1]], "
      "2.5)\n";
  const struct {
    const char* body;
    const char* message;
    const char* out;
  } cases[] = {
      {"GRAB k IN 3 [\n"
       "    c: g[k][0]\n"
       "    x: g[k][0]\n"
       "    b: g[k][1]\n"
       "    v: VECTOR(k, 1, 2)\n"
       "    t: g[k][2]\n"
       "    l: g[k]\n"
       "    a: g[k][k]\n"
       "    a: c\n"
       "    a: t\n"
       "    p: NEW Pt()\n"
       "    DISPLAY[c, x, b, v, t, l, a, p.n]\n"
       "  ]",
       "",
       "1 1.0 TRUE (0.0, 1.0, 2.0) a [1, TRUE, \"a\"] a 4\n"
       "2 2.0 FALSE (1.0, 1.0, 2.0) b [2, FALSE, \"b\"] b 4\n"
       "3 3.0 TRUE (2.0, 1.0, 2.0) c [3, TRUE, \"c\"] c 4"},
      // A value held by a heap local let go of for a plain one, and back.
      {"GRAB k IN 4 [\n"
       "    a: l\n"
       "    a: k\n"
       "    a: row[3]\n"
       "    a: g[k % 3]\n"
       "    l: g[k % 3]\n"
       "  ]\n"
       "  DISPLAY[a, l, v]",
       "", "[1, TRUE, \"a\"] [1, TRUE, \"a\"] (1.0, 2.0, 3.0)"},
      {"INTEGER d: w", "d is INTEGER but got FLOAT (use INTEGER(x) to convert)", ""},
      {"c: row[1]", "c is INTEGER but got FLOAT (use INTEGER(x) to convert)", ""},
      {"b: g[0][0]", "b is BOOL but got INTEGER", ""},
      {"v: row[i]", "v is VECTOR but got INTEGER", ""},
      {"t: g[1][1]", "t is STRING but got BOOL (use STRING(x) to convert)", ""},
      {"x: g[2][2]", "x is FLOAT but got STRING", ""},
  };
  for (const auto& c : cases)
    expect_run_frees_all(c.body, with(lead, "@BODY", c.body), c.message, c.out);
}

// A declaration from an item of a local list at a local or constant index
// (`INTEGER v: board[i]`), of every type, over lists, an OBJECT's text keys,
// a text and indexes out of range or of other kinds, twice in a loop: what
// the item read through a list made on the spot (`[l[i]][0]`, the general
// way) gives, at every budget.
TEST(Conditions, DeclarationsFromItemsAtALocalOrConstantTakeWhatTheGeneralWayTakes) {
  const std::string lead =
      "VOID CREATE Go(ANY l, ANY i)[\n"
      "  GRAB k IN 2 [\n"
      "    @TYPE t: @E\n"
      "    DISPLAY[t]\n"
      "  ]\n"
      "]\n"
      "Go(@L, @I)\n";
  const char* items[][2] = {{"l[i]", "[l[i]][0]"}, {"l[1]", "[l[1]][0]"}, {"l[0]", "[l[0]][0]"}};
  const char* types[] = {"INTEGER", "FLOAT", "STRING", "ANY", "INDEX"};
  const char* rows[][2] = {
      {"[5, 6, 7]", "1"},      {"[5, 6, 7]", "3"},        {"[5, 6, 7]", "-1"},   {"[5, 6, 7]", "\"x\""},
      {"[5, 6, 7]", "1.0"},    {"[2.5, \"s\", [1]]", "1"}, {"[[1], 2.5]", "0"},  {"{a: 2, b: \"t\"}", "\"a\""},
      {"{a: 2}", "\"b\""},     {"\"text\"", "1"},        {"NULL", "0"},         {"[]", "0"},
  };
  for (const auto& item : items)
    for (const char* type : types)
      for (const auto& row : rows) {
        const std::string go = with(with(with(lead, "@TYPE", type), "@L", row[0]), "@I", row[1]);
        expect_as_general(with(go, "@E", item[0]), with(go, "@E", item[1]));
      }
}

// The forms a condition `@C` over a, b and w takes in the tests of sums
// below: an IF, the first and the second operand of a LOOP's AND, within an
// AND of three, and a value stored and listed.
const char* const kSumsLead =
    "VOID CREATE Go(ANY a, ANY b, ANY w)[\n"
    "  INTEGER n: 0\n"
    "  INTEGER hits: 0\n"
    "  LOOP (n < 4)[\n"
    "    IF (@C)[ hits: hits + 1 ]\n"
    "    IF (@C)[ hits: hits + 10 ] ELSE [ hits: hits + 100 ]\n"
    "    n: n + 1\n"
    "  ]\n"
    "  n: 0\n"
    "  LOOP (@C AND n < 6)[ n: n + 1 ]\n"
    "  INTEGER m: 0\n"
    "  LOOP (m < 6 AND @C)[ m: m + 1 ]\n"
    "  INTEGER k: 0\n"
    "  LOOP (k < 6 AND @C AND k >= 0)[ k: k + 1 ]\n"
    "  ANY held: \"text\"\n"
    "  held: @C\n"
    "  INDEX l: [@C, n]\n"
    "  DISPLAY[hits, n, m, k, held, l]\n"
    "]\n"
    "FLOAT z: 0.0\n"
    "Go(@X, @Y, @W)\n";

// Each condition (its operands marked `$a`, `$b`) in every form of kSumsLead
// with each row of a, b (and w, else 0) gives what it gives with `$a` and
// `$b` read through `[a][0]` and `[b][0]`, which takes the general way.
template <size_t C, size_t R, size_t N>
void expect_sums_as_general(const char* const (&conditions)[C], const char* const (&rows)[R][N]) {
  for (const char* cond : conditions)
    for (const auto& row : rows) {
      const std::string go = with(with(with(kSumsLead, "@X", row[0]), "@Y", row[1]), "@W", N > 2 ? row[N - 1] : "0");
      const std::string fast = with(go, "@C", with(cond, "$", ""));
      const std::string general = with(go, "@C", with(with(cond, "$a", "[a][0]"), "$b", "[b][0]"));
      expect_same_at_every_budget(fast, general);
    }
}

// A comparison of sums of locals and constants as the condition of an IF
// and of a LOOP is worked out in line; with each operand read through a list
// made on the spot (`[a][0]`) it takes the general way. Both give the same
// for INTEGERs, past the ends of INTEGER too, for FLOATs, texts, NULL, a BOOL
// and a division by zero, at every budget.
TEST(Conditions, ComparisonsOfSumsGiveWhatTheGeneralComparisonGives) {
  const char* conditions[] = {
      "$a - $b >= 1",
      "$a + n > 4",
      "n * $a < $b + 3",
      "n % $a == 1",
      "$a / $b != n",
      "$b <= $a - n",
  };
  const char* operands[][2] = {
      {"5", "2"},   {"2.5", "1"},     {"9223372036854775807", "-1"}, {"\"s\"", "1"}, {"NULL", "1"},
      {"TRUE", "1"}, {"3", "0.5"},     {"0", "0"},                    {"4", "3"},
  };
  expect_sums_as_general(conditions, operands);
}

// Comparisons of flat sums of two FLOATs (`x + r >= w`), worked out before
// the general way is asked, give what the general comparison gives: against
// FLOATs and INTEGERs on the other side (an equality with an INTEGER is the
// general way's), past 2^53, infinities and NaN, -0.0, texts, NULL and sums
// of mixed kinds, as an IF, as either operand of a LOOP's AND and as a value.
TEST(Conditions, ComparisonsOfFloatSumsGiveWhatTheGeneralComparisonGives) {
  const char* conditions[] = {
      "$a + $b >= w", "$a - $b < w",     "w <= $a * $b",      "w != $a / $b",
      "$a + $b == w", "$a + 0.25 > w",   "$a - $b <= 1.0",    "$a * $b == 3",
      "w > $a % $b",
  };
  const char* operands[][3] = {
      {"2.5", "1.5", "4"},
      {"2.5", "1.5", "4.0"},
      {"0.1", "0.2", "0.3"},
      {"0.1", "0.2", "0.30000000000000004"},
      {"4503599627370496.5", "4503599627370496.5", "9007199254740993"},
      {"1e308", "1e308", "1e308 * 10.0"},
      {"1.0 / z", "1.0 / z", "0"},
      {"0.0 - 0.0", "0.0", "0.0"},
      {"1.5", "2.0", "NULL"},
      {"1.5", "2.0", "\"t\""},
      {"2.5", "1", "3.5"},
      {"\"s\"", "1.0", "2.0"},
      {"NULL", "1.0", "1.0"},
  };
  expect_sums_as_general(conditions, operands);
}

// Runs scanned along a row and down a column under a guard (`e < n AND
// row[e] == c`), the AND tested in line in its LOOP, give what the same AND
// gives under NOT NOT, which takes the general LOOP and the AND's own
// handler: for cells of every kind, a guard that lets the scan run past the
// end of the row (an error), and at every budget.
TEST(Conditions, GuardedScansGiveWhatTheGeneralLoopGives) {
  const char* rows[] = {
      "[1, 1, 1.0, 2, 2, 2]",
      "[\"a\", \"a\", \"b\", NULL, NULL, TRUE]",
      "[2.5, 2.5, 2.5, 9007199254740993, 9007199254740992, 0]",
  };
  const char* bounds[] = {"6", "7"};
  const std::string lead =
      "VOID CREATE Go(INDEX row, INTEGER n)[\n"
      "  INDEX g: []\n"
      "  GRAB v IN row [ g.Add([v]) ]\n"
      "  INTEGER runs: 0\n"
      "  INTEGER x: 0\n"
      "  LOOP (x < n)[\n"
      "    ANY c: row[x]\n"
      "    INTEGER e: x + 1\n"
      "    LOOP (@(e < n AND row[e] == c))[ e: e + 1 ]\n"
      "    IF (e - x >= 2)[ runs: runs + 1 ]\n"
      "    x: e\n"
      "  ]\n"
      "  INTEGER y: n - 1\n"
      "  LOOP (y >= 0)[\n"
      "    ANY c: g[y][0]\n"
      "    INTEGER e: y - 1\n"
      "    LOOP (@(e >= 0 AND g[e][0] == c AND e < n))[ e: e - 1 ]\n"
      "    IF (y - e >= 2)[ runs: runs + 10 ]\n"
      "    y: e\n"
      "  ]\n"
      "  DISPLAY[runs]\n"
      "]\n"
      "Go(@R, @N)\n";
  for (const char* row : rows)
    for (const char* n : bounds) {
      const std::string go = with(with(lead, "@R", row), "@N", n);
      expect_same_at_every_budget(with(go, "@(", "("), with(go, "@(", "NOT NOT ("));
    }
}

// Guards of two comparisons in a LOOP, the first of locals and constants
// tested in line, the second of an item, a cell or a field against a local
// or constant by its own handler, give what the same guard gives under NOT
// NOT (the general LOOP and the AND's handler): for cells of every kind, a
// bound that is a FLOAT or lets the scan run past the row's end (an error),
// bodies of one step or more, at every budget.
TEST(Conditions, GuardsEndingInAnItemGiveWhatTheGeneralLoopGives) {
  const char* rows[] = {
      "[1, 1, 1.0, 2, 2, 2]",
      "[\"a\", \"a\", \"b\", NULL, NULL, TRUE]",
      "[2.5, 2.5, 2.5, 9007199254740993, 9007199254740993, 0]",
  };
  const char* bounds[] = {"6", "7", "6.5"};
  const char* guards[] = {
      "e < n AND row[e] == c", "e < n AND g[e][0] == c", "n > e AND g[e][0] >= c",
      "e < n AND q.v == c",    "e < n AND row[e + 0] != 2", "e <= 5 AND g[e][0] == 1",
  };
  const char* bodies[] = {"e: e + 1", "e: e + 1  runs: runs + 0", "e: e + 1  q.v: row[e % 6]"};
  const std::string lead =
      "VOID CREATE Go(INDEX row, ANY n)[\n"
      "  INDEX g: []\n"
      "  GRAB v IN row [ g.Add([v]) ]\n"
      "  OBJECT q: {v: 1}\n"
      "  INTEGER runs: 0\n"
      "  INTEGER x: 0\n"
      "  LOOP (x < n)[\n"
      "    ANY c: row[x]\n"
      "    INTEGER e: x + 1\n"
      "    LOOP (@(@G))[ @B ]\n"
      "    IF (e - x >= 2)[ runs: runs + 1 ]\n"
      "    x: e\n"
      "  ]\n"
      "  DISPLAY[runs, x]\n"
      "]\n"
      "Go(@R, @N)\n";
  for (const char* guard : guards)
    for (const char* body : bodies)
      for (const char* row : rows)
        for (const char* n : bounds) {
          const std::string go = with(with(with(with(lead, "@G", guard), "@B", body), "@R", row), "@N", n);
          expect_same_at_every_budget(with(go, "@(", "("), with(go, "@(", "NOT NOT ("));
        }
}

// An IF with one branch, or with an ELSE, over a field or a cell read where
// it lies gives what the same IF gives with the value read through `[v][0]`
// (the general way): for BOOLs and values of other kinds, records of two
// classes and an OBJECT taking turns at the site, a cell past its row's end
// (an error), at every budget.
TEST(Conditions, IfsOverFieldsAndCellsGiveWhatTheGeneralIfGives) {
  const char* values[] = {"TRUE", "FALSE", "NULL", "1", "\"t\""};
  const std::string lead =
      "CREATE A[\n"
      "  ANY on: TRUE\n"
      "]\n"
      "CREATE B[\n"
      "  ANY pad: 0\n"
      "  ANY on: FALSE\n"
      "]\n"
      "VOID CREATE Go(ANY v, INTEGER w)[\n"
      "  INDEX rs: [NEW A, NEW B, {on: TRUE}, NEW A]\n"
      "  rs[3].on: v\n"
      "  INDEX g: [[TRUE, FALSE], [v, TRUE]]\n"
      "  INTEGER n: 0\n"
      "  GRAB k IN 4 [\n"
      "    ANY u: rs[k]\n"
      "    IF (@(u.on))[ n: n + 1 ]\n"
      "    INTEGER y: 0\n"
      "    IF (k > 1)[ y: 1 ]\n"
      "    INTEGER x: k % 2\n"
      "    IF (@(g[y][x]))[ n: n + 10 ]\n"
      "    IF (@(u.on))[ n: n + 1000 ] ELSE [ n: n + 2000 ]\n"
      "    IF (@(g[x][y]))[ n: n + 10000 ] ELSE [ n: n + 20000 ]\n"
      "  ]\n"
      "  DISPLAY[n]\n"
      "  IF (@(g[0][w]))[ n: n + 100 ]\n"
      "  DISPLAY[n]\n"
      "]\n"
      "Go(@V, 1)\n"
      "Go(@V, 2)\n";
  for (const char* v : values) {
    const std::string go = with(lead, "@V", v);
    expect_same_at_every_budget(marked(go, "@", "", ""), marked(go, "@", "[", "][0]"));
  }
}

// Chains of links as conditions (an IF, NOT, an OR in a LOOP's guard, a
// comparison with a FLOAT) and the same chains read through `[c][0]`, which takes the general way: the
// same at every budget, whatever the chain's end holds (BOOLs, other kinds,
// a missing key) and wherever it breaks (a number, a text, a negative index,
// a missing field).
TEST(Conditions, ChainsAsConditionsGiveWhatTheGeneralTestGives) {
  const char* chains[] = {"l[i].done",   "o.a.done",      "o.b.done",    "l[0].flags[k]", "G[k].a.done",
                          "l[i].flags",  "e[k].done",     "l[j].done",   "o[\"a\"].done", "o.a[\"done\"]"};
  const char* values[] = {"TRUE", "FALSE", "NULL", "0", "1", "\"\"", "\"x\"", "[1]", "2.5"};
  const std::string lead =
      "CREATE Rec[\n"
      "  ANY done\n"
      "]\n"
      "INDEX G: []\n"
      "VOID CREATE Go(ANY v)[\n"
      "  Rec r: NEW Rec\n"
      "  r.done: v\n"
      "  OBJECT o: {a: {done: v}, b: r}\n"
      "  INDEX l: [{done: v, flags: [v, 0]}, r, {x: 1}, {flags: [], done: NOT NOT TRUE}]\n"
      "  INDEX e: [1, \"s\"]\n"
      "  INTEGER j: 0 - 1\n"
      "  G.Add(o)\n"
      "  G.Add(o)\n"
      "  INTEGER n: 0\n"
      "  GRAB k IN 2 [\n"
      "    INTEGER i: 0\n"
      "    LOOP (i < 4)[\n"
      "@FORM"
      "      i: i + 1\n"
      "    ]\n"
      "  ]\n"
      "  DISPLAY[n]\n"
      "]\n"
      "Go(@V)\n";
  // As a truth value, compared with numbers (as FLOAT comparisons read it),
  // and compared with a local, a constant or another chain.
  const char* forms[] = {
      "      IF (@(#))[ n: n + 1 ] ELSE [ n: n + 100 ]\n"
      "      IF (NOT @(#))[ n: n + 10000 ]\n"
      "      INTEGER m: 0\n"
      "      LOOP (m < 2 AND (@(#) OR m < 1))[ m: m + 1 ]\n"
      "      n: n + m * 1000000\n",
      "      IF (@(#) <= 2.5)[ n: n + 1 ]\n"
      "      IF (@(#) > i - 0.5)[ n: n + 100 ]\n",
      "      IF (@(#) == v)[ n: n + 1 ]\n"
      "      IF (i >= @(#))[ n: n + 100 ]\n"
      "      IF (@(#) != @(o.b.done))[ n: n + 10000 ]\n"
      "      IF (@(#) < @(#))[ n: n + 1000000 ]\n",
  };
  for (const char* form : forms)
    for (const char* chain : chains)
      for (const char* v : values) {
        const std::string go = with(with(with(lead, "@FORM", form), "@V", v), "#", chain);
        expect_same_at_every_budget(marked(go, "@", "", ""), marked(go, "@", "[", "][0]"));
      }
}

// Declarations and stores of a value read in place (a local, an item at an
// index or a sum, a cell, a member, and what no fast path reaches: an
// OBJECT's entry by key, a text's character, a nested sum, another class)
// into locals of every type, and the same read through `[v][0]`, which
// takes the general way: the same at every budget, and nothing left alive.
// The containers change kind from round to round, so a site meets values
// in reach, then out of reach, then in reach again.
TEST(Conditions, StoresOfValuesInPlaceGiveWhatTheGeneralStoreGives) {
  const char* values[][2] = {
      {"t[i]", "[t[i]][0]"},
      {"t[j + 1]", "[t[j + 1]][0]"},
      {"t[j * 2 - j]", "[t[j * 2 - j]][0]"},
      {"g[j][j]", "[g[j][j]][0]"},
      {"u.n", "[u.n][0]"},
      {"w", "[w][0]"},
      {"t[i] - 1", "[t[i]][0] - 1"},
      {"u.n + j", "[u.n][0] + j"},
  };
  const char* types[] = {"ANY", "INTEGER", "FLOAT", "STRING", "INDEX", "OBJECT", "Pt"};
  const std::string lead =
      "CREATE Pt[\n"
      "  INTEGER n\n"
      "  CREATE New(INTEGER k)[ n: k ]\n"
      "]\n"
      "CREATE Qt[\n"
      "  INTEGER n\n"
      "  CREATE New()[ n: 9 ]\n"
      "]\n"
      "VOID CREATE Go(INDEX ts, INDEX is, INDEX us)[\n"
      "  INDEX g: [[1, 2], [3, 4]]\n"
      "  GRAB k IN 6 [\n"
      "    ANY t: ts[k]\n"
      "    ANY i: is[k]\n"
      "    ANY u: us[k]\n"
      "    ANY w: t\n"
      "    INTEGER j: k % 2\n"
      "    @T a: @V\n"
      "    a: @V\n"
      "    DISPLAY[a]\n"
      "  ]\n"
      "]\n"
      "Go([[1, 2.5, \"s\"], {k: 3}, \"text\", [[1, 2], [3, 4]], [NEW Pt(1), NEW Qt()], [2, 3, 4]],\n"
      "   [0, \"k\", 1, 1, 0, 2], [NEW Pt(1), {n: 2}, NEW Qt(), NEW Pt(3), {m: 1, n: 5}, NEW Pt(6)])\n";
  for (const char* type : types)
    for (const auto& v : values) {
      const std::string go = with(lead, "@T", type);
      const std::string fast = with(go, "@V", v[0]), general = with(go, "@V", v[1]);
      expect_as_general(fast, general);
    }
}

// Stores into an item, a cell, a field and an OBJECT's entry of values read
// in place copy a plain value over a plain one with nothing to take or let
// go of; a heap value on either side is held and let go of as the general
// store does it, the item stored over itself or the list into itself
// included. The same read through `[v][0]` takes the general way.
TEST(Conditions, StoresIntoItemsGiveWhatTheGeneralStoreGives) {
  const char* stores[][2] = {
      {"l[j]: v", "l[j]: [v][0]"},
      {"l[j + 1]: v", "l[j + 1]: [v][0]"},
      {"g[j][0]: v", "g[j][0]: [v][0]"},
      {"g[j][j]: g[j][j]", "g[j][j]: [g[j][j]][0]"},
      {"l[0]: l[j]", "l[0]: [l[j]][0]"},
      {"l[j]: l", "l[j]: [l][0]"},
      {"g[0][j]: g[0]", "g[0][j]: [g[0]][0]"},
      {"p.n: v", "p.n: [v][0]"},
      {"o.n: v", "o.n: [v][0]"},
  };
  const std::string lead =
      "CREATE Pt[\n"
      "  ANY n\n"
      "]\n"
      "VOID CREATE Go(INDEX vs)[\n"
      "  INDEX l: [1, \"a\", [2], 3.5]\n"
      "  INDEX g: [[1, \"b\"], [[3], 4]]\n"
      "  Pt p: NEW Pt()\n"
      "  OBJECT o: {n: 1}\n"
      "  GRAB k IN 6 [\n"
      "    ANY v: vs[k]\n"
      "    INTEGER j: k % 2\n"
      "    @S\n"
      "  ]\n"
      "  DISPLAY[l.Length(), g[0].Length(), p.n, o.n]\n"
      "]\n"
      "Go([7, \"s\", [1, 2], 2.5, VECTOR(1, 2, 3), NULL])\n";
  for (const auto& st : stores) {
    const std::string fast = with(lead, "@S", st[0]), general = with(lead, "@S", st[1]);
    expect_as_general(fast, general);
  }
}


// A function that runs the IF written for @CHAIN (over its arguments a and
// b) in each of two rounds, steps after it.
constexpr const char* kPick =
      "INTEGER CREATE Pick(ANY a, ANY b)[\n"
      "  INTEGER n: 3\n"
      "  GRAB k IN 2 [\n"
      "    @CHAIN\n"
      "    n: n + k\n"
      "  ]\n"
      "  GIVE n\n"
      "]\n";

// IF with ELSE IF and ELSE over comparisons of locals and constants (its
// operands marked `$`), more ways than are tested in line among them, gives
// what it gives with each operand read through a list made on the spot,
// which takes the general way: for INTEGERs, equal past 2^53 (decided on
// floats), FLOATs, texts, NULL and a BOOL (an error), with GIVE, steps in a
// branch and an ELSE, at every budget.
TEST(Conditions, ChainsOfComparisonsPickWhatTheGeneralWayPicks) {
  const char* chains[] = {
      "IF ($a == $b)[ GIVE 1 ] ELSE IF ($a < $b)[ GIVE 2 ] ELSE IF ($n != $3)[ GIVE 3 ] "
      "ELSE IF ($b >= $2)[ GIVE 4 ] ELSE IF ($a > $0)[ GIVE 5 ] ELSE [ GIVE 6 ]",
      "IF ($a != $b)[ n: n + 1 ] ELSE IF ($2 <= $a)[ n: n * 2\n n: n - 1 ]",
      "IF ($a > $b)[ n: $a ] ELSE [ n: $b ]",
      "IF (NOT ($a < $n))[ n: 0 ] ELSE IF ($a <= $b)[ n: 9 ] ELSE IF ($b == $n)[ n: 8 ]",
      // Ways of one statement that end the round, the loop or the call, or test again.
      "IF ($a == $b)[ SKIP ] ELSE IF ($a < $b)[ EXIT ] ELSE IF ($b > $0)[ IF ($a > $n)[ n: n + 5 ] ] "
      "ELSE [ GIVE 7 ]",
      // Equalities with constants of 53 bits and past them, on either side.
      "IF ($a == $5)[ n: 1 ] ELSE IF ($b == $9007199254740992)[ GIVE 1 ] ELSE IF ($9007199254740991 == $b)[ n: 2 ] "
      "ELSE IF ($9007199254740993 != $a)[ n: 3 ]",
  };
  const char* operands[][2] = {
      {"5", "2"},     {"2", "5"},    {"3", "3"},     {"0", "0"},        {"-7", "2"},
      {"9007199254740993", "9007199254740992"}, {"5", "9007199254740991"}, {"9007199254740993", "7"}, {"2.5", "1"}, {"1", "2.0"}, {"\"s\"", "\"t\""},
      {"NULL", "NULL"}, {"NULL", "1"}, {"TRUE", "1"},
  };
  const std::string lead = std::string(kPick) + "DISPLAY[Pick(@A, @B), Pick(@B, @A)]\n";
  for (const char* chain : chains)
    for (const auto& row : operands) {
      const std::string go = with(with(lead, "@A", row[0]), "@B", row[1]);
      expect_same_at_every_budget(with(go, "@CHAIN", with(chain, "$", "")),
                                  with(go, "@CHAIN", wrapped_operands(chain)));
    }
}

// Globals read in comparisons, LOOP guards, arithmetic, as an item's list
// and at the root of a chain of members, in a function and in a method whose
// THIS has a field of that name or none, and the same read through `[G][0]`,
// which takes the general way: the same at every budget. The globals are
// INTEGERs, then values of every kind, then INTEGERs again; a local of that
// name declared later hides one.
TEST(Conditions, ReadsOfGlobalsGiveWhatTheGeneralReadGives) {
  const char* values[] = {"1", "2.5", "0 - 1", "9007199254740993", "\"s\"", "NULL", "[1]", "TRUE"};
  const std::string lead =
      "ANY G: 1\n"
      "ANY H: 2\n"
      "INDEX L: [1, 2]\n"
      "OBJECT O: {k: {v: 1}}\n"
      "CREATE Base[\n"
      "  ANY CREATE Read(INTEGER i)[\n"
      "    ANY n: 0\n"
      "@FORM"
      "    GIVE n\n"
      "  ]\n"
      "]\n"
      "CREATE Own RIDE Base[\n"
      "  ANY G: 2\n"
      "]\n"
      "ANY CREATE Go(INTEGER i)[\n"
      "  ANY n: 0\n"
      "@FORM"
      "  GIVE n\n"
      "]\n"
      "GRAB i IN 3 [\n"
      "  DISPLAY[Go(i)]\n"
      "  DISPLAY[(NEW Base).Read(i)]\n"
      "  DISPLAY[(NEW Own).Read(i)]\n"
      "  IF (i == 0)[\n"
      "    G: @V\n"
      "    L[0]: @V\n"
      "    O.k.v: @V\n"
      "  ] ELSE [\n"
      "    G: i\n"
      "    L[0]: i + 0.5\n"
      "    O.k.v: i\n"
      "  ]\n"
      "]\n";
  const char* forms[] = {
      "    IF (i < @(G))[ n: n + 1 ] ELSE [ n: n + 10 ]\n"
      "    IF (@(G) == 1)[ n: n + 100 ]\n"
      "    IF (@(G) != i AND NOT (@(G) > 2))[ n: n + 1000 ]\n"
      "    IF (1 <= @(G) OR @(G) >= @(H))[ n: n + 10000 ]\n",
      "    INTEGER m: 0\n"
      "    LOOP (m < @(G) AND m < 5)[ m: m + 1 ]\n"
      "    n: m\n",
      "    n: n + @(G)\n"
      "    n: @(G) * 2 - n\n",
      "    n: n + @(L)[0] + @(L)[i % 2]\n"
      "    IF (@(L)[1] >= i)[ n: n + 100 ]\n",
      "    n: n + @(O).k.v\n"
      "    IF (@(O).k.v > i)[ n: n + 100 ]\n",
      "    IF (i < @(G))[ n: 1 ]\n"
      "    ANY G: 5\n"
      "    IF (i < G)[ n: n + 10 ]\n",
  };
  for (const char* form : forms)
    for (const char* v : values) {
      const std::string go = with(with(lead, "@FORM", form), "@V", v);
      expect_same_at_every_budget(marked(go, "@", "", ""), marked(go, "@", "[", "][0]"));
    }
}

// An IF ... ELSE IF chain whose every test is the same local or field held
// against a constant (`$x` below, a local or a field of records of two
// classes and two layouts, one without the field) gives what it gives with
// the operand read through a list made on the spot, which takes the general
// way: for texts short, middling and long, INTEGERs past 2^53, FLOATs,
// NULL, a BOOL and a list, with steps in the ways and no ELSE, at every budget.
TEST(Conditions, ChainsOfEqualitiesOfOneValuePickWhatTheGeneralWayPicks) {
  const std::string mid = "\"a text of twenty-one\"", mid2 = "\"a text of twenty-two!\"";
  const std::string long1 = "\"" + std::string(70, 'x') + "\"", long2 = "\"" + std::string(69, 'x') + "y\"";
  const std::string chains[] = {
      "IF ($x == \"idle\")[ GIVE 1 ] ELSE IF ($x == \"run\")[ n: n + 1 ] ELSE IF ($x == 3)[ GIVE 3 ] "
      "ELSE IF ($x == NULL)[ GIVE 4 ] ELSE IF ($x == 9007199254740992)[ GIVE 7 ] ELSE [ GIVE 5 ]",
      "IF ($x == " + long1 + ")[ GIVE 1 ] ELSE IF ($x == " + mid + ")[ n: n * 2\n n: n - 1 ] "
      "ELSE IF ($x == 2.5)[ GIVE 2 ]",
      "IF ($x == 3)[ n: 0 ] ELSE IF ($x == \"idle\")[ n: 9 ]",
  };
  const std::string values[] = {"\"idle\"", "\"run\"", "\"walk\"", mid, mid2, long1, long2, "3", "3.0",
                                "9007199254740993", "9007199254740992", "2.5", "NULL", "TRUE", "[1]"};
  const std::string lead =
      "CREATE St[\n"
      "  ANY s\n"
      "  CREATE New(ANY k)[ s: k ]\n"
      "]\n"
      "CREATE Sq[\n"
      "  INTEGER t\n"
      "  ANY s\n"
      "  CREATE New(ANY k)[ s: k ]\n"
      "]\n" +
      std::string(kPick) +
      "ANY v: @V\n"
      "INDEX us: [NEW St(v), {s: v}, NEW Sq(v), {t: 1, s: v}, NEW St(\"run\"), {s: \"idle\"}, {t: 1}]\n"
      "GRAB k IN 7 [ DISPLAY[Pick(v, us[k]), Pick(\"idle\", us[k])] ]\n";
  for (const std::string& chain : chains)
    for (const char* x : {"$a", "$b.s"})
      for (const std::string& v : values) {
        const std::string go = with(lead, "@V", v), c = with(chain, "$x", x);
        expect_same_at_every_budget(with(go, "@CHAIN", with(c, "$", "")),
                                    with(go, "@CHAIN", wrapped_operands(c.c_str())));
      }
}

}  // namespace
}  // namespace zub::x::test
