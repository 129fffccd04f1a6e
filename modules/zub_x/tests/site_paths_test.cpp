// Reads that a call site or a text takes a short way through give what the
// general way gives: the same lines, the same steps, and where the step
// budget runs out or an error is made, the same message at the same line.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// Arithmetic over locals, constants, items, members and names read where they
// lie is worked out as one FLOAT; the same with every operand read through a
// list made on the spot (`[v][0]`) takes each operator's general way. Both give
// the same value of the same kind, or the same error at the same line, as a
// value, into FLOAT and ANY locals, into an item (of the list read too), into
// fields of every type and an OBJECT's entry, and given back.
TEST(SitePaths, ArithmeticReadInPlaceIsWhatTheGeneralOperatorsGive) {
  // `$` marks an operand: left as it is on the fast side, wrapped on the other.
  const char* trees[] = {
      "$b * $c + $a",
      "$l[0] * $b + $l[1] * $c",
      "$l[i] * $l[i + 1] - $l[i] / $b",
      "($a + $b) * ($c - $a)",
      "$a * 2 + $a",
      "$a / 2 + $b",
      "$a % 2 * $b - $c",
      "$b % 2 + $c",
      "$b / 0 * $c + $b",
      "$a / 0 + $b",
      "$a / 0.0 - $b * $c",
      "9223372036854775807 * $a * $b + $a",
      "$a * 9223372036854775807 + $a * $b",
      "$k + $b * $c",
      "$b * $c + $k",
      "$v * $b + $v",
      "$z * $b + $c",
      "$l[9] * $b + $c",
      "$l[3] * $b + $c",
      "$o.x * $b - $o.n",
      "$o.none * $b + $c",
      "$p.x * $p.x + $p.n / $b",
      "$G * $b + $c",
      "$o.x * $o.x * $o.x - $l[0] * $l[0] + $p.x",
      "$w * $a + $w",
      "($w + $a) * $a / $w",
      "$w * $a - $a * $a",
      "($a / 2) / $b",
      "$c - $a * 3",
      "($a + 1) / 0.0",
      "$a * 9223372036854775807 * $b",
      "($a * 5) % $b",
      "($a / 0) * $b",
      "($a + $a) * $w",
  };
  const char* forms[] = {
      "DISPLAY[@E]",
      "FLOAT r: @E\n  DISPLAY[r]",
      "ANY r: @E\n  DISPLAY[r]",
      "FLOAT r: 1.0\n  r: @E\n  DISPLAY[r]",
      "l[2]: @E\n  DISPLAY[l]",
      "l[i + 1]: @E\n  DISPLAY[l]",
      "o.x: @E\n  DISPLAY[o]",
      "o.none: @E\n  DISPLAY[o]",
      "p.x: @E\n  DISPLAY[p.x]",
      "p.n: @E\n  DISPLAY[p.n]",
      "p.any: @E\n  DISPLAY[p.any]",
      "DISPLAY[Give(a, b, c, k, v, z, l, o, p, i, w)]",
      // INTEGERs in a round after round, then FLOATs: a tree that stopped
      // asking for a FLOAT still gives what the operators give.
      "INTEGER n: 0\n  LOOP (n < 12)[\n    IF (n == 10)[ w: 0.5 ]\n    DISPLAY[@E]\n    l[2]: @E\n    o.n: @E\n"
      "    p.any: @E\n    DISPLAY[l, o, p.any, Give(a, b, c, k, v, z, l, o, p, i, w)]\n    n: n + 1\n  ]",
  };
  const std::string lead =
      "CREATE Pt[\n"
      "  FLOAT x\n"
      "  INTEGER n\n"
      "  ANY any\n"
      "  CREATE New()[\n"
      "    x: 1.5\n"
      "    n: 7\n"
      "  ]\n"
      "]\n"
      "FLOAT G: 4.0\n"
      "ANY CREATE Give(INTEGER a, FLOAT b, FLOAT c, STRING k, VECTOR v, ANY z, INDEX l, OBJECT o, Pt p, INTEGER i,\n"
      "               ANY w)[\n"
      "  GIVE @E\n"
      "]\n"
      "VOID CREATE Go(INTEGER a, FLOAT b, FLOAT c, STRING k, VECTOR v, ANY z)[\n"
      "  INDEX l: [0.25, 3, 2.0, \"s\"]\n"
      "  OBJECT o: {x: 0.75, n: 2}\n"
      "  Pt p: NEW Pt()\n"
      "  INTEGER i: 0\n"
      "  ANY w: 2\n"
      "  @FORM\n"
      "]\n"
      "Go(3, 0.5, -2.25, \"k\", VECTOR(1, 2, 3), NULL)\n";
  expect_trees_as_wrapped(lead, trees, forms);
}

// A cell of a grid held by a local (`g[y][x]`) is read with its row in place;
// the same grid read through a global takes the general way. Rows of every
// kind, indexes of every shape, and the errors of both levels.
TEST(SitePaths, AGridsCellReadsAsTheGeneralWayReadsIt) {
  const struct Row {
    const char* cell;  // Y and X stand for the grid's two index expressions
    const char* y;
    const char* x;
    const char* out;    // of the first read, when it gives one
    const char* error;  // made at line 8
  } rows[] = {
      {"[Y][X]", "y", "x + 1", "3", ""},
      {"[Y][X]", "y", "2", "3", ""},
      {"[Y][X]", "y + 1", "x", "5", ""},
      {"[Y][X]", "y + 1", "x + 1", "", "index 2 is out of range (length 2)"},
      {"[Y][X]", "y + 1", "0 - 1", "5", ""},
      {"[Y][X]", "y + 1", "x - 2", "5", ""},
      {"[Y][X]", "y + 2", "x", "b", ""},
      {"[Y][X]", "y * 2", "x", "2", ""},
      {"[Y][X]", "y + 2", "x * 3 - 1", "c", ""},
      {"[Y][X]", "y + 3", "k", "7", ""},
      {"[Y][X]", "y + 3", "\"none\"", "NULL", ""},
      {"[Y][X]", "y", "f", "2", ""},
      {"[Y][X]", "y", "k", "", "index must be an INTEGER, got STRING"},
      {"[Y][X]", "y + 4", "0", "[8]", ""},
      {"[Y][X][X]", "y + 4", "y", "8", ""},
      {"[Y][X]", "y + 5", "0", "", "index 5 is out of range (length 5)"},
      {"[Y][X]", "y - 1", "0", "[8]", ""},
      {"[Y][X]", "y / z", "0", "", "division by zero"},
      // Both indexes locals or constants: the cell is read by its own handler.
      {"[Y][X]", "z", "x", "2", ""},
      {"[Y][X]", "1", "z", "4", ""},
      {"[Y][X]", "z", "j", "", "index 3 is out of range (length 3)"},
      {"[Y][X]", "j", "z", "NULL", ""},
      {"[Y][X]", "4", "x", "", "index 1 is out of range (length 1)"},
      {"[Y][X]", "m", "z", "[8]", ""},
      {"[Y][X]", "z", "m", "3", ""},
      {"[Y][X]", "2", "x", "b", ""},
      {"[Y][X]", "j", "k", "7", ""},
      {"[Y][X]", "f", "x", "5", ""},
      {"[Y][X]", "5", "z", "", "index 5 is out of range (length 5)"},
      {"[Y][X][X]", "4", "z", "8", ""},
  };
  const std::string lead =
      "INDEX G: [[1, 2, 3], [4, 5], \"abc\", {k: 7}, [[8]]]\n"
      "VOID CREATE Go(INTEGER y, INTEGER x, FLOAT f, STRING k, INTEGER z)[\n"
      "  INDEX g: G\n"
      "  INTEGER j: y + 3\n"
      "  INTEGER m: y - 1\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 3)[\n"
      "    DISPLAY[@CELL]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(0, 1, 1.0, \"k\", 0)\n";
  for (const Row& r : rows) {
    const std::string cell = with(with(r.cell, "Y", r.y), "X", r.x);
    const std::string fast = with(lead, "@CELL", "g" + cell);
    const std::string general = with(lead, "@CELL", "G" + cell);
    ScriptRun run(fast);
    EXPECT_EQ(run.message(), r.error) << cell;
    if (*r.error) {
      EXPECT_EQ(run.error->line, 8u) << cell;
    } else {
      EXPECT_EQ(run.host.lines.size(), 3u) << cell;
      if (!run.host.lines.empty()) {
        EXPECT_EQ(run.host.lines[0], r.out) << cell;
      }
    }
    expect_same_at_every_budget(fast, general);
  }
}

// A cell of a grid held by a local is an operand read where it lies:
// compared with a value or with another cell, tested as a condition, declared
// from, worked into a sum, at indexes of every shape; the same grid read
// through a global takes the general way. Rows that are texts or objects,
// cells of a third level, and the errors of both levels.
TEST(SitePaths, AGridsCellAsAnOperandIsWhatTheGeneralWayGives) {
  const char* forms[] = {
      "DISPLAY[@CELL == 3]",
      "IF (@CELL != n)[ DISPLAY[1] ] ELSE [ DISPLAY[0] ]",
      "IF (@CELL < @[0][x + 1])[ DISPLAY[1] ]",
      "IF (@[y][x] >= @CELL)[ DISPLAY[1] ]",
      "IF (@CELL)[ DISPLAY[1] ]",
      "IF (NOT @CELL)[ DISPLAY[0] ]",
      "ANY v: @CELL\n    DISPLAY[v]",
      "INTEGER v: @CELL\n    DISPLAY[v]",
      "DISPLAY[@CELL + 1]",
      "LOOP (n < 3 AND @CELL == 3)[ n: n + 1 ]\n    DISPLAY[n]",
  };
  const struct Row {
    const char* cell;  // Y and X stand for the grid's two index expressions
    const char* y;
    const char* x;
  } rows[] = {
      {"[Y][X]", "y", "x"},         {"[Y][X]", "y", "2"},         {"[Y][X]", "1", "x"},
      {"[Y][X]", "y + 1", "x - 1"}, {"[Y][X]", "y + 1", "x"},     {"[Y][X]", "y", "x + 5"},
      {"[Y][X]", "y - 1", "x"},     {"[Y][X]", "y", "x - 2"},     {"[Y][X]", "y + 2", "x"},
      {"[Y][X]", "y + 3", "k"},     {"[Y][X]", "y + 3", "\"no\""}, {"[Y][X]", "y", "f"},
      {"[Y][X]", "y", "k"},         {"[Y][X][X]", "y + 4", "y"},  {"[Y][X]", "y + 4", "x"},
      {"[Y][X]", "y / z", "x"},     {"[Y][X]", "j", "x"},         {"[Y][X]", "y * 5", "x + y"},
  };
  const std::string lead =
      "INDEX G: [[1, 2, 3], [TRUE, FALSE], \"abc\", {k: 7}, [[8], 2.5]]\n"
      "VOID CREATE Go(INTEGER y, INTEGER x, FLOAT f, STRING k, INTEGER z)[\n"
      "  INDEX g: G\n"
      "  INTEGER j: y + 9\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 3)[\n"
      "    @FORM\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(0, 1, 1.0, \"k\", 0)\n";
  for (const char* form : forms)
    for (const Row& r : rows) {
      const std::string go = with(with(lead, "@FORM", form), "@CELL", "@" + with(with(r.cell, "Y", r.y), "X", r.x));
      expect_same_at_every_budget(with(go, "@", "g"), with(go, "@", "G"));
    }
}

// An item at the sum or difference of two locals, read as a value from a
// list in a local, from a global list and from a grid's row in place, gives
// what the same item at the same index worked out one level deeper gives
// (`(X) * 1`, read with its operator asked). Indexes below zero and past the
// end, one that wraps, FLOAT, text and BOOL operands, items of every kind.
TEST(SitePaths, AnItemAtASumOfTwoLocalsIsWhatTheDeeperSumGives) {
  const char* reads[] = {"l[X]", "G[X]", "g[1][X]", "[l[X]]"};
  // The read as a value, declaring a local of a type that takes any value or
  // only INTEGERs, and a store to the same item (not to the list made on the
  // spot).
  const char* forms[] = {"DISPLAY[@READ]", "ANY v: @READ\n    DISPLAY[v]", "INTEGER v: @READ\n    DISPLAY[v]",
                         "@READ: n\n    DISPLAY[l, G]"};
  const struct Row {
    const char* index;
    const char* a;  // the first round's a; each round adds one
    const char* b;
    const char* out;    // of the first read of l[X], when it gives one
    const char* error;  // made at line 7
  } rows[] = {
      {"a", "1", "0", "2", ""},
      {"a + 1", "0", "0", "2", ""},
      {"a - 1", "0", "0", "0.5", ""},
      {"a + b", "0", "1", "2", ""},
      {"a - b", "3", "1", "t", ""},
      {"b - a", "0", "2", "t", ""},
      {"a - b", "0", "1", "0.5", ""},
      {"a + b", "3", "3", "", "out of range"},
      {"a + b", "9223372036854775807", "1", "", "index -9223372036854775808 is out of range"},
      {"a - b", "0", "9223372036854775807", "", "out of range"},
      {"a + f", "0", "0", "2", ""},
      {"k - a", "0", "0", "", "STRING"},
      {"a + t", "0", "0", "", "BOOL"},
      {"t - a", "0", "0", "", "BOOL"},
  };
  const std::string lead =
      "INDEX G: [TRUE, 2, \"t\", NULL, 0.5]\n"
      "VOID CREATE Go(INTEGER a, INTEGER b, FLOAT f, STRING k, BOOL t)[\n"
      "  INDEX l: G\n  INDEX g: [0, l]\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 3)[\n"
      "    @FORM\n"
      "    a: a + 1\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(@A, @B, 1.0, \"k\", TRUE)\n";
  for (const Row& r : rows)
    for (const char* form : forms)
      for (const char* read : reads) {
        if (form == forms[3] && read == reads[3]) continue;
        const std::string go = with(with(with(lead, "@FORM", form), "@A", r.a), "@B", r.b);
        const std::string fast = with(go, "@READ", with(read, "X", r.index));
        const std::string general = with(go, "@READ", with(read, "X", std::string("(") + r.index + ") * 1"));
        const std::string row = with(read, "X", r.index) + " from " + r.a + ", " + r.b;
        expect_same_at_every_budget(fast, general);
        if (form != forms[0]) continue;
        ScriptRun run(fast);
        if (*r.error) {
          EXPECT_NE(run.message().find(r.error), std::string::npos) << row << ": " << run.message();
          if (run.error) {
            EXPECT_EQ(run.error->line, 7u) << row;
          }
        } else {
          EXPECT_EQ(run.message(), "") << row;
          ASSERT_FALSE(run.host.lines.empty()) << row;
          if (read == reads[0]) {
            EXPECT_EQ(run.host.lines[0], r.out) << row;
          }
        }
      }
}

// A cell of a grid held by a local (`g[y][x]: v`, both indexes locals or
// constants) is stored in place when v runs no code; the same store through a
// global takes the general way. Values of every kind, a cell stored from
// itself or from another cell, and rows or indexes the short way turns away.
TEST(SitePaths, AGridsCellStoredIsWhatTheGeneralStoreLeaves) {
  const struct Row {
    const char* cell;   // @ stands for the grid
    const char* value;
    const char* error;  // part of the message made at line 8, when one is
  } rows[] = {
      {"@[y][x]", "n", ""},
      {"@[z][x]", "2.5", ""},
      {"@[j][z]", "\"s\"", ""},
      {"@[y][x]", "@[j][z]", ""},
      {"@[y][x]", "@[y][x]", ""},
      {"@[j][x]", "@[y][2]", ""},
      {"@[y][x]", "@[4]", ""},
      {"@[4][0]", "@[0][x]", ""},
      {"@[y][2]", "k", ""},
      {"@[y][j]", "n", ""},
      {"@[j][2]", "n", "out of range"},
      {"@[5][0]", "n", "out of range"},
      {"@[m][x]", "n", "out of range"},
      {"@[m][z]", "n", ""},
      {"@[y][m]", "n", ""},
      {"@[y][f]", "n", ""},
      {"@[y][k]", "n", "INTEGER"},
      {"@[3][k]", "n", ""},
      {"@[2][x]", "n", "STRING"},
      {"@[y][x]", "@[2][x]", ""},
      {"@[y][x]", "@[3][k]", ""},
      // Indexes worked out, and a cell of a third level.
      {"@[y + 1][x]", "n", ""},
      {"@[y][x - 1]", "@[j][z + 1]", ""},
      {"@[y][x + 2]", "n", "out of range"},
      {"@[m + 0][x]", "n", "out of range"},
      {"@[y + 4][0][z]", "n", ""},
      {"@[y * 4][0][z]", "n", "cannot index-assign into INTEGER"},
      {"@[y + 3][k]", "@[y + 1][x - 1]", ""},
      {"@[y + 2][x]", "n", "STRING"},
      {"@[y][x + 0]", "@[y][x + 9]", "out of range"},
      {"@[j + z][x + x]", "@[y / z][x]", "division by zero"},
  };
  const std::string lead =
      "INDEX G: [[1, 2, 3], [4, 5], \"abc\", {k: 7}, [[8]]]\n"
      "VOID CREATE Go(INTEGER y, INTEGER x, FLOAT f, STRING k, INTEGER z)[\n"
      "  INDEX g: G\n"
      "  INTEGER j: y + 1\n"
      "  INTEGER m: y - 1\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 3)[\n"
      "    @CELL: @VALUE\n"
      "    DISPLAY[STRING(G)]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(0, 1, 1.0, \"k\", 0)\n";
  for (const Row& r : rows) {
    const std::string store = with(lead, "@CELL", r.cell);
    const std::string fast = with(with(store, "@VALUE", r.value), "@", "g");
    const std::string general = with(with(store, "@VALUE", r.value), "@", "G");
    ScriptRun run(fast);
    const std::string what = std::string(r.cell) + ": " + r.value;
    EXPECT_NE(run.message().find(r.error), std::string::npos) << what << ": " << run.message();
    if (*r.error) {
      EXPECT_EQ(run.error->line, 8u) << what;
    } else {
      EXPECT_EQ(run.message(), "") << what;
      EXPECT_EQ(run.host.lines.size(), 3u) << what;
    }
    expect_same_at_every_budget(fast, general);
  }
}

// The functions of numbers are worked out at a `Math.F(...)` site; the same
// call on the module read from a list goes the general way. Both must give
// the same value, of the same kind, or the same error.
TEST(SitePaths, MathAtItsCallSiteGivesWhatTheGeneralCallGives) {
  const struct Row {
    const char* call;
    const char* out;  // "" where only the agreement of the two ways is checked
  } rows[] = {
      {"Sqrt(16)", "4.0 FLOAT"},
      {"Sqrt(2, 3)", ""},
      {"Sqrt(\"4\")", ""},
      {"Sin(TRUE)", ""},
      {"Cos(0)", "1.0 FLOAT"},
      {"Tan(0.5)", ""},
      {"Asin(2)", ""},
      {"Acos(1)", "0.0 FLOAT"},
      {"Atan(1.0)", ""},
      {"Radians(180)", ""},
      {"Degrees(1)", ""},
      {"Abs(0 - 5)", "5 INTEGER"},
      {"Abs(0 - 2.5)", "2.5 FLOAT"},
      {"Abs(0 - 9223372036854775807 - 1)", ""},
      {"Abs()", ""},
      {"Sign(0 - 0.0)", ""},
      {"Sign(0)", "1.0 FLOAT"},
      {"Floor(2.7)", "2 INTEGER"},
      {"Floor(0 - 2.5)", "-3 INTEGER"},
      {"Floor(7)", "7 INTEGER"},
      {"Floor(1e300)", ""},
      {"Ceil(2.1)", "3 INTEGER"},
      {"Round(2.5)", "3 INTEGER"},
      {"Round(0 - 2.5)", "-3 INTEGER"},
      {"Min(2, 3)", "2 INTEGER"},
      {"Min(3.0, 3)", "3.0 FLOAT"},
      {"Max(2, 2.0)", "2 INTEGER"},
      {"Max(1, 2.5)", "2.5 FLOAT"},
      {"Min(1, \"x\")", ""},
      {"Max(1)", ""},
      {"Pow(2, 10)", "1024.0 FLOAT"},
      {"Pow(2)", ""},
      {"Atan2(1, 1)", ""},
      {"Atan2(1, NULL)", ""},
      {"Clamp(5, 0, 3)", "3.0 FLOAT"},
      {"Clamp(5, 3, 0)", "3.0 FLOAT"},
      {"Clamp(0 - 1, 0, 3)", "0.0 FLOAT"},
      {"Clamp(1, 0)", ""},
      {"Clamp(1, 0, \"3\")", ""},
      {"Lerp(0, 10, 0.5)", "5.0 FLOAT"},
  };
  const std::string lead =
      "TAKE Math\n"
      "INDEX ms: [Math]\n"
      "INTEGER n: 0\n"
      "LOOP (n < 2)[\n"
      "  ANY v: @CALL\n"
      "  DISPLAY[v, TYPEOF(v)]\n"
      "  n: n + 1\n"
      "]\n";
  for (const Row& r : rows) {
    const std::string fast = with(lead, "@CALL", std::string("Math.") + r.call);
    const std::string general = with(lead, "@CALL", std::string("ms[0].") + r.call);
    if (*r.out) {
      ScriptRun run(fast);
      EXPECT_EQ(run.message(), "") << r.call;
      if (!run.host.lines.empty()) {
        EXPECT_EQ(run.host.lines[0], r.out) << r.call;
      }
    }
    ScriptRun f(fast), g(general);
    EXPECT_EQ(f.out(), g.out()) << r.call;
    EXPECT_EQ(f.message(), g.message()) << r.call;
    expect_same_at_every_budget(fast, general);
  }
}

// A text whose bytes are all characters is read by position without a walk
// over it; growing it in place, by a character of several bytes too, must
// be seen by its length and its reads at once, short texts and long ones.
TEST(SitePaths, ATextGrownInPlaceIsReadByPositionAsItNowIs) {
  const struct Row {
    const char* start;
    const char* added;
    const char* reads;  // positions read after each step (x, the added text, then d)
    const char* out;
    const char* error;
  } rows[] = {
      {"ab", "c", "t[0] + t[n - 1]", "2 ab|3 ax|4 ac|5 ad", ""},
      {"ab", "é", "t[n - 1] + t[1]", "2 bb|3 xb|4 éb|5 db", ""},
      {"é", "a", "t[0] + t[n - 1]", "1 éé|2 éx|3 éa|4 éd", ""},
      {"ab", "c", "t[n]", "", "index 2 is out of range (length 2)"},
      {"ab", "c", "t[0 - 1] + t[0 - n]", "2 ba|3 xa|4 ca|5 da", ""},
      {"@LONG", "é", "t[n - 1] + t[64]", "70 qq|71 xq|72 éq|73 dq", ""},
      {"@LONG", "z", "t[n - 1] + t[n - 2]", "70 qq|71 xq|72 zx|73 dz", ""},
  };
  const std::string long_text(70, 'q');
  for (const Row& r : rows) {
    const std::string source = with(with(with(
        "STRING CREATE Show(STRING t)[\n"
        "  INTEGER n: t.Length()\n"
        "  GIVE STRING(n) + \" \" + @READS\n"
        "]\n"
        "VOID CREATE Go()[\n"
        "  STRING t: \"@START\"\n"
        "  STRING shown: Show(t)\n"
        "  t: t + \"x\"\n"
        "  shown: shown + \"|\" + Show(t)\n"
        "  t: t + \"@ADDED\"\n"
        "  shown: shown + \"|\" + Show(t)\n"
        "  t: t + \"d\"\n"
        "  shown: shown + \"|\" + Show(t)\n"
        "  DISPLAY[shown]\n"
        "]\n"
        "Go()\n", "@READS", r.reads), "@START", std::string(r.start) == "@LONG" ? long_text : r.start),
        "@ADDED", r.added);
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    if (*r.out) {
      EXPECT_EQ(run.out(), r.out) << source;
    }
  }
  // The long ones, against the same text built at once (no growing in place).
  ScriptRun grown("STRING t: \"" + long_text + "\"\nt: t + \"é\"\nt: t + \"d\"\nDISPLAY[t.Length(), t[70], t[71], t[69]]\n");
  EXPECT_EQ(grown.message(), "");
  EXPECT_EQ(grown.out(), "72 é d q");
}

// A row of a table of paths: `fast` makes a message holding `error` or, with none,
// no message and `lines` lines; and it does what `general` does at every budget.
// A body for Show(v, z) whose frame has more slots than the machine stack
// holds for a call: its arguments are made in slots of the interpreter's own.
constexpr const char* kLargeShow =
    "[\n  INTEGER a: z\n  INTEGER b: a\n  INTEGER c: b\n  INTEGER d: c\n  INTEGER e: d\n  INTEGER g: e\n"
    "  INTEGER h: g\n  GIVE STRING(v)\n]";

void expect_row(const std::string& fast, const std::string& general, const char* error, size_t lines,
                const std::string& row) {
  ScriptRun run(fast);
  if (*error) {
    EXPECT_NE(run.message().find(error), std::string::npos) << row << ": " << run.message();
  } else {
    EXPECT_EQ(run.message(), "") << row;
    EXPECT_EQ(run.host.lines.size(), lines) << row;
  }
  expect_same_at_every_budget(fast, general);
}

// expect_row for a body whose container @C is the local `c` (made by the HELD
// line) on the fast side and the global G on the general side.
void expect_held_row(const std::string& body, const char* held, const char* error, size_t lines,
                     const std::string& row) {
  const std::string fast = "ANY G: NULL\n" + with(with(body, "HELD", std::string("ANY c: ") + held), "@C", "c");
  const std::string general =
      std::string("ANY G: ") + held + "\n" + with(with(body, "HELD", "ANY c: NULL"), "@C", "G");
  expect_row(fast, general, error, lines, row);
}

}  // namespace
// A comparison with the count of a list in a local (`i < l.Length()`, or the
// count on the left) reads the count where it lies; the same held by a global
// takes the general way. Receivers of every kind, the other side of every
// kind, every operator, in a loop's condition and in an IF of two parts.
TEST(SitePaths, AComparedCountIsTheCountTheGeneralCallGives) {
  const struct Row {
    const char* held;  // what the local and the global hold
    const char* cond;  // L stands for the receiver, i for the loop's counter
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"[1, 2, 3]", "i < L.Length()", ""},
      {"[1, 2, 3]", "i <= L.Length()", ""},
      {"[1, 2, 3]", "L.Length() > i", ""},
      {"[1, 2, 3]", "L.Length() >= i", ""},
      {"[1, 2, 3]", "L.Length() != i", ""},
      {"[1, 2, 3]", "i + 0 < L.Length() AND L.Length() == 3", ""},
      {"[]", "L.Length() > 0", ""},
      {"[1, 2, 3]", "L.Length() > 2 AND i < 5", ""},
      {"[1, 2, 3]", "f < L.Length()", ""},
      {"[1, 2, 3]", "k < L.Length()", "cannot apply Lt to STRING and INTEGER"},
      {"\"abcd\"", "i < L.Length()", ""},
      {"{a: 1, b: 2}", "i < L.Length()", ""},
      {"NULL", "i < L.Length()", "NULL has no member `Length`"},
      {"7", "L.Length() > i", "INTEGER has no member `Length`"},
  };
  const std::string lead =
      "VOID CREATE Go(INTEGER i, FLOAT f, STRING k)[\n"
      "  HELD\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    IF (@COND)[ DISPLAY[\"in \" + n] ] ELSE [ DISPLAY[\"out \" + n] ]\n"
      "    LOOP (@COND AND i < 9)[ i: i + 1 ]\n"
      "    i: i - 2\n"
      "    f: f + 0.5\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(0, 0.5, \"k\")\n";
  for (const Row& r : rows) {
    const std::string fast = "INTEGER G: 0\n" +
                             with(with(with(lead, "HELD", std::string("X l: ") + r.held), "@COND", r.cond), "L.", "l.");
    const std::string general = "X G: " + std::string(r.held) + "\n" +
                                with(with(with(lead, "HELD", "INTEGER unused: 0"), "@COND", r.cond), "L.", "G.");
    const auto kind = [&](std::string t) {
      const std::string h = r.held;
      const char* k = h[0] == '[' ? "INDEX" : h[0] == '{' ? "OBJECT" : h[0] == '"' ? "STRING" : h == "NULL" ? "INDEX" : "INTEGER";
      return with(t, "X ", std::string(k) + " ");
    };
    ScriptRun run(kind(fast));
    if (*r.error) {
      EXPECT_NE(run.message().find(r.error), std::string::npos) << r.cond << ": " << run.message();
    } else {
      EXPECT_EQ(run.message(), "") << r.cond;
      EXPECT_EQ(run.host.lines.size(), 6u) << r.cond;
    }
    expect_same_at_every_budget(kind(fast), kind(general));
  }
}

// An item of a local list given as an argument (`l[i]`, `l[2]`) is made in
// the callee's slot with no handler; the same list read through a global
// takes the general way. Items of every kind, indexes out of range or of the
// wrong kind, receivers that are not lists, a parameter that refuses the
// item, and a later argument that changes the list after the item is taken.
TEST(SitePaths, AnItemGivenAsAnArgumentIsTheItemTheGeneralReadGives) {
  const struct Row {
    const char* held;   // what the local and the global hold
    const char* param;  // the callee's parameter type
    const char* arg;    // @L stands for the list, i for an INTEGER local
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"[1, 2, 3, 4, 5, 6, 7, 8]", "INTEGER", "@L[i]", ""},
      {"[1, 2, 3, 4, 5, 6, 7, 8]", "FLOAT", "@L[i]", ""},
      {"[1, 2, 3, 4, 5, 6, 7, 8]", "ANY", "@L[2]", ""},
      {"[\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\"]", "STRING", "@L[i]", ""},
      {"[{v: 1}, {v: 2}, {v: 3}, {v: 4}, {v: 5}, {v: 6}, {v: 7}, {v: 8}]", "OBJECT", "@L[i]", ""},
      {"[[1], [2], [3], [4], [5], [6], [7], [8]]", "INDEX", "@L[i]", ""},
      {"[1, NULL, 3, 4, 5, 6, 7, 8]", "ANY", "@L[i]", ""},
      {"[1, 2, 3]", "INTEGER", "@L[i]", "out of range"},
      {"[1, 2, 3, 4, 5, 6, 7, 8]", "INTEGER", "@L[-1]", ""},
      {"[1, 2, 3, 4, 5, 6, 7, 8]", "INTEGER", "@L[f]", "FLOAT"},
      {"[1, 2, 3, 4, 5, 6, 7, 8]", "STRING", "@L[i]", "STRING"},
      {"\"abcdefgh\"", "ANY", "@L[i]", "index-assign into STRING"},
      {"{a: 1, b: 2}", "ANY", "@L[\"a\"]", ""},
      {"{a: 1, b: 2}", "ANY", "@L[i]", ""},
      {"NULL", "ANY", "@L[i]", "NULL"},
  };
  const std::string lead =
      "INTEGER CREATE Grow(ANY l)[\n"
      "  IF (l.Length() > 0)[ l[0]: 99 ]\n"
      "  GIVE 0\n"
      "]\n"
      "STRING CREATE Show(@PARAM v, INTEGER z)[ GIVE STRING(v) ]\n"
      "VOID CREATE Go(INTEGER i, FLOAT f)[\n"
      "  HELD\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    DISPLAY[Show(@ARG, 0)]\n"
      "    DISPLAY[Show(@ARG, Grow(@L))]\n"
      "    i: i + 1\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(0, 0.5)\n";
  for (const Row& r : rows) {
    // Show's frame as written, and one of more slots than the machine stack
    // holds for a call.
    for (const char* show : {"[ GIVE STRING(v) ]", kLargeShow}) {
      const auto fill = [&](std::string t) {
        return with(with(with(t, "[ GIVE STRING(v) ]", show), "@PARAM", r.param), "@ARG", r.arg);
      };
      const std::string h = r.held;
      const char* k = h[0] == '[' ? "INDEX" : h[0] == '{' ? "OBJECT" : h[0] == '"' ? "STRING" : "INDEX";
      const std::string fast =
          "INTEGER G: 0\n" + with(with(fill(lead), "HELD", std::string(k) + " l: " + r.held), "@L", "l");
      const std::string general =
          std::string(k) + " G: " + r.held + "\n" + with(with(fill(lead), "HELD", "INTEGER unused: 0"), "@L", "G");
      expect_row(fast, general, r.error, 12, std::string(r.held) + " " + r.arg);
    }
  }
}

// A member of a local given as an argument (`Show(l.hp, ...)`) is copied
// straight from where its site knows it lies; the same member of a global
// takes the member's handler. The receiver changes every round (records of
// other layouts, instances of other classes), so the site is both right and
// wrong about it, and a later argument stores into the member after it is
// taken.
TEST(SitePaths, AMemberGivenAsAnArgumentIsTheMemberTheGeneralReadGives) {
  const struct Row {
    const char* pool;   // the receivers, taken in turn
    const char* param;  // the callee's parameter type
    const char* field;
    const char* stored;  // what a later argument stores into the member
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"{hp: 3}", "ANY", "hp", "99", ""},
      {"{hp: 3}, {a: 1, hp: 4}, {a: 2}", "ANY", "hp", "99", ""},
      {"{hp: NULL}, {hp: \"x\"}", "ANY", "hp", "NULL", ""},
      {"{v: \"a\"}", "STRING", "v", "\"z\"", ""},
      {"{v: [1, 2]}", "INDEX", "v", "[9]", ""},
      {"{v: {w: 1}}", "OBJECT", "v", "{w: 9}", ""},
      {"NEW Unit()", "INTEGER", "hp", "99", ""},
      {"NEW Unit(), NEW Other(), {hp: 3}", "INTEGER", "hp", "99", ""},
      {"NEW Unit()", "FLOAT", "hp", "99", ""},
      {"NEW Unit()", "STRING", "hp", "99", "STRING"},
      {"NEW Unit()", "ANY", "Hit", "99", "no field `Hit`"},
      {"NEW Unit()", "ANY", "nope", "99", "nope"},
      {"{hp: 3}, NULL", "ANY", "hp", "99", "NULL"},
      {"{hp: 3}, 5", "ANY", "hp", "99", "INTEGER"},
      {"\"abc\"", "ANY", "hp", "99", "STRING"},
  };
  const std::string lead =
      "CREATE Unit[\n"
      "  INTEGER hp\n"
      "  CREATE New()[ hp: 5 ]\n"
      "  INTEGER CREATE Hit(INTEGER d)[ GIVE d ]\n"
      "]\n"
      "CREATE Other[\n"
      "  INTEGER pad\n"
      "  INTEGER hp\n"
      "  CREATE New()[ hp: 7 ]\n"
      "]\n"
      "CREATE Box[\n"
      "  STRING CREATE Put(@PARAM v, INTEGER z)[ GIVE \"box \" + STRING(v) ]\n"
      "]\n"
      "INTEGER CREATE Bump(ANY l)[\n"
      "  l.@F: @STORED\n"
      "  GIVE 0\n"
      "]\n"
      "STRING CREATE Show(@PARAM v, INTEGER z)[ GIVE STRING(v) ]\n"
      "VOID CREATE Go()[\n"
      "  INDEX pool: [@POOL]\n"
      "  Box box: NEW Box()\n"
      "  ANY l: NULL\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    @L: pool[n % pool.Length()]\n"
      "    DISPLAY[Show(@L.@F, 0)]\n"
      "    DISPLAY[box.Put(@L.@F, 0)]\n"
      "    DISPLAY[Show(@L.@F, Bump(@L))]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    for (const char* show : {"[ GIVE STRING(v) ]", kLargeShow}) {
      const std::string body =
          with(with(with(with(with(lead, "v, INTEGER z)[ GIVE STRING(v) ]", std::string("v, INTEGER z)") + show),
                              "@PARAM", r.param),
                         "@F", r.field),
                    "@POOL", r.pool),
               "@STORED", r.stored);
      const std::string fast = "ANY G: NULL\n" + with(body, "@L", "l");
      const std::string general = "ANY G: NULL\n" + with(body, "@L", "G");
      expect_row(fast, general, r.error, 18, std::string(r.pool) + " " + r.field);
    }
  }
}

// A read along a chain of members and items on a local (`q.goals[k].have`,
// `q.goals.Has(k)`) finds each link where it lies; the same chain on a
// global takes each link's handler. The receivers change every round, and a
// statement after the read may change what the chain meets next time.
TEST(SitePaths, AChainReadInPlaceIsWhatEachLinksHandlerReads) {
  const struct Row {
    const char* pool;   // the receivers, taken in turn
    const char* read;   // @Q stands for the receiver, k for a text key, i for an INTEGER
    const char* then;   // run after the read every round
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"{goals: {a: {have: 1}, b: {have: 2}}}", "@Q.goals.Has(k)", "", ""},
      {"{goals: {a: 1}}, {x: 0, goals: {b: 2}}", "@Q.goals.Has(k)", "", ""},
      {"{goals: {a: 1}}", "@Q.goals.Has(k)", "@Q.goals[k]: n", ""},
      {"{key: \"a\", goals: {a: 1}}, {goals: {b: 1}, key: \"b\"}", "@Q.goals.Has(@Q.key)", "", ""},
      {"{goals: {a: 1}}", "@Q.goals.Has(i)", "", ""},
      {"{goals: [1, 2]}", "@Q.goals.Has(k)", "", "Has"},
      {"{goals: NULL}", "@Q.goals.Has(k)", "", "NULL"},
      {"NEW Unit()", "@Q.bag.Has(k)", "", ""},
      {"NEW Unit(), NEW Other()", "@Q.bag.Has(k)", "", ""},
      {"{goals: {a: {have: 1}, b: {have: 2}, c: {have: 3}}}", "@Q.goals[k].have", "", ""},
      {"{goals: {a: {have: 1}, b: {have: 2}}}", "@Q.goals[k].have", "", "NULL"},
      {"{goals: {a: {have: 1}, b: {need: 2}, c: {x: 0, have: 3}}}, {goals: {a: {have: 4}, b: {have: 5}, c: {have: 6}}}",
       "@Q.goals[k].have", "", ""},
      {"{goals: {a: {have: 1}, b: {have: 2}, c: {have: 3}}}", "@Q.goals[k].have", "@Q.goals[k].have: n * 10", ""},
      {"{goals: {a: {have: 1}, b: {have: 2}, c: {have: 3}}}", "@Q.goals[k].have", "@Q.goals[k]: {z: 1, have: n}", ""},
      {"{goals: {a: {have: 1}, b: {have: 2}, c: {have: 3}}}", "@Q.goals[\"b\"].have", "", ""},
      {"{rows: [{v: 1}, {v: 2}, {v: 3}]}", "@Q.rows[i].v", "", ""},
      {"{rows: [{v: 1}, {v: 2}, {v: 3}]}", "@Q.rows[2].v", "", ""},
      {"{rows: [{v: 1}, {v: 2}, {v: 3}]}", "@Q.rows[-1].v", "", ""},
      {"{rows: [{v: 1}]}", "@Q.rows[i].v", "", "out of range"},
      {"{rows: [{v: 1}]}", "@Q.rows[0.5].v", "", "FLOAT"},
      {"{rows: [[1], {v: 2}, \"s\"]}", "@Q.rows[i].v", "", "has no method `v`"},
      {"{a: {b: {c: {d: 4}}}}, {a: {b: {c: {x: 0, d: 5}}}}", "@Q.a.b.c.d", "", ""},
      {"NEW Unit()", "@Q.bag[\"a\"].hp", "", ""},
      {"NEW Unit(), NEW Other()", "@Q.bag[\"a\"].hp", "", ""},
      {"NEW Unit()", "@Q.bag[\"a\"].hp", "@Q.bag: {a: {x: 1, hp: n}}", ""},
      {"NEW Unit()", "@Q.bag.a.Hit", "", ""},
      {"NEW Unit()", "@Q.me.hp", "@Q.me: NEW Unit()", "NULL"},
      {"NEW Unit()", "@Q.me.Hit", "@Q.me: NEW Unit()", "NULL"},
  };
  const std::string lead =
      "ANY G: NULL\n"
      "CREATE Unit[\n"
      "  INTEGER hp\n"
      "  OBJECT bag\n"
      "  ANY me\n"
      "  CREATE New()[\n"
      "    hp: 5\n"
      "    bag: {a: {hp: 1}, c: 2}\n"
      "  ]\n"
      "  INTEGER CREATE Hit(INTEGER d)[ GIVE d ]\n"
      "]\n"
      "CREATE Other[\n"
      "  INTEGER pad\n"
      "  OBJECT decoy\n"
      "  OBJECT bag\n"
      "  CREATE New()[\n"
      "    decoy: {c: 1, a: {hp: 99}}\n"
      "    bag: {b: 1, a: {x: 0, hp: 7}}\n"
      "  ]\n"
      "]\n"
      "VOID CREATE Go()[\n"
      "  INDEX pool: [@POOL]\n"
      "  INDEX keys: [\"a\", \"b\", \"c\"]\n"
      "  ANY q: NULL\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    @Q: pool[n % pool.Length()]\n"
      "    STRING k: keys[n % 3]\n"
      "    INTEGER i: n % 3\n"
      "    DISPLAY[STRING(@READ)]\n"
      "    @THEN\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    const std::string body = with(with(with(lead, "@POOL", r.pool), "@READ", r.read), "@THEN", r.then);
    const std::string fast = with(body, "@Q", "q"), general = with(body, "@Q", "G");
    expect_row(fast, general, r.error, 6, std::string(r.pool) + " " + r.read);
  }
}

// Has and Keys on a record whose keys name no built-in method skip the
// look-up for an entry of that name; the receivers change layout every
// round, and an entry of that name (callable or data) sits first, last,
// comes later or goes. The same read on a global takes the general way.
TEST(SitePaths, AMethodOnRecordsOfManyLayoutsFindsAnOwnEntryAsTheGeneralWay) {
  const struct Row {
    const char* pool;  // the receivers, taken in turn
    const char* read;  // @Q stands for the receiver, k for a text key
    const char* then;  // run after the read every round
    const char* own;   // part of the lines when an own Has is called
  } rows[] = {
      {"{a: 1}, {b: 2, a: 3}, {c: 1, b: 1}, {x: 0}", "@Q.Has(k)", "", ""},
      {"{Has: Own, a: 1}, {a: 1}", "@Q.Has(k)", "", "own a"},
      {"{a: 1}, {b: 1, c: 2, Has: Own}", "@Q.Has(k)", "", "own b"},
      {"{b: 1, Keys: Own}, {Has: 5, a: 1}, {Length: Own, Has: 0}", "@Q.Has(k)", "", ""},
      {"{a: 1}, {b: 2}", "@Q.Has(k)", "@Q.Has: Own", "own b"},
      {"{Has: Own, a: 1}, {b: 2}", "@Q.Has(k)", "@Q.Remove(\"Has\")", "own a"},
      {"{Has: Own, a: 1}, {b: 2}", "@Q.Has(k)", "@Q.Has: 1", "own a"},
      {"{goals: {a: 1}}, {goals: {c: 1, b: 2}}", "@Q.goals.Has(k)", "", ""},
      {"{goals: {a: 1, Has: Own}}, {goals: {b: 2}}", "@Q.goals.Has(k)", "", "own a"},
      {"{goals: {a: 1}}, {goals: {b: 2}}", "@Q.goals.Has(k)", "@Q.goals.Has: Own", "own b"},
      {"{a: 1}, {b: 2, a: 3}, {c: 1}", "@Q.Keys()", "", ""},
      {"{Keys: Mine, a: 1}, {a: 1}", "@Q.Keys()", "", "own keys"},
      {"{a: 1}, {b: 1, Keys: Mine}", "@Q.Keys()", "", "own keys"},
      {"{Has: Own, a: 1}, {Keys: 3}", "@Q.Keys()", "", ""},
      {"{a: 1}, {b: 2}", "@Q.Keys()", "@Q.Keys: Mine", "own keys"},
      {"{Keys: Mine, a: 1}", "@Q.Keys()", "@Q.Remove(\"Keys\")", "own keys"},
      {"{goals: {Keys: Mine}}, {goals: {a: 1}}", "@Q.goals.Keys()", "", "own keys"},
  };
  const std::string lead =
      "ANY G: NULL\n"
      "STRING CREATE Own(ANY k)[ GIVE \"own \" + k ]\n"
      "STRING CREATE Mine()[ GIVE \"own keys\" ]\n"
      "VOID CREATE Go()[\n"
      "  INDEX pool: [@POOL]\n"
      "  INDEX keys: [\"a\", \"b\", \"c\"]\n"
      "  ANY q: NULL\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    @Q: pool[n % pool.Length()]\n"
      "    STRING k: keys[n % 3]\n"
      "    DISPLAY[STRING(@READ)]\n"
      "    @THEN\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    const std::string body = with(with(with(lead, "@POOL", r.pool), "@READ", r.read), "@THEN", r.then);
    const std::string fast = with(body, "@Q", "q"), general = with(body, "@Q", "G");
    ScriptRun run(fast);
    EXPECT_EQ(run.message(), "") << r.pool << " " << r.read;
    ASSERT_EQ(run.host.lines.size(), 6u) << r.pool << " " << r.read;
    bool called = false;
    for (const std::string& l : run.host.lines) called = called || l.find("own") != std::string::npos;
    EXPECT_EQ(called, *r.own != 0) << r.pool << " " << r.read;
    if (*r.own) {
      bool seen = false;
      for (const std::string& l : run.host.lines) seen = seen || l == r.own;
      EXPECT_TRUE(seen) << r.pool << " " << r.read << ": " << r.own;
    }
    expect_same_at_every_budget(fast, general);
  }
}

// `c[k]: c[k] OP v` with the container in a local and a key or value read in
// place (a member of a local, a constant) updates the item found once; the
// same statement on a global container takes the general store. Keys,
// values and the item change kind from round to round.
TEST(SitePaths, AnItemUpdatedInPlaceIsWhatTheGeneralStoreLeaves) {
  const struct Row {
    const char* held;  // the container
    const char* key;   // k: "a", "b", "c" in turn; i: 0, 1, 2; r: a record holding both and j, k's next
    const char* op;
    const char* value;  // d holds gain 3, f 0.5, s "!", none NULL; u an instance, gain 4
    const char* error;  // part of the message made, when one is
    const char* read = "";  // the key read on the right, when it is not the stored one
  } rows[] = {
      {"{a: 1, b: 2, c: 3}", "k", "+", "d.gain", ""},
      {"{a: 1, b: 2, c: 3}", "r.k", "+", "1", ""},
      {"{a: 1, b: 2, c: 3}", "r.k", "-", "d.gain", ""},
      {"{a: 1, b: 2, c: 3}", "r.k", "*", "u.gain", ""},
      {"{a: 1, b: 2, c: 3}", "\"b\"", "+", "d.gain", ""},
      {"{a: 1, b: 2, c: 3}", "k", "+", "@C[\"a\"]", ""},
      {"{a: 1.5, b: 2, c: 3}", "r.k", "+", "d.gain", ""},
      {"{a: 1, b: 2, c: 3}", "k", "*", "d.f", ""},
      {"{a: \"x\", b: \"y\", c: \"z\"}", "r.k", "+", "d.s", ""},
      {"{a: 9223372036854775807, b: 2, c: 3}", "k", "+", "d.gain", ""},
      {"{a: 1, b: 2}", "r.k", "+", "d.gain", "NULL"},
      {"{a: 1, b: 2, c: 3}", "r.k", "+", "d.none", "NULL"},
      {"{a: TRUE, b: 2, c: 3}", "k", "+", "d.gain", "BOOL"},
      {"[1, 2, 3]", "i", "+", "d.gain", ""},
      {"[1, 2, 3]", "2", "-", "d.gain", ""},
      {"[1, 2, 3]", "r.i", "*", "d.gain", ""},
      {"[1, 2, 3]", "i", "+", "@C[0]", ""},
      {"[1, 2]", "r.i", "+", "d.gain", "out of range"},
      {"[1, 2, 3]", "r.k", "+", "d.gain", "STRING"},
      {"{a: 1, b: 2, c: 3}", "r.i", "+", "d.gain", "INTEGER"},
      {"NULL", "r.k", "+", "d.gain", "NULL"},
      {"{a: 1, b: 2, c: 3}", "r.k", "+", "d.gain", "", "r.j"},
      {"{a: 1, b: 2, c: 3}", "\"a\"", "+", "d.gain", "", "\"b\""},
      {"[1, 2, 3]", "0", "+", "d.gain", "", "1"},
  };
  const std::string lead =
      "CREATE Unit[\n"
      "  INTEGER gain\n"
      "  CREATE New()[ gain: 4 ]\n"
      "]\n"
      "VOID CREATE Go()[\n"
      "  HELD\n"
      "  INDEX keys: [\"a\", \"b\", \"c\"]\n"
      "  INDEX rs: [{k: \"a\", j: \"b\", i: 0}, {k: \"b\", j: \"c\", i: 1}, {x: 0, k: \"c\", j: \"a\", i: 2}]\n"
      "  OBJECT d: {gain: 3, f: 0.5, s: \"!\", none: NULL}\n"
      "  Unit u: NEW Unit()\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    STRING k: keys[n % 3]\n"
      "    INTEGER i: n % 3\n"
      "    OBJECT r: rs[n % 3]\n"
      "    @C[@K]: @C[@R] @OP @V\n"
      "    DISPLAY[STRING(@C[@K])]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    const std::string body =
        with(with(with(with(lead, "@R", *r.read ? r.read : r.key), "@K", r.key), "@OP", r.op), "@V", r.value);
    expect_held_row(body, r.held, r.error, 6, std::string(r.held) + " " + r.key + " " + r.value);
  }
}

// `c[k]: e` with the container in a local, the key a local or a constant and
// e worked out (a call, an operator over operators, a comparison) stores what
// the same statement on a global container stores through the general path:
// into lists and objects, at keys new to the object, with values of changing
// kinds, a value that changes the container first, and every error, the
// value's own made before anything is stored.
TEST(SitePaths, AWorkedOutValueStoredAtALocalsKeyIsWhatTheGeneralStoreLeaves) {
  const struct Row {
    const char* held;   // the container
    const char* key;    // k: "a", "b", "c" in turn; i: 0, 1, 2; j: i - 1 (from the end)
    const char* value;  // n: the round, 0 to 5
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"{a: 1, b: 2, c: 3}", "k", "Twice(n)", ""},
      {"{a: 1, b: 2, c: 3}", "k", "(n / 16) % 3 != 0", ""},
      {"{a: 1, b: 2, c: 3}", "\"b\"", "Twice(n) + n * n", ""},
      {"{a: 1}", "k", "Twice(n)", ""},
      {"{}", "k", "\"x\" + Twice(n)", ""},
      {"{a: 1, b: 2, c: 3}", "k", "Pick(n)", ""},
      {"[1, 2, 3]", "i", "Twice(n) - (n + 1) * 2", ""},
      {"[1, 2, 3]", "1", "Pick(n)", ""},
      {"[1, 2, 3]", "i", "n % 2 == 0", ""},
      {"[]", "i", "Push(@C)", ""},
      {"[1, 2]", "i", "Twice(n)", "out of range"},
      {"[1, 2, 3]", "j", "Twice(n)", ""},
      {"[1, 2, 3]", "k", "Twice(n)", "must be an INTEGER"},
      {"{a: 1, b: 2, c: 3}", "i", "Twice(n)", ""},
      {"NULL", "k", "Twice(n)", "NULL"},
      {"\"abc\"", "i", "Twice(n)", "index-assign into STRING"},
      {"[1, 2, 3]", "i", "Twice(n) / (n - n)", "division by zero"},
      {"{a: 1, b: 2, c: 3}", "k", "Twice(k)", "got STRING"},
  };
  const std::string lead =
      "INTEGER CREATE Twice(INTEGER v)[ GIVE v * 2 ]\n"
      "ANY CREATE Pick(INTEGER v)[\n"
      "  IF (v % 3 == 0)[ GIVE \"t\" ]\n"
      "  IF (v % 3 == 1)[ GIVE 1.5 ]\n"
      "  GIVE v\n"
      "]\n"
      "INTEGER CREATE Push(INDEX l)[\n"
      "  l.Add(7)\n"
      "  GIVE l.Length()\n"
      "]\n"
      "VOID CREATE Go()[\n"
      "  HELD\n"
      "  INDEX keys: [\"a\", \"b\", \"c\"]\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    STRING k: keys[n % 3]\n"
      "    INTEGER i: n % 3\n"
      "    INTEGER j: i - 1\n"
      "    @C[@K]: @V\n"
      "    DISPLAY[STRING(@C[@K])]\n"
      "    n: n + 1\n"
      "  ]\n"
      "  DISPLAY[STRING(@C)]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    const std::string body = with(with(lead, "@K", r.key), "@V", r.value);
    expect_held_row(body, r.held, r.error, 7, std::string(r.held) + " " + r.key + " " + r.value);
  }
}

// A GRAB over a list only it holds (`GRAB k IN o.Keys()`, a list made in
// place, one a call gives) takes the list's items rather than copying them;
// over the same list held by a local too, it copies. Both see the same items
// in the same order, spend the same steps, and stop the same way when the
// body changes what the list was made from, leaves early or gives.
TEST(SitePaths, AGrabOverAListNothingElseHoldsSeesWhatACopyWouldShow) {
  const struct Row {
    const char* list;  // the list the GRAB goes through
    const char* body;  // x is the item; o an OBJECT of three entries, l a list
  } rows[] = {
      {"o.Keys()", "DISPLAY[x]"},
      {"o.Keys()", "o[x + \"!\"]: 1\n DISPLAY[x, o.Length()]"},
      {"o.Keys()", "IF (x == \"b\")[ EXIT ]\n DISPLAY[x]"},
      {"o.Keys()", "IF (x == \"b\")[ SKIP ]\n DISPLAY[x]"},
      {"o.Keys()", "IF (x == \"b\")[ GIVE 7 ]\n DISPLAY[x]"},
      {"[l, o, \"t\", 4]", "DISPLAY[STRING(x)]"},
      {"[l, l, o]", "l.Add(9)\n DISPLAY[STRING(x)]"},
      {"Make(3)", "DISPLAY[STRING(x)]"},
      {"Make(0)", "DISPLAY[STRING(x)]"},
      {"Make(40)", "DISPLAY[STRING(x)]"},
      {"[[1, 2], [3]]", "GRAB y IN x [ DISPLAY[y] ]"},
      {"o.Keys()", "x.Nope()"},
  };
  const std::string lead =
      "ANY G: NULL\n"
      "ANY CREATE Wrap(ANY l)[\n"
      "  @KEEP\n"
      "  GIVE l\n"
      "]\n"
      "INDEX CREATE Make(INTEGER n)[\n"
      "  INDEX out: []\n"
      "  GRAB i IN n [ out.Add({i: i}) ]\n"
      "  GIVE out\n"
      "]\n"
      "INTEGER CREATE Go()[\n"
      "  OBJECT o: {a: 1, b: 2, c: 3}\n"
      "  INDEX l: [1, 2]\n"
      "  GRAB x IN Wrap(@LIST) [\n"
      "    @BODY\n"
      "  ]\n"
      "  GIVE 0\n"
      "]\n"
      "DISPLAY[Go()]\n";
  for (const Row& r : rows) {
    const std::string body = with(with(lead, "@LIST", r.list), "@BODY", r.body);
    expect_same_at_every_budget(with(body, "@KEEP", "ANY z: NULL"), with(body, "@KEEP", "G: l"));
  }
  // A list a local also holds keeps its items through and after the GRAB.
  ScriptRun held("INDEX l: [1, 2]\nGRAB x IN l [ DISPLAY[x, l.Length()] ]\nDISPLAY[STRING(l)]\n");
  EXPECT_EQ(held.host.lines, (std::vector<std::string>{"1 2", "2 2", "[1, 2]"})) << held.message();
}

// One site meeting instances of more classes than it keeps, in an order that comes
// back to each (fields at other slots, methods overridden or inherited, a store),
// against sites that each meet one class.
TEST(SitePaths, ASiteOverInstancesOfManyClassesReadsWhatEachClassesOwnSiteReads) {
  std::string classes =
      "CREATE Base[\n"
      "  INTEGER V\n"
      "  STRING CREATE Name()[ GIVE \"base\" ]\n"
      "]\n";
  const char* lead[] = {"", "INTEGER A\n", "INTEGER A\nINTEGER B\n", "STRING S\n", "", "INTEGER A\nFLOAT F\n"};
  for (int c = 0; c < 6; ++c) {
    classes += fmt::format("CREATE C{} RIDE Base[\n  {}  INTEGER W\n  CREATE New(INTEGER v)[ V: v W: {} ]\n", c,
                           lead[c], c * 100);
    if (c % 2 == 0) classes += fmt::format("  STRING CREATE Name()[ GIVE \"c{}\" ]\n", c);
    classes += "]\n";
  }
  const std::string order = "0, 1, 0, 2, 1, 3, 4, 5, 0, 5, 2, 2, 4, 1, 3, 0, 5, 4, 3, 2, 1, 0";
  const std::string make =
      "INDEX units: [C0(1), C1(2), C2(3), C3(4), C4(5), C5(6)]\n"
      "INDEX order: [" + order + "]\n";
  std::string one = classes + make +
                    "GRAB i IN order [\n"
                    "  ANY u: units[i]\n"
                    "  u.V: u.V + u.W\n"
                    "  DISPLAY[u.Name() + \" \" + STRING(u.V) + \" \" + STRING(u.W)]\n"
                    "]\n";
  std::string each = classes + make + "GRAB i IN order [\n  ANY u: units[i]\n";
  for (int c = 0; c < 6; ++c)
    each += fmt::format(
        "  IF (i == {})[\n"
        "    u.V: u.V + u.W\n"
        "    DISPLAY[u.Name() + \" \" + STRING(u.V) + \" \" + STRING(u.W)]\n"
        "  ]\n",
        c);
  each += "]\n";
  ScriptRun a(one), b(each);
  EXPECT_EQ(a.message(), "");
  EXPECT_EQ(b.message(), "");
  const std::string lines = a.out();
  EXPECT_EQ(lines, b.out());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 21) << lines;
}

// Sites that meet instances of six classes, coming back to each after others
// (a few at a time, then all six), read what sites that each meet one class
// read: a function per class with the same body, and a method each class
// overrides with the same body, against one function and one inherited
// method. The classes hold their fields at other slots, override or inherit
// Name, hold Tag as a method or as a field with a function, and some have no A
// (a global A is read or stored instead, or the member is an error).
TEST(SitePaths, ASiteOverInstancesOfManyClassesIsWhatASiteOverOneClassIs) {
  const struct Row {
    bool method;  // the body is a method of THIS, else a function of `u`
    const char* body;
    size_t lines;  // of the one site: 23, or fewer where a class has no such member
  } rows[] = {
      {false, "DISPLAY[u.W]", 23},
      {false, "u.W: u.W + u.V DISPLAY[u.W]", 23},
      {false, "DISPLAY[u.Name()]", 23},
      {false, "ANY m: u.Name DISPLAY[m()]", 23},
      {false, "DISPLAY[u.Tag(3)]", 23},
      {false, "ANY t: u.Tag DISPLAY[t(u.V)]", 23},
      {false, "DISPLAY[u.W - u.V * 2]", 23},
      {false, "IF (u.W > u.V * 50)[ DISPLAY[u.W] ] ELSE [ DISPLAY[u.V] ]", 23},
      {false, "DISPLAY[u.A]", 7},
      {false, "DISPLAY[u.A + u.V]", 7},
      {false, "u.A: u.V DISPLAY[u.A]", 7},
      {true, "DISPLAY[W]", 23},
      {true, "W: W + V DISPLAY[W]", 23},
      {true, "DISPLAY[Name()]", 23},
      {true, "ANY m: Name DISPLAY[m()]", 23},
      {true, "DISPLAY[Tag(3)]", 23},
      {true, "DISPLAY[A]", 23},
      {true, "A: V + 1 DISPLAY[A + V]", 23},
      {true, "DISPLAY[Math.Abs(0 - V)]", 8},
  };
  // Before each class's fields W comes at another slot; C4's Math hides the module.
  const char* lead[] = {"", "INTEGER A ", "INTEGER A INTEGER B ", "STRING S ", "ANY Math ", "INTEGER A FLOAT F "};
  // Classes 1, 2 and 5 come back a few times before the others are met.
  const std::string order = "1, 2, 1, 5, 2, 5, 1, 3, 4, 0, 3, 0, 4, 2, 5, 1, 0, 3, 4, 5, 2, 1, 0";
  for (const Row& r : rows) {
    std::string text[2];  // one site, a site per class
    for (int each = 0; each < 2; ++each) {
      std::string& t = text[each];
      t = "TAKE Math\nINTEGER A: 77\nINTEGER CREATE Twice(INTEGER k)[ GIVE k * 2 ]\n";
      // Every class on one line and every function on another, so an error
      // is made at the same line by either program.
      t += fmt::format("CREATE Base[ INTEGER V STRING CREATE Name()[ GIVE \"base\" ] VOID CREATE M()[ {} ] ]", r.body);
      for (int c = 0; c < 6; ++c) {
        t += fmt::format(" CREATE C{} RIDE Base[ {}INTEGER W ", c, lead[c]);
        t += c % 2 ? "ANY Tag " : fmt::format("INTEGER CREATE Tag(INTEGER k)[ GIVE k + {} ] ", c);
        t += fmt::format("CREATE New(INTEGER v)[ V: v W: {}{} ] ", c * 100, c % 2 ? " Tag: Twice" : "");
        if (c % 3 == 0) t += fmt::format("STRING CREATE Name()[ GIVE \"c{}\" ] ", c);
        t += fmt::format("VOID CREATE {}()[ {} ] ]", each ? "M" : fmt::format("Spare{}", c), r.body);
      }
      t += "\n";
      for (int c = 0; c < 6; ++c) t += fmt::format("VOID CREATE F{}(ANY u)[ {} ] ", c, r.method ? "" : r.body);
      t += each ? "\nINDEX fs: [F0, F1, F2, F3, F4, F5]\n" : "\nINDEX fs: [F0, F0, F0, F0, F0, F0]\n";
      t += "INDEX units: [C0(1), C1(2), C2(3), C3(4), C4(5), C5(6)]\n";
      t += "GRAB i IN [" + order + "] [ " + (r.method ? "units[i].M()" : "fs[i](units[i])") + " ]\n";
    }
    SCOPED_TRACE(r.body);
    ScriptRun one(text[0]);
    EXPECT_EQ(one.host.lines.size(), r.lines) << one.message();
    expect_same_at_every_budget(text[0], text[1]);
  }
}

}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// A member of a name (`G.F`, G a global or a field of THIS) reads G where it
// lies; the same through a list made on the spot (`[G][0].F`) takes the
// general read. G holds records of two layouts, an instance and a number in
// turn; the member is read as a value, an operand, a condition, an argument,
// and in a method, through a field of THIS, with the errors of each.
TEST(SitePaths, AMemberOfANameIsWhatTheGeneralReadGives) {
  const char* forms[] = {
      "DISPLAY[STRING(@G.hp)]",
      "ANY v: @G.hp * 2\n    DISPLAY[STRING(v)]",
      "IF (@G.hp > 1)[ DISPLAY[\"big\"] ] ELSE [ DISPLAY[\"small\"] ]",
      "DISPLAY[STRING(Twice(@G.hp))]",
      "DISPLAY[STRING(@G.s)]",
      "DISPLAY[STRING(@G.none)]",
      "DISPLAY[STRING(u.Show())]",
      "IF (n == 5)[ u.p: 7 ]\n    DISPLAY[STRING(u.Show())]",
  };
  const char* takes[] = {"all[n % 4]", "all[n % 2]", "IF (n < 6)[ G: all[n % 4] ] ELSE [ G: 3 ]"};
  const std::string lead =
      "CREATE Unit[\n"
      "  INTEGER hp\n"
      "  ANY p\n"
      "  CREATE New()[\n"
      "    hp: 5\n"
      "    p: {x: 1, y: 2}\n"
      "  ]\n"
      "  ANY CREATE Show()[ GIVE @P.x ]\n"
      "]\n"
      "ANY CREATE Twice(ANY v)[ GIVE v + v ]\n"
      "ANY G: NULL\n"
      "VOID CREATE Go()[\n"
      "  INDEX all: [{hp: 1, s: \"a\"}, {s: \"b\", hp: 2.5}, NEW Unit(), {hp: 3}]\n"
      "  Unit u: NEW Unit()\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 8)[\n"
      "    @TAKE\n"
      "    @FORM\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const char* take : takes)
    for (const char* form : forms) {
      const std::string t = std::string(take).starts_with("IF") ? take : std::string("G: ") + take;
      const std::string body = with(with(lead, "@TAKE", t), "@FORM", form);
      SCOPED_TRACE(std::string(take) + " / " + form);
      expect_same_at_every_budget(with(with(body, "@G", "G"), "@P", "p"),
                                  with(with(body, "@G", "[G][0]"), "@P", "[p][0]"));
    }
}

// `c.F: c.F OP v` with c a local or a global, and `F: F OP v` in a method,
// update the field or entry where the target's site finds it; the same with
// the field read through a list made on the spot (`[c][0].F`), or through
// THIS, takes the general reads and store. Records whose layout changes
// between rounds, instances of two classes in turn, fields of every
// declared type, widening, overflow and the errors of each.
TEST(SitePaths, AFieldUpdatedFromItselfIsWhatTheGeneralStoreLeaves) {
  const struct Row {
    const char* held;   // what c holds first
    const char* field;  // F
    const char* op;
    const char* value;  // g: 2; d: a record, gain 3, f 0.5, s "!"; u: a Unit
    const char* then;   // run before each update
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"{hp: 10, n: 2}", "hp", "+", "1", "", ""},
      {"{hp: 10, n: 2}", "hp", "-", "g", "", ""},
      {"{hp: 10, n: 2}", "hp", "*", "d.gain", "", ""},
      {"{hp: 10, n: 2}", "hp", "+", "@C.n", "", ""},
      {"{hp: 10, n: 2}", "hp", "+", "@C.hp", "", ""},
      {"{hp: 10, n: 2}", "hp", "+", "0.5", "", ""},
      {"{hp: 1.5, n: 2}", "hp", "*", "d.f", "", ""},
      {"{hp: \"a\", n: 2}", "hp", "+", "d.s", "", ""},
      {"{hp: 9223372036854775807}", "hp", "+", "g", "", ""},
      {"{n: 2, hp: 10}", "hp", "+", "1", "@C[\"k\" + n]: n", ""},
      {"{n: 2, hp: 10}", "hp", "+", "1", "IF (n == 3)[ @C: {hp: 1, x: 0} ]", ""},
      {"{n: 2}", "hp", "+", "1", "", "NULL"},
      {"{hp: TRUE}", "hp", "+", "1", "", "BOOL"},
      {"{hp: 10}", "hp", "+", "d.none", "", "NULL"},
      {"NEW Unit()", "hp", "+", "1", "", ""},
      {"NEW Unit()", "hp", "-", "u.gain", "", ""},
      {"NEW Unit()", "hp", "+", "@C.hp", "", ""},
      {"NEW Unit()", "f", "+", "1", "", ""},
      {"NEW Unit()", "f", "*", "d.f", "", ""},
      {"NEW Unit()", "a", "+", "g", "", ""},
      {"NEW Unit()", "s", "+", "d.s", "", ""},
      {"NEW Unit()", "hp", "*", "9223372036854775807", "", ""},
      {"NEW Unit()", "hp", "+", "0.5", "", "INTEGER"},
      {"NEW Unit()", "hp", "+", "1", "IF (n % 2 == 1)[ @C: NEW Other() ] ELSE [ @C: NEW Unit() ]", ""},
      {"NEW Unit()", "hp", "+", "1", "IF (n == 2)[ @C: {hp: 3} ]", ""},
      {"NEW Unit()", "none", "+", "1", "", "none"},
  };
  const std::string lead =
      "CREATE Unit[\n"
      "  INTEGER hp\n"
      "  FLOAT f\n"
      "  STRING s\n"
      "  ANY a\n"
      "  INTEGER gain\n"
      "  Other pal\n"
      "  CREATE New()[\n"
      "    hp: 5\n"
      "    f: 1.5\n"
      "    s: \"u\"\n"
      "    a: 2\n"
      "    gain: 4\n"
      "  ]\n"
      "]\n"
      "CREATE Other[\n"
      "  STRING s\n"
      "  INTEGER hp\n"
      "  CREATE New()[\n"
      "    s: \"o\"\n"
      "    hp: 7\n"
      "  ]\n"
      "]\n"
      "ANY G: NULL\n"
      "VOID CREATE Go()[\n"
      "  HELD\n"
      "  OBJECT d: {gain: 3, f: 0.5, s: \"!\", none: NULL}\n"
      "  Unit u: NEW Unit()\n"
      "  Other o: NEW Other()\n"
      "  INTEGER g: 2\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    @THEN\n"
      "    @C.@F: @R.@F @OP @V\n"
      "    DISPLAY[STRING(@R.@F)]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    const std::string body =
        with(with(with(with(lead, "@THEN", *r.then ? r.then : "n: n"), "@F", r.field), "@OP", r.op), "@V", r.value);
    const std::string local = with(with(with(body, "@R", "@C"), "HELD", std::string("ANY c: ") + r.held), "@C", "c");
    const std::string global = with(with(with(body, "@R", "@C"), "HELD", std::string("G: ") + r.held), "@C", "G");
    const std::string general = with(with(with(body, "@R", "[@C][0]"), "HELD", std::string("G: ") + r.held), "@C", "G");
    const std::string row = std::string(r.held) + " " + r.field + " " + r.op + " " + r.value;
    expect_row(local, general, r.error, 6, row);
    expect_row(global, general, r.error, 6, row + " (global)");
  }
  // `c.F: v` with v read in place, against the store through a global.
  const char* stores[][4] = {
      {"{hp: 10}", "hp", "g", ""},          {"{hp: 10}", "hp", "d.f", ""},
      {"{hp: 10}", "hp", "d.s", ""},        {"{hp: 10}", "hp", "u", ""},
      {"NEW Unit()", "hp", "g", ""},        {"NEW Unit()", "hp", "7", ""},
      {"NEW Unit()", "f", "g", ""},         {"NEW Unit()", "f", "d.f", ""},
      {"NEW Unit()", "s", "d.s", ""},       {"NEW Unit()", "a", "u", ""},
      {"NEW Unit()", "a", "d", ""},         {"NEW Unit()", "hp", "d.f", "INTEGER"},
      {"NEW Unit()", "s", "g", "STRING"},   {"NEW Unit()", "hp", "d.none", "NULL"},
      {"NEW Unit()", "pal", "o", ""},       {"NEW Unit()", "pal", "u", "Other"},
      {"NEW Unit()", "pal", "NULL", ""},
      {"NEW Unit()", "hp", "n", "IF (n % 2 == 1)[ @C: NEW Other() ] ELSE [ @C: NEW Unit() ]"},
  };
  for (const auto& st : stores) {
    const bool then = std::string(st[3]).starts_with("IF");
    std::string body = with(lead, "@C.@F: @R.@F @OP @V", std::string("@C.@F: ") + st[2]);
    body = with(with(body, "@THEN", then ? st[3] : "n: n"), "@F", st[1]);
    const std::string local = with(with(with(body, "@R", "@C"), "HELD", std::string("ANY c: ") + st[0]), "@C", "c");
    const std::string general = with(with(with(body, "@R", "@C"), "HELD", std::string("G: ") + st[0]), "@C", "G");
    expect_row(local, general, then ? "" : st[3], 6, std::string(st[0]) + " " + st[1] + ": " + st[2]);
  }
  // A field of THIS named alone, against the same through THIS.
  const char* methods[][3] = {
      {"hp", "+", "v"}, {"hp", "-", "2"}, {"f", "*", "v"}, {"s", "+", "t"}, {"hp", "+", "w"}, {"a", "*", "v"},
  };
  const std::string unit =
      "CREATE Unit[\n"
      "  INTEGER hp\n"
      "  FLOAT f\n"
      "  STRING s\n"
      "  ANY a\n"
      "  CREATE New()[\n"
      "    hp: 5\n"
      "    f: 1.5\n"
      "    s: \"u\"\n"
      "    a: 3\n"
      "  ]\n"
      "  VOID CREATE Bump(ANY v, ANY w)[\n"
      "    STRING t: \"!\"\n"
      "    @L@F: @L@F @OP @V\n"
      "    DISPLAY[STRING(@L@F)]\n"
      "  ]\n"
      "]\n"
      "Unit x: NEW Unit()\n"
      "INTEGER n: 0\n"
      "LOOP (n < 5)[\n"
      "  IF (n < 4)[ x.Bump(n, 2) ] ELSE [ x.Bump(n, 0.5) ]\n"
      "  n: n + 1\n"
      "]\n";
  for (const auto& m : methods) {
    const std::string body = with(with(with(unit, "@F", m[0]), "@OP", m[1]), "@V", m[2]);
    const bool fails = std::string(m[0]) == "hp" && std::string(m[2]) == "w";
    expect_row(with(body, "@L", ""), with(body, "@L", "THIS."), fails ? "INTEGER" : "", 5,
               std::string(m[0]) + " " + m[1] + " " + m[2]);
  }
}

// `c[i]: c[i] OP e` with e worked out but calling nothing (`px[i]: px[i] +
// vx[i] * dt`) updates the item where it lies; the same list held by a
// global takes the general store. Kinds of every mix, overflow, errors made
// by the item, by e and by the operator, and an e that reads the list itself.
TEST(SitePaths, AnItemUpdatedByAWorkedOutValueIsWhatTheGeneralStoreLeaves) {
  const struct Row {
    const char* held;   // the container: a list read at i (0, 1, 2), or an object read at k ("a", "b", "c")
    const char* key;
    const char* op;
    const char* value;  // v: [2, 0.5, 3], dt 0.25, z 0, s "!", w [7]; C stands for the container
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"[1, 2, 3]", "i", "+", "v[i] * 2", ""},
      {"[1.5, 2.5, 3.5]", "i", "-", "9.8 * dt", ""},
      {"[1, 2, 3]", "i", "*", "v[i] + v[i]", ""},
      {"[1, 2, 3]", "i", "-", "dt * 2.0", ""},
      {"[1.5, 2, 3]", "i", "+", "z + 1", ""},
      {"[9223372036854775807, 1, 2]", "i", "+", "z + 1", ""},
      {"[1, 2, 3]", "i", "*", "9223372036854775807 + z", ""},
      {"[1, 2, 3]", "i", "/", "z + 2", ""},
      {"[1, 2, 3]", "i", "/", "z * 1", "division by zero"},
      {"[1.0, 2, 3]", "i", "/", "z * 1", "division by zero"},
      {"[7, 8, 9]", "i", "%", "z + 2", ""},
      {"[7.5, 8, 9]", "i", "%", "z + 2", ""},
      {"[1, 2, 3]", "i", "<", "z + 2", "BOOL"},
      {"[\"a\", \"b\", \"c\"]", "i", "+", "s + s", ""},
      {"[[1], [2], [3]]", "i", "+", "w + w", ""},
      {"[1, 2, 3]", "i", "+", "C[0] * 2", ""},
      {"[1, 2, 3]", "i", "+", "C[i] - C[2]", ""},
      {"[1, 2]", "i", "+", "z + 1", "out of range"},
      {"[TRUE, 2, 3]", "i", "+", "z + 1", "BOOL"},
      {"[1, 2, 3]", "i", "+", "v[i + 5] * 1", "out of range"},
      {"[1, 2, 3]", "i", "-", "s + s", "cannot apply"},
      {"[1, 2, 3]", "k", "+", "z + 1", "STRING"},
      {"{a: 1, b: 2.5, c: 3}", "k", "+", "v[i] * 2", ""},
      {"{a: 1, b: 2}", "k", "+", "z + 1", "NULL"},
      {"{a: 1, b: 2, c: 3}", "i", "+", "z + 1", "INTEGER"},
      {"NULL", "i", "+", "z + 1", "NULL"},
  };
  const std::string lead =
      "VOID CREATE Go()[\n"
      "  HELD\n"
      "  INDEX keys: [\"a\", \"b\", \"c\"]\n"
      "  INDEX v: [2, 0.5, 3]\n"
      "  INDEX w: [7]\n"
      "  FLOAT dt: 0.25\n"
      "  INTEGER z: 0\n"
      "  STRING s: \"!\"\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    STRING k: keys[n % 3]\n"
      "    INTEGER i: n % 3\n"
      "    @C[@K]: @C[@K] @OP (@V)\n"
      "    DISPLAY[STRING(@C[@K])]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const Row& r : rows) {
    const std::string body = with(with(with(lead, "@K", r.key), "@OP", r.op), "@V", with(r.value, "C", "@C"));
    expect_held_row(body, r.held, r.error, 6, std::string(r.held) + " " + r.op + " " + r.value);
  }
}

// An item of a member of a local (`p.keys[at]`) compared or worked out is
// read where it lies; the same record held by a global takes the general
// reads. Records and instances, the item on either side, every kind of the
// other side, a member changed between rounds, and the errors of each link.
TEST(SitePaths, AnItemOfAMemberIsWhatTheGeneralReadGives) {
  const struct Row {
    const char* expr;   // P stands for the record; at: 0 to 4, k: "a", "b", "c" in turn
    bool cond;          // tested by an IF (else shown as a value)
    const char* then;   // run after each round
    const char* error;  // part of the message made, when one is
  } rows[] = {
      {"P.keys[at] == ks[at]", true, "", ""},
      {"ks[at] != P.keys[at]", true, "", ""},
      {"P.keys[at] == \"b\"", true, "", ""},
      {"P.keys[at] == s", true, "", ""},
      {"P.keys[at] == s", true, "P.keys: ks", ""},
      {"P.keys[at] == s", true, "P.keys[at]: s", ""},
      {"P.nums[at] < at", true, "", ""},
      {"1.5 <= P.nums[at]", true, "", ""},
      {"P.nums[at] > P.nums[0]", true, "P.nums[0]: 2", ""},
      {"s < P.keys[at]", true, "", "cannot apply"},
      {"P.keys[5] == s", true, "", "out of range"},
      {"P.keys[s] == s", true, "", "INTEGER"},
      {"P.times[k] == 1", true, "", ""},
      {"P.none[at] == 1", true, "", "NULL"},
      {"P.nums[at] - at", false, "", ""},
      {"at * P.nums[at]", false, "", ""},
      {"at - P.nums[at]", false, "", ""},
      {"0.5 - P.nums[at]", false, "", ""},
      {"P.nums[at] + 9223372036854775807", false, "", ""},
      {"P.nums[at] / 2", false, "", ""},
      {"P.nums[at] / z", false, "", "division by zero"},
      {"P.nums[at] * 2", false, "P.nums: [1, \"x\", 3, 4, 5]", "STRING"},
      {"P.keys[at] + s", false, "", ""},
      {"P.times[k] - 1", false, "", "NULL"},
      {"P.nums[5] - 1", false, "", "out of range"},
  };
  const char* holders[] = {
      "{keys: [\"a\", \"b\", 3, 2.5, NULL], nums: [3, 1.5, 9223372036854775807, 0 - 1, 0], times: {a: 1, b: 2.5}, "
      "none: NULL}",
      "NEW Pad()",
  };
  const std::string lead =
      "CREATE Pad[\n"
      "  INDEX keys\n"
      "  INDEX nums\n"
      "  OBJECT times\n"
      "  ANY none\n"
      "  CREATE New()[\n"
      "    keys: [\"a\", \"b\", 3, 2.5, NULL]\n"
      "    nums: [3, 1.5, 9223372036854775807, 0 - 1, 0]\n"
      "    times: {a: 1, b: 2.5}\n"
      "  ]\n"
      "]\n"
      "VOID CREATE Go()[\n"
      "  HELD\n"
      "  INDEX ks: [\"a\", \"x\", 3, 2.5, NULL]\n"
      "  INDEX names: [\"a\", \"b\", \"c\"]\n"
      "  STRING s: \"b\"\n"
      "  INTEGER z: 0\n"
      "  INTEGER at: 0\n"
      "  LOOP (at < 5)[\n"
      "    STRING k: names[at % 3]\n"
      "    @SHOW\n"
      "    @THEN\n"
      "    at: at + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const char* h : holders)
    for (const Row& r : rows) {
      const std::string show = r.cond ? std::string("IF (@E)[ DISPLAY[\"yes\"] ] ELSE [ DISPLAY[\"no\"] ]")
                                      : std::string("DISPLAY[STRING(@E)]");
      const std::string body =
          with(with(lead, "@SHOW", with(show, "@E", with(r.expr, "P.", "@P."))), "@THEN", with(r.then, "P.", "@P."));
      const std::string fast = "ANY Q: NULL\n" + with(with(body, "HELD", std::string("ANY p: ") + h), "@P", "p");
      const std::string general =
          std::string("ANY Q: NULL\n") + with(with(body, "HELD", std::string("Q: ") + h), "@P", "Q");
      expect_row(fast, general, r.error, 5, std::string(h) + " " + r.expr + " " + r.then);
    }
}

// An operator over fields of locals (`a.x < b.x`, `a.y - 3`, `k / a.x`)
// reads the fields its sites know where they lie, as a value, as an IF's
// condition and as an IF whose branch gives; the same fields of globals take
// the general way. Records of one layout and of several, instances of two
// classes (so a site meets another class), missing and NULL fields, texts,
// VECTORs, INTEGERs past 2^53 and a zero divisor.
TEST(SitePaths, AnOperatorOverFieldsIsWhatTheGeneralOperatorGives) {
  const char* const pools[] = {
      "{x: 1, y: 2.5}, {x: 1, y: 0.5}, {x: 3, y: 2}",
      "{x: 1, y: 2}, {y: 1, x: 5}, {z: 0, x: 2, y: 1.5}",
      "NEW Unit(1), NEW Other(1), NEW Unit(2), NEW Unit(2)",
      "NEW Unit(2), {x: 2, y: 1.0}, NEW Other(0)",
      "{x: \"a\", y: \"b\"}, {x: \"b\", y: \"a\"}, {x: \"b\", y: \"b\"}",
      "{x: 9007199254740993, y: 1}, {x: 9007199254740992, y: 1}",
      "{x: 1, y: 2}, {x: 2, y: NULL}, {x: NULL, y: 1}",
      "{x: 1, y: 2}, {y: 3}",
      "{x: 1, y: 1}, {x: 1, y: 1}, 5",
      "{x: VECTOR(1, 2, 0), y: 1.5}, {x: VECTOR(0, 1, 0), y: 2}",
  };
  const char* const exprs[] = {
      "@P.x < @Q.x", "@P.x != @Q.x", "@P.x == @Q.y", "@P.y >= 2", "@P.y - @Q.x", "@P.x * 3",
      "7 / @P.x",    "k - @P.y",     "@P.x / k",     "@P.x + @Q.x", "@P.x == NULL", "NULL != @Q.y",
  };
  const std::string lead =
      "CREATE Unit[\n"
      "  INTEGER x\n"
      "  FLOAT y\n"
      "  CREATE New(INTEGER a)[\n"
      "    x: a\n"
      "    y: a * 0.5\n"
      "  ]\n"
      "]\n"
      "CREATE Other[\n"
      "  STRING pad\n"
      "  INTEGER y\n"
      "  INTEGER x\n"
      "  CREATE New(INTEGER a)[\n"
      "    x: a + 1\n"
      "    y: a\n"
      "  ]\n"
      "]\n"
      "ANY G: NULL\n"
      "ANY H: NULL\n"
      "BOOL CREATE Before(ANY a, ANY b)[\n"
      "  G: a\n"
      "  H: b\n"
      "  IF (@P.x != @Q.x)[ GIVE @P.x < @Q.x ]\n"
      "  GIVE @P.y <= @Q.y\n"
      "]\n"
      "VOID CREATE Go()[\n"
      "  INDEX pool: [@POOL]\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 8)[\n"
      "    ANY a: pool[n % pool.Length()]\n"
      "    ANY b: pool[(n + 1) % pool.Length()]\n"
      "    INTEGER k: n - 3\n"
      "    G: a\n"
      "    H: b\n"
      "    DISPLAY[@EXPR]\n"
      "    IF (@EXPR)[ DISPLAY[\"held\"] ]\n"
      "    DISPLAY[Before(a, b)]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  size_t ran = 0;
  for (const char* pool : pools) {
    for (const char* expr : exprs) {
      const std::string body = with(with(lead, "@EXPR", expr), "@POOL", pool);
      const std::string fast = with(with(body, "@P", "a"), "@Q", "b");
      const std::string general = with(with(body, "@P", "G"), "@Q", "H");
      ScriptRun run(fast);
      ran += run.message().empty();
      expect_same_at_every_budget(fast, general);
    }
  }
  // Most rows run to the end; the others stop at an error, which both ways make alike.
  EXPECT_GE(ran, std::size(pools) * std::size(exprs) / 3);
}


// A local given a value read where it lies (a local, a constant, an item, a
// cell, a field, a global) is what it is given through a list made on the
// spot (`[v][0]`), which takes the general way: the same lines, steps and
// errors for locals of every type, values of other types, a class's
// instances of two classes in turn, the local itself in its value and reads
// past the end or of a missing field.
TEST(SitePaths, ALocalGivenAValueInPlaceIsWhatTheGeneralStoreLeaves) {
  const char* const values[] = {
      "a", "w", "t", "2", "2.5", "\"x\"", "NULL", "l[1]", "l[i + 1]", "l[9]", "g[1][0]", "g[i][i]", "g[0]",
      "g[3][0]", "o.x", "o.none", "G", "p", "pool[i]", "r", "q[0]", "q[0][0]",
  };
  const char* const types[] = {"INTEGER", "FLOAT", "ANY", "STRING", "INDEX", "Unit"};
  const std::string lead =
      "CREATE Unit[\n"
      "  INTEGER x\n"
      "  CREATE New(INTEGER a)[ x: a ]\n"
      "]\n"
      "CREATE Other[\n"
      "  INTEGER x\n"
      "  CREATE New(INTEGER a)[ x: a ]\n"
      "]\n"
      "ANY G: 7\n"
      "VOID CREATE Go(@T r)[\n"
      "  INTEGER a: 3\n"
      "  FLOAT w: 0.5\n"
      "  STRING t: \"s\"\n"
      "  INDEX l: [1, 2.5, \"c\", [4]]\n"
      "  INDEX g: [[1, 2], [3, 4]]\n"
      "  OBJECT o: {x: 5}\n"
      "  INDEX pool: [NEW Unit(1), NEW Other(2), NEW Unit(3), 4]\n"
      "  ANY q: [[8], 9]\n"
      "  INTEGER i: 0\n"
      "  LOOP (i < 4)[\n"
      "    ANY p: pool[i]\n"
      "    q: [[8, i], 9]\n"
      "    r: @E\n"
      "    DISPLAY[r]\n"
      "    q: @Q\n"
      "    DISPLAY[q]\n"
      "    i: i + 1\n"
      "  ]\n"
      "]\n"
      "Go(@I)\n";
  const char* const firsts[] = {"0", "0.0", "NULL", "\"\"", "[]", "NEW Unit(0)"};
  size_t ran = 0;
  for (size_t k = 0; k < std::size(types); ++k) {
    for (const char* v : values) {
      const std::string body = with(with(lead, "@T", types[k]), "@I", firsts[k]);
      const std::string fast = with(with(body, "@E", v), "@Q", "q[0]");
      const std::string general =
          with(with(body, "@E", fmt::format("[{}][0]", v)), "@Q", "[q[0]][0]");
      ScriptRun run(fast);
      ran += run.message().empty();
      expect_same_at_every_budget(fast, general);
    }
  }
  // Most rows stop at a value the local's type does not take; some run to the end.
  EXPECT_GE(ran, std::size(values) / 2);
}

}  // namespace
}  // namespace zub::x::test
