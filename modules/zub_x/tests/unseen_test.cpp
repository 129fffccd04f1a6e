// An INTEGER stored where a FLOAT is declared (a local, by its declaration or
// a later store, a parameter, a result, a field) is its float on every path
// that stores it: an operator's own, a join of links, a value read in place,
// a flat loop's short way and the general one. An INTEGER compared with a
// FLOAT is compared as its float by every condition's handler. An OBJECT
// literal made again takes the layout its keys led to the first time. A
// comparison with FLOAT arithmetic on a side compares what the general path
// compares. A text asked its length and grown after counts its characters
// as they are. A store under a global's name from a function, and into an
// item of a list a global holds, stores what the general path stores, and
// an item read at an INTEGER worked out from globals reads what it reads.
// The errors stay the general path's.

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `body` (lines joined by `;;`) in a function of locals a = 7, b = 4, l = [1, 2]
// and o = {n: 3}.
std::string float_program(std::string body) {
  return "FLOAT CREATE Half(FLOAT v)[ GIVE v / 2 ]\n"
         "FLOAT CREATE Triple(INTEGER v)[ GIVE v * 3 ]\n"
         "CREATE P[\n  FLOAT X\n]\n"
         "VOID CREATE Go(INTEGER a, INTEGER b, INDEX l, OBJECT o)[\n  " +
         with(std::move(body), ";;", "\n  ") +
         "\n]\n"
         "Go(7, 4, [1, 2], {n: 3})\n";
}

TEST(IntegerIntoFloat, EveryPathStoresTheFloat) {
  struct Row {
    const char* body;
    const char* out;
    const char* error;
  } rows[] = {
      // An operator's result: halved, a float shows it is one.
      {"FLOAT d: a - b;; DISPLAY[d / 2]", "1.5", ""},
      {"FLOAT d: a * 3;; DISPLAY[d / 2]", "10.5", ""},
      // The INTEGER quotient and remainder, made floats after.
      {"FLOAT d: a / b;; DISPLAY[d / 2]", "0.5", ""},
      {"FLOAT d: a % b;; DISPLAY[d / 2]", "1.5", ""},
      {"FLOAT d: a - o.n;; DISPLAY[d / 2]", "2.0", ""},
      {"FLOAT d: l[1] + a;; DISPLAY[d / 2]", "4.5", ""},
      {"FLOAT d: a + b + a;; DISPLAY[d / 2]", "9.0", ""},
      {"FLOAT d: 1.5;; d: a - b;; DISPLAY[d / 2]", "1.5", ""},
      {"FLOAT d: 1.5;; d: a + b + 1;; DISPLAY[d / 2]", "6.0", ""},
      // A value read in place.
      {"FLOAT d: a;; DISPLAY[d / 2]", "3.5", ""},
      {"FLOAT d: 5;; DISPLAY[d / 2]", "2.5", ""},
      {"FLOAT d: l[0];; DISPLAY[d / 2]", "0.5", ""},
      {"FLOAT d: o.n;; DISPLAY[d / 2]", "1.5", ""},
      // In loop bodies, flat and not.
      {"FLOAT d: 0.5;; GRAB i IN 3 [ d: i ];; DISPLAY[d / 4]", "0.5", ""},
      {"FLOAT d: 0.5;; GRAB i IN 3 [ d: i + a ];; DISPLAY[d / 4]", "2.25", ""},
      {"INTEGER i: 0;; FLOAT d: 0.5;; LOOP (i < 3)[;; d: i;; i: i + 1;; ];; DISPLAY[d / 4]", "0.5", ""},
      {"INTEGER i: 0;; FLOAT d: 0.5;; LOOP (i < 3)[;; d: i * b;; i: i + 1;; ];; DISPLAY[d / 3]",
       "2.6666666666666665", ""},
      // Parameters, results and fields.
      {"DISPLAY[Half(a), Half(3), Triple(a) / 2]", "3.5 1.5 10.5", ""},
      {"FLOAT d: Triple(a);; FLOAT e: Half(b);; DISPLAY[d / 2, e]", "10.5 2.0", ""},
      {"P p: NEW P;; p.X: a - b;; DISPLAY[p.X / 2]", "1.5", ""},
      // The INTEGER wraps first, as it does anywhere.
      {"FLOAT d: 9223372036854775807 + a;; DISPLAY[d]", "-9223372036854776000", ""},
      // Other types keep their INTEGER; a FLOAT operand gives a FLOAT anyway.
      {"INTEGER n: a - b;; DISPLAY[n / 2]", "1", ""},
      {"ANY d: a - b;; DISPLAY[d / 2]", "1", ""},
      {"FLOAT d: a * 0.5;; DISPLAY[d]", "3.5", ""},
      // The general path's errors.
      {"FLOAT d: a / 0", "", "division by zero"},
      {"FLOAT d: a % 0", "", "division by zero"},
      {"FLOAT d: a < b", "", "d is FLOAT but got BOOL"},
      {"FLOAT d: 1.5;; d: a == b", "", "d is FLOAT but got BOOL"},
  };
  for (const Row& r : rows) {
    const std::string source = float_program(r.body);
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

TEST(IntegerIntoFloat, StopsWhereTheFloatFormDoes) {
  // The same loop with each value made a FLOAT by the operator itself: the same
  // lines, steps and stops at every budget.
  const std::string body =
      "FLOAT d: 0.0;; FLOAT s: 0.0;; INTEGER i: 0;; LOOP (i < 4)[;; d: i * b;; FLOAT e: a - i;; s: s + d + e / 2;; "
      "i: i + 1;; ];; DISPLAY[d / 8, s, Half(i)]";
  expect_same_at_every_budget(float_program(body),
                              float_program(with(with(body, "i * b", "i * b * 1.0"), "a - i", "(a - i) * 1.0")));
}

TEST(IntegerWithFloat, EveryConditionComparesAsFloats) {
  // Each condition names itself when it holds: locals, a constant, fields of
  // an instance and an OBJECT, list items, AND and OR, a BOOL made, a LOOP.
  const std::string go =
      "CREATE P[\n  FLOAT X\n  INTEGER N\n]\n"
      "VOID CREATE Go(INTEGER a, FLOAT d, INDEX l, OBJECT o, P p)[\n"
      "  INDEX r: []\n"
      "  IF (d <= a)[ r.Add(\"le\") ]\n"
      "  IF (a < d)[ r.Add(\"lt\") ]\n"
      "  IF (d > a)[ r.Add(\"gt\") ]\n"
      "  IF (a >= d)[ r.Add(\"ge\") ]\n"
      "  IF (a == d)[ r.Add(\"eq\") ]\n"
      "  IF (d != a)[ r.Add(\"ne\") ]\n"
      "  IF (d < 3)[ r.Add(\"c\") ]\n"
      "  IF (p.X < a)[ r.Add(\"fx\") ]\n"
      "  IF (p.N > d)[ r.Add(\"fn\") ]\n"
      "  IF (o.v >= a)[ r.Add(\"ov\") ]\n"
      "  IF (o[\"v\"] < d)[ r.Add(\"ok\") ]\n"
      "  IF (l[0] < d)[ r.Add(\"l0\") ]\n"
      "  IF (l[1] == a)[ r.Add(\"l1\") ]\n"
      "  IF (d < a AND a > 0)[ r.Add(\"and\") ]\n"
      "  IF (d > a OR a < 0)[ r.Add(\"or\") ]\n"
      "  BOOL b: d < a\n"
      "  r.Add(b)\n"
      "  INTEGER i: 0\n"
      "  LOOP (i < d AND i < 5)[ i: i + 1 ]\n"
      "  r.Add(i)\n"
      "  DISPLAY[r.Join(\" \")]\n"
      "]\n"
      "P p: NEW P\n"
      "p.X: 2.5\n"
      "p.N: 2\n";
  struct Row {
    const char* call;
    const char* out;
  } rows[] = {
      {"Go(3, 2.5, [2, 3.0], {v: 2.5}, p)", "le ge ne c fx l0 l1 and TRUE 3"},
      {"Go(2, 2.0, [2.5, 2], {v: 2}, p)", "le ge eq c ov l1 FALSE 2"},
      // Past 2^53 the INTEGER is its nearest float, as the general path has it.
      {"Go(9007199254740993, 9007199254740992.0, [1, 2], {v: 1}, p)", "le ge eq fx ok l0 FALSE 5"},
      // NaN is in no order and equal to nothing.
      {"Go(1, 0.0 / 0.0, [1, 2], {v: 1}, p)", "ne ov FALSE 0"},
  };
  for (const Row& r : rows) {
    ScriptRun run(go + r.call + "\n");
    EXPECT_EQ(run.message(), "") << r.call;
    EXPECT_EQ(run.out(), r.out) << r.call;
  }
  // Not two numbers: the general path's error.
  ScriptRun bad("VOID CREATE Go(INTEGER a, ANY d)[\n  IF (d < a)[ DISPLAY[\"lt\"] ]\n]\nGo(1, 0.5)\nGo(1, TRUE)\n");
  EXPECT_EQ(bad.out(), "lt");
  EXPECT_EQ(bad.message(), "cannot apply Lt to BOOL and INTEGER");
}

TEST(FloatComparison, EveryFormComparesAsTheGeneralPath) {
  // Comparisons with FLOAT arithmetic on a side, against constants, locals,
  // sums, fields, entries and items; equalities with an INTEGER, NaN, a
  // division by zero, a wrapped INTEGER and a text among them.
  const char* trees[] = {
      "$x + $r >= 0.0",
      "$x - $r <= $c.W",
      "$c.W < $x * $r",
      "$x - $r <= $o.w",
      "$d * $d < $r * $r",
      "$x * 0.5 == $y",
      "$a + 1 == $x",
      "$a * 2 > $x",
      "$x - $a != $a",
      "$l[0] + $x < $l[1]",
      "$l[a] * $x >= $y",
      "$w + $x > $a",
      "$w + 1 < $a",
      "$a > $w * $x",
      "$x / $z > $y",
      "$q + $x != $q",
      "$q * $x < $y",
      "$m + 1 < $x",
      "$a % 2 == $y - $x",
      "$s + $x < 1.0",
  };
  const char* forms[] = {
      "IF (@E)[ DISPLAY[\"yes\"] ] ELSE [ DISPLAY[\"no\"] ]",
      "IF (@E AND @E)[ DISPLAY[\"both\"] ]",
      "IF (a > 0 AND @E)[ DISPLAY[\"and\"] ]",
      "IF (a < 0 OR @E)[ DISPLAY[\"or\"] ]",
      "BOOL b: @E\n    DISPLAY[b]",
      "INTEGER k: 0\n    LOOP (@E AND k < 2)[ k: k + 1 ]\n    DISPLAY[k]",
      "DISPLAY[@E, NOT @E]",
  };
  const std::string lead =
      "CREATE C[\n  FLOAT W\n]\n"
      "VOID CREATE Go(INTEGER a, FLOAT x, FLOAT r, FLOAT y)[\n"
      "  C c: NEW C\n"
      "  c.W: 2.5\n"
      "  OBJECT o: {w: 1.5}\n"
      "  INDEX l: [0.25, 3, 1.5]\n"
      "  FLOAT d: 1.5\n"
      "  FLOAT z: 0.0\n"
      "  FLOAT q: z / z\n"
      "  INTEGER m: 9223372036854775807\n"
      "  STRING s: \"s\"\n"
      "  ANY w: 2\n"
      "  INTEGER n: 0\n"
      // INTEGERs, then FLOATs for more rounds than a tree asks, then INTEGERs again.
      "  LOOP (n < 14)[\n"
      "    IF (n == 3)[ w: 0.5 ]\n"
      "    IF (n == 12)[ w: 3 ]\n"
      "    @FORM\n"
      "    x: x - 0.5\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(1, 3.0, 0.75, 1.5)\n"
      "Go(2, -1.0, 2.0, -0.5)\n";
  expect_trees_as_wrapped(lead, trees, forms);
}

TEST(FloatComparison, ChainsAtTheLeavesAsTheGeneralPath) {
  // Arithmetic and comparisons whose operands end chains of members and
  // items (`c.In.W`, `o.l[1]`), in values, stores and conditions, while the
  // values there turn from INTEGER to FLOAT and back; a text among them, and
  // two INTEGERs one float apart.
  const char* sums[] = {
      "$c.In.W - $x",          "$c.In.V * $x",  "$c.In.W * $c.In.V + $a", "$o.p.v - $x * $c.In.W",
      "$c.In.V + $a",          "$o.l[1] * $x",  "$o.p.s + $x",            "$c.In.W / $c.In.V",
  };
  const char* sum_forms[] = {
      "DISPLAY[@E]",
      "ANY v: 0.0\n    v: @E\n    DISPLAY[v]",
      "c.W: @E\n    DISPLAY[c.W]",
      "o.p.w: @E\n    DISPLAY[o.p.w]",
  };
  const char* tests[] = {
      "$c.In.W < $x",          "$c.In.V >= $x",  "$c.In.V == $a", "$o.p.v * 2.0 > $c.In.W", "$o.p.s == $x",
      "$o.l[1] != $x",         "$o.p.m > $o.p.k", "$o.p.m != $o.p.k",
  };
  const char* test_forms[] = {
      "IF (@E)[ DISPLAY[\"yes\"] ] ELSE [ DISPLAY[\"no\"] ]",
      "BOOL b: @E\n    DISPLAY[b]",
      "INTEGER k: 0\n    LOOP (@E AND k < 2)[ k: k + 1 ]\n    DISPLAY[k]",
  };
  const std::string lead =
      "CREATE C[\n  FLOAT W\n  ANY V\n  C In\n]\n"
      "VOID CREATE Go(INTEGER a, FLOAT x)[\n"
      "  C c: NEW C\n"
      "  c.In: NEW C\n"
      "  c.In.W: 2.5\n"
      "  c.In.V: 2\n"
      "  OBJECT o: {p: {v: 1.5, s: \"s\", w: 0, m: 9007199254740993, k: 9007199254740992}, l: [0.5, 3]}\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 12)[\n"
      "    IF (n == 3)[ c.In.V: 0.5 ]\n"
      "    IF (n == 5)[ o.l[1]: 1.5 ]\n"
      "    IF (n == 9)[ c.In.V: 4 ]\n"
      "    @FORM\n"
      "    x: x - 0.5\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(1, 3.0)\n"
      "Go(2, -1.0)\n";
  expect_trees_as_wrapped(lead, sums, sum_forms);
  expect_trees_as_wrapped(lead, tests, test_forms);
}

TEST(MathOfFloats, EveryFunctionAsTheGeneralCall) {
  // Math's functions of numbers alone, on INTEGERs, FLOATs and NaN, as values,
  // inside arithmetic and in conditions, against the same calls made through
  // a list holding the module (`[Math][0]`), which no short way takes; last,
  // a class whose field is named Math.
  const char* exprs[] = {
      "@M.Sin(x) * 2.0",           "@M.Sqrt(x * x + a) - 1.0",      "@M.Abs(w) + 0.5",
      "@M.Abs(x - w)",             "@M.Min(w, x)",                  "@M.Max(a, w) * 1.0",
      "@M.Pow(2.0, x) + @M.Cos(w)", "@M.Atan2(x, w) + @M.Sign(w)",  "@M.Clamp(x, 0.0, w) * 2.0",
      "@M.Floor(x) + @M.Sin(x)",   "@M.Min(a, w)",                  "@M.Radians(w) - @M.Degrees(x)",
      "@M.Abs(a) * @M.Tan(x)",     "@M.Max(x, a)",
  };
  const char* forms[] = {
      "DISPLAY[@E]",
      "FLOAT v: 0.0\n    v: @E\n    DISPLAY[v]",
      "IF (@E > 0.5)[ DISPLAY[\"gt\"] ] ELSE [ DISPLAY[\"le\"] ]",
  };
  const std::string lead =
      "TAKE Math\n"
      "CREATE K[\n  ANY Math\n  FLOAT CREATE F(FLOAT x)[ GIVE @M.Abs(x) * 2.0 ]\n]\n"
      "VOID CREATE Go(INTEGER a, FLOAT x, ANY w)[\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 10)[\n"
      "    IF (n == 4)[ w: 2.5 ]\n"
      "    IF (n == 7)[ w: -3 ]\n"
      "    @FORM\n"
      "    x: x - 0.75\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(2, 1.5, 4)\n"
      "Go(-3, -0.5, 0.0 / 0.0)\n"
      "DISPLAY[NEW K().F(1.5)]\n";
  for (const char* e : exprs)
    for (const char* form : forms) {
      const std::string go = with(with(lead, "@FORM", form), "@E", e);
      expect_same_at_every_budget(with(go, "@M", "Math"), with(go, "@M", "[Math][0]"));
    }
}

TEST(MathConstant, EveryReadAsTheGeneralMember) {
  // Math's constants read as members: alone, in FLOAT and INTEGER arithmetic,
  // as a Math call's argument and in comparisons, against the same reads
  // through a list holding the module (`[Math][0]`); in a method of a class
  // whose field is named Math (a text there, so the member read fails as the
  // general path's does), and with Math a name no TAKE brought.
  const char* exprs[] = {
      "@M.PI",          "2.0 * @M.PI * a / 3", "x - @M.TAU",         "@M.E * x + @M.PI",
      "@M.Sin(@M.PI)", "@M.Max(@M.E, x)",     "a + @M.PI",          "0.0 - @M.PI",
  };
  const char* forms[] = {
      "DISPLAY[@E]",
      "FLOAT v: 0.0\n    v: @E\n    DISPLAY[v]",
      "IF (x < @E)[ DISPLAY[\"lt\"] ] ELSE [ DISPLAY[\"ge\"] ]",
      "FLOAT y: x\n    LOOP (y > @E)[ y: y - 4.0 ]\n    DISPLAY[y]",
      "DISPLAY[NEW K().F(@E)]",
  };
  const std::string lead =
      "TAKE Math\n"
      "CREATE K[\n  ANY Math\n  FLOAT CREATE F(FLOAT x)[ GIVE x + @M.PI ]\n"
      "  ANY CREATE G()[\n    Math: \"m\"\n    GIVE @M.PI\n  ]\n]\n"
      "VOID CREATE Go(INTEGER a, FLOAT x)[\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    @FORM\n"
      "    x: x + 1.25\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(2, 1.5)\n"
      "Go(-3, -0.5)\n"
      "DISPLAY[NEW K().G()]\n";
  for (const char* e : exprs)
    for (const char* form : forms) {
      const std::string go = with(with(lead, "@FORM", form), "@E", e);
      expect_same_at_every_budget(with(go, "@M", "Math"), with(go, "@M", "[Math][0]"));
    }
  const std::string untaken = "DISPLAY[1]\nDISPLAY[@M.PI * 2.0]\n";
  expect_same_at_every_budget(with(untaken, "@M", "Math"), with(untaken, "@M", "[Math][0]"));
}

TEST(IntegerOfNumber, EveryConversionAsTheGeneralOne) {
  // INTEGER of a rounding Math call and of FLOAT arithmetic: of locals,
  // constants, fields, other Math calls, INTEGERs, numbers too large for an
  // INTEGER, NaN, texts and NULL (the general errors), in a method of a
  // class whose field is named Math, against the same conversions through
  // a list holding the module or the operand (`[Math][0]`, `[e][0]`).
  const char* exprs[] = {
      "INTEGER(@M.Floor(x))",
      "INTEGER(@M.Ceil(x))",
      "INTEGER(@M.Round(x))",
      "INTEGER(@M.Floor(a))",
      "INTEGER(@M.Floor(-2.5))",
      "INTEGER(@M.Round(0.0 - x))",
      "INTEGER(@M.Floor(r.v))",
      "INTEGER(@M.Floor(x * 1.0e300))",
      "INTEGER(@M.Floor(@M.Sqrt(x)))",
      "INTEGER(@M.Ceil(@M.Sqrt(0.0 - x)))",
      "INTEGER(@M.Floor(t))",
      "INTEGER(@M.Floor(NULL))",
      "INTEGER(@M.Floor(a * 3 + 1))",
      "INTEGER(@M.Floor(x, a))",
      "INTEGER(@Ox * 2.5@P)",
      "INTEGER(@Ox / 0.3 + a@P)",
      "INTEGER(@Oa + 1@P)",
      "INTEGER(@Oa * x@P)",
      "INTEGER(@O@M.Sin(x) * 10.0@P)",
      "INTEGER(@Ox * 1.0e300@P)",
      "INTEGER(@Ot + x@P)",
      "INTEGER(@O@M.Abs(a)@P)",
  };
  const char* forms[] = {
      "DISPLAY[@E]",
      "INTEGER v: 0\n    v: @E\n    DISPLAY[v]",
      "IF (@E > 2)[ DISPLAY[\"gt\"] ] ELSE [ DISPLAY[\"le\"] ]",
      "DISPLAY[l[(@E) % 3 + 1], @E + a]",
      "DISPLAY[NEW K().F(x, @E)]",
  };
  const std::string lead =
      "TAKE Math\n"
      "CREATE K[\n  ANY Math\n  INTEGER CREATE F(FLOAT x, INTEGER a)[ GIVE a + INTEGER(@M.Floor(x)) ]\n"
      "  ANY CREATE G(FLOAT x)[\n    Math: \"m\"\n    GIVE INTEGER(@M.Round(x))\n  ]\n]\n"
      "VOID CREATE Go(INTEGER a, ANY x, ANY t)[\n"
      "  OBJECT r: {v: x}\n"
      "  INDEX l: [1, 2, 3, 4, 5]\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 6)[\n"
      "    @FORM\n"
      "    x: x + 1.25\n"
      "    r.v: x\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(2, 1.5, \"7\")\n"
      "Go(-3, -4.75, NULL)\n"
      "Go(5, 3, 2)\n"
      "DISPLAY[NEW K().G(2.5)]\n";
  for (const char* e : exprs)
    for (const char* form : forms) {
      const std::string go = with(with(lead, "@FORM", form), "@E", e);
      expect_same_at_every_budget(with(with(with(go, "@M", "Math"), "@O", ""), "@P", ""),
                                  with(with(with(go, "@M", "[Math][0]"), "@O", "["), "@P", "][0]"));
    }
}

TEST(TextArguments, EveryKindIsReadAsItsText) {
  // The text methods' arguments: a STRING read where it lies (the receiver
  // itself, a list's item), anything else as its text, as it always was.
  struct Row {
    const char* expr;
    const char* out;
  } rows[] = {
      {"s.Contains(1), s.Contains(1.5), s.Contains(s), s.Contains(l[1]), s.Contains(TRUE)",
       "TRUE TRUE TRUE TRUE FALSE"},
      {"s.Replace(1, \"-\"), s.Replace(1.5, 2), s.Replace(s, s + s), s.Replace(\"b\", l)",
       "a-b-.5c a1b2c a1b1.5ca1b1.5c a1[1, \"b\", 2]1.5c"},
      {"s.Split(1).Join(\"|\"), s.Split(s).Length(), s.Split(l[1]).Join(l[1])", "a|b|.5c 2 a1b1.5c"},
      {"s.StartsWith(\"a1\"), s.StartsWith(s), s.StartsWith(NULL), \"[1, \\\"b\\\", 2]x\".StartsWith(l)",
       "TRUE TRUE FALSE TRUE"},
      {"l.Join(l[1]), l.Join(0), l.Join(o), l.Join(), [\"x\", \"y\"].Join(l)",
       "1bbb2 10b02 1{\"k\": 1}b{\"k\": 1}2 1b2 x[1, \"b\", 2]y"},
      {"\"NULLNULL\".Split(NULL).Length(), \"12.5\".Replace(2.5, \"_\"), \"a{}b\".Replace({}, \"()\")", "3 1_ a()b"},
  };
  for (const Row& r : rows) {
    const std::string source = std::string("STRING s: \"a1b1.5c\"\nINDEX l: [1, \"b\", 2]\nOBJECT o: {k: 1}\nDISPLAY[") +
                               r.expr + "]\n";
    ScriptRun run(source);
    EXPECT_EQ(run.message(), "") << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

TEST(TextLength, CountedOnceThenGrownIsCountedAsItGrows) {
  // Long texts made at once and grown in place afterwards, by one-byte and
  // two-byte characters, asked their length and read by position between.
  struct Row {
    const char* body;
    const char* out;
  } rows[] = {
      {"GRAB i IN 50 [ s: s + \"ab\" ];; DISPLAY[s.Length()];; s: s + \"\u00e9\";; DISPLAY[s.Length(), s[100], s[99]]",
       "100\n101 \u00e9 b"},
      {"s: \"\u00e9\";; GRAB i IN 70 [ s: s + \"x\" ];; DISPLAY[s.Length(), s[0], s[70]];; s: s + \"\u00e9y\";; "
       "DISPLAY[s.Length(), s[71], s[72]]",
       "71 \u00e9 x\n73 \u00e9 y"},
      {"GRAB i IN 40 [ s: s + \"xy\" ];; STRING t: s + \"\u00e9\";; DISPLAY[s.Length(), t.Length(), t[80]];; "
       "t: t + \"z\";; DISPLAY[t.Length(), t[81]]",
       "80 81 \u00e9\n82 z"},
      {"LOOP (s.Length() < 90)[ s: s + \"\u00e9\" ];; DISPLAY[s.Length(), s[89]];; s: s + \"q\";; "
       "DISPLAY[s.Length(), s[90]]",
       "90 \u00e9\n91 q"},
      {"GRAB i IN 30 [ s: s + \"abc\" ];; INDEX p: s.Split(\"b\");; STRING r: s.Replace(\"c\", \"\u00e9\");; "
       "DISPLAY[s.Length(), p.Length(), r.Length(), r[2], r[89]]",
       "90 31 90 \u00e9 \u00e9"},
  };
  for (const Row& r : rows) {
    const std::string source = "VOID CREATE Go()[\n  STRING s: \"\"\n  " + with(r.body, ";; ", "\n  ") + "\n]\nGo()\n";
    ScriptRun run(source);
    EXPECT_EQ(run.message(), "") << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

TEST(TextLength, EveryReceiverAsTheBuiltInGivesIt) {
  // Length() of texts wherever they lie, next to the receivers whose Length
  // is not a count: a VECTOR's, an OBJECT's entry that is a function, an
  // instance's method, and NULL's error.
  const std::string lead =
      "INTEGER CREATE Seven()[ GIVE 7 ]\n"
      "STRING CREATE Word()[ GIVE \"w\u00e9rd\" ]\n"
      "CREATE Bag[\n  STRING Name\n  INTEGER CREATE Length()[ GIVE 99 ]\n]\n"
      "CREATE Tag[\n  STRING Name\n]\n"
      "VOID CREATE Go(STRING t, ANY z)[\n"
      "  Tag g: NEW Tag\n  g.Name: t + \"!\"\n  Bag b: NEW Bag\n"
      "  OBJECT o: {s: \"\u00e9\u00e9\", Length: Seven}\n  INDEX l: [\"abc\", t]\n";
  struct Row {
    const char* shows;
    const char* out;
    const char* error;
  } rows[] = {
      {"t.Length(), g.Name.Length(), o.s.Length(), l[0].Length(), l[1].Length(), Word().Length()", "3 4 2 3 3 4", ""},
      {"(t + t).Length(), t.Split(\"\u00e9\").Length(), VECTOR(3, 4, 0).Length()", "6 2 5.0", ""},
      {"o.Length(), b.Length(), l.Length(), z.Length()", "", "NULL has no member `Length`"},
      {"o.Length(), b.Length(), l.Length()", "7 99 2", ""},
  };
  for (const Row& r : rows) {
    const std::string source = lead + "  DISPLAY[" + r.shows + "]\n]\nGo(\"a\u00e9b\", NULL)\n";
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

TEST(ObjectLiteral, MadeAgainIsAsMadeKeyByKey) {
  // Records from one literal, from stores key by key and from a literal that
  // repeats a key, read by the same sites in turn; then changed after.
  const char* source =
      "OBJECT CREATE Make(INTEGER i)[ GIVE {a: i, b: i * 2, c: \"c\" + i} ]\n"
      "OBJECT CREATE Built(INTEGER i)[\n"
      "  OBJECT o: {}\n  o.a: i\n  o.b: i * 2\n  o.c: \"c\" + i\n  GIVE o\n]\n"
      "OBJECT CREATE Twice(INTEGER i)[ GIVE {a: i, b: 1, a: i + 1} ]\n"
      "INDEX all: []\n"
      "GRAB i IN 6 [\n"
      "  IF (i % 2 == 0)[ all.Add(Make(i)) ] ELSE [ all.Add(Built(i)) ]\n"
      "  all.Add(Twice(i))\n"
      "]\n"
      "INTEGER sum: 0\n"
      "GRAB o IN all [\n"
      "  IF (o.Has(\"c\"))[ sum: sum + o.b * 10 + o.a ] ELSE [ sum: sum + o.a * 100 + o.b ]\n"
      "]\n"
      "OBJECT t: Twice(5)\n"
      "DISPLAY[sum, t.a, t.Keys(), t.Length(), Make(3), Built(3) == Make(3)]\n"
      "OBJECT m: Make(4)\n"
      "m.d: 9\n"
      "m.Remove(\"a\")\n"
      "DISPLAY[m, Make(4)]\n"
      "GRAB i IN 2 [\n  OBJECT e: {}\n  e[STRING(i)]: i\n  DISPLAY[e]\n]\n";
  expect_run_frees_all("literals", source, "",
                       "1821 5 [\"a\", \"b\", \"a\"] 3 {\"a\": 3, \"b\": 6, \"c\": \"c3\"} FALSE\n"
                       "{\"b\": 8, \"c\": \"c4\", \"d\": 9} {\"a\": 4, \"b\": 8, \"c\": \"c4\"}\n"
                       "{\"0\": 0}\n{\"1\": 1}");
}

// `source` with every container marked `(|c|)` written plainly (`c`), or read
// through a list made on the spot (`[c][0]`), which no short way finds in place.
std::string marked_plain(const std::string& source) { return with(with(source, "(|", ""), "|)", ""); }
std::string marked_general(const std::string& source) { return with(with(source, "(|", "["), "|)", "][0]"); }

TEST(ChainStore, EveryContainerAsTheGeneralPath) {
  // Stores into `c.F` and `c[k]`, reads of them and c.Length() and c.Has(k),
  // c a chain of members and items on a local, a field of THIS or a global:
  // instances of two classes and OBJECT records met in turn by one site, an
  // INTEGER into a FLOAT field, a key added, and the general path's errors
  // (a wrong type, no such field, NULL, an item past the end).
  const std::string lead =
      "CREATE P[\n  FLOAT X\n  INTEGER N\n  STRING T\n]\n"
      "CREATE Q[\n  INTEGER N\n  FLOAT X\n]\n"
      "OBJECT g: {p: {n: 1}, s: \"h\u00e9llo\"}\n"
      "CREATE H[\n  P A\n  ANY Gone\n  INDEX List\n  OBJECT O\n  INDEX Nums\n"
      "  CREATE New()[\n    A: NEW P\n    List: [NEW P, NEW Q, {N: 1, X: 0.5}]\n    O: {rec: {n: 1}}\n    Nums: [1, 2, 3]\n  ]\n"
      "  VOID CREATE Go(INTEGER a, INTEGER i)[\n    @M\n  ]\n"
      "]\n"
      "VOID CREATE Run(INTEGER a)[\n"
      "  H h: NEW H()\n"
      "  OBJECT o: {rec: {n: 2}, list: [{n: 1}, {n: 2}]}\n"
      "  INTEGER i: 0\n"
      "  LOOP (i < 9)[\n"
      "    INTEGER k: i % 3\n"
      "    @F\n"
      "    h.Go(a, k)\n"
      "    i: i + 1\n"
      "  ]\n"
      "  DISPLAY[h.A.X, h.A.N, h.List[0].N, h.List[1].N, h.List[2], h.List[0].X, h.List[1].X, o, h.O, g, h.Nums]\n"
      "]\n"
      "Run(3)\n";
  struct Row {
    const char* run;
    const char* method;
  } rows[] = {
      {"(|h.A|).X: a + 0.5 * i", "(|A|).X: (|A|).X + a"},
      {"(|h.A|).X: i", "(|List[i]|).N: (|List[i]|).N + 1"},
      {"(|h.A|).N: (|h.A|).N + a", "(|List[i]|).X: a"},
      {"(|h.List[k]|).N: (|h.List[k]|).N + i", "(|O.rec|).n: (|O.rec|).n + i"},
      {"(|h.List[k]|).X: (|h.List[k]|).X * 2", "(|List[i]|).X: (|List[i]|).X + 0.5"},
      {"(|o.rec|).n: (|o.rec|).n + i", "(|O.rec|).added: i"},
      {"(|o.rec|).added: i", "(|g.p|).n: (|g.p|).n + a"},
      {"(|g.p|).n: (|g.p|).n + i", "(|A|).N: (|A|).N + i"},
      {"(|o.list[k]|).n: i", "(|A|).N: (|A|).N + i"},
      {"(|h.A|).T: a", "(|A|).N: 1"},
      {"(|h.Gone|).X: 1", "(|A|).N: 1"},
      {"(|h.A|).Nope: 1", "(|A|).N: 1"},
      {"k: k", "(|A|).T: a"},
      {"k: k", "(|Gone|).X: 1"},
      {"k: k", "(|A|).Nope: 1"},
      {"k: k", "(|List[i]|).T: \"t\""},
      {"(|h.Nums|)[k]: (|h.Nums|)[k] + i", "(|Nums|)[i]: (|Nums|)[i] * 2"},
      {"(|o.list|)[k]: i", "(|O|)[\"rec\"]: i"},
      {"k: (|h.Nums|).Length() + k", "(|Nums|).Add((|Nums|).Length() + (|g.s|).Length())"},
      {"IF ((|o.rec|).Has(\"n\"))[ k: k + 1 ]", "IF ((|O|).Has(\"rec\") AND (|O.rec|).Has(\"n\"))[ (|A|).N: (|A|).N + 1 ]"},
      {"k: k + (|o.list[k]|).Length()", "(|A|).N: (|A|).N + (|List[i]|).Length()"},
      {"k: k", "IF ((|List[i]|).Has(\"N\"))[ (|A|).N: 1 ]"},
  };
  for (const Row& r : rows) {
    const std::string go = with(with(lead, "@F", r.run), "@M", r.method);
    expect_same_at_every_budget(marked_plain(go), marked_general(go));
  }
  // A VECTOR's component through a chain is written back into its field.
  ScriptRun vec("CREATE P[\n  VECTOR V\n]\nCREATE H[\n  P A\n]\nH h: NEW H\nh.A: NEW P\n"
                "h.A.V: VECTOR(1, 2, 3)\nh.A.V.X: 2.5\nDISPLAY[h.A.V]\n");
  EXPECT_EQ(vec.message(), "");
  EXPECT_EQ(vec.out(), "(2.5, 2.0, 3.0)");
}

TEST(ItemAppend, EveryItemGrowsAsTheGeneralJoin) {
  // `c[k]: c[k] + p` on texts of a list and an object: grown where they lie,
  // or joined anew by the general path (the item read as `[c[k]][0]`), the
  // same texts, lengths, characters, steps and stops. Pieces of every kind
  // (a text, a character of two bytes, an INTEGER, a FLOAT, a join, the item
  // itself), items that are no text, a text also held elsewhere, and texts
  // grown past a step's bytes.
  const std::string lead =
      "VOID CREATE Go(INTEGER i, INTEGER k, INDEX l, OBJECT o, OBJECT r, STRING w, FLOAT f)[\n"
      "  STRING u: \"\u00e9\"\n"
      "  STRING key: r.key\n"
      "  @F\n"
      "]\n"
      "VOID CREATE Run()[\n"
      "  INDEX l: [\"a\", \"b\u00e9\", 3, \"\"]\n"
      "  OBJECT o: {x: \"p\", y: 4, z: \"\u00e9\u00e9\"}\n"
      "  OBJECT r: {key: \"x\"}\n"
      "  STRING keep: \"\"\n"
      "  INTEGER i: 0\n"
      "  LOOP (i < 10)[\n"
      "    IF (i == 5)[ keep: l[0] + \"\" ]\n"
      "    IF (i == 6)[ keep: l[1] ]\n"
      "    IF (i == 7)[ keep: o.x ]\n"
      "    r.key: [\"x\", \"y\", \"z\"][i % 3]\n"
      "    Go(i, i % 4, l, o, r, \"wide words wide words wide words\", 0.5)\n"
      "    DISPLAY[l[0].Length(), l[1].Length(), l[1][l[1].Length() - 1], o.x.Length(), o.z.Length(), keep]\n"
      "    i: i + 1\n"
      "  ]\n"
      "  DISPLAY[l, o, keep]\n"
      "]\n"
      "Run()\n";
  const char* const forms[] = {
      "l[k]: (|l[k]|) + \"ab\"",
      "l[k]: (|l[k]|) + i",
      "l[k]: (|l[k]|) + u",
      "l[k]: (|l[k]|) + w",
      "l[k]: (|l[k]|) + f",
      "l[k]: (|l[k]|) + l[k]",
      "l[k]: (|l[k]|) + (w + u)",
      "o[key]: (|o[key]|) + u",
      "o[key]: (|o[key]|) + w",
      "o[r.key]: (|o[r.key]|) + i",
      "o[r.key]: (|o[r.key]|) + (u + i)",
  };
  for (const char* form : forms) {
    const std::string go = with(lead, "@F", form);
    expect_same_at_every_budget(marked_plain(go), marked_general(go));
  }
}

TEST(Tables, FilledByComputedKeysAreReadAsTheSameRecordWrittenOut) {
  // An OBJECT given its keys by index stores of run-time texts (a table) and
  // the same keys written as a literal (a record with a layout), met in turn
  // by the same sites: every read, Has, Keys, Length, Remove and store finds
  // the same, including keys that name built-in methods, callable or not.
  const char* program =
      "BOOL CREATE Pick(STRING k)[ GIVE k == \"k3\" ]\n"
      "VOID CREATE Show(OBJECT t, STRING k)[\n"
      "  DISPLAY[t.k1, t[\"k9\"], t[k], t.Has(k), t.Has(\"Length\"), t.Keys().Length(), t.Length()]\n"
      "]\n"
      "VOID CREATE Run(INTEGER keys, BOOL has)[\n"
      "  OBJECT a: {}\n"
      "  INTEGER j: 0\n"
      "  LOOP (j < keys)[\n"
      "    a[\"k\" + j]: j\n"
      "    j: j + 1\n"
      "  ]\n"
      "  STRING m: \"Len\" + \"gth\"\n"
      "  a[m]: 5\n"
      "  IF (has)[ a[\"H\" + \"as\"]: Pick ]\n"
      "  OBJECT b: {k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, Length: 5}\n"
      "  IF (has)[ b.Has: Pick ]\n"
      "  GRAB round IN 3 [\n"
      "    GRAB t IN [a, b] [\n"
      "      Show(t, \"k\" + (round + 2))\n"
      "      IF (round == 1)[\n"
      "        t.Remove(\"k2\")\n"
      "        t.k1: t.k1 + 10\n"
      "        t[\"k\" + 12]: 12\n"
      "      ]\n"
      "    ]\n"
      "  ]\n"
      "  DISPLAY[a]\n"
      "  DISPLAY[b]\n"
      "]\n"
      "Run(10, FALSE)\n"
      "Run(10, TRUE)\n";
  ScriptRun run(program);
  EXPECT_EQ(run.message(), "");
  ASSERT_EQ(run.host.lines.size(), 16u) << run.out();
  for (size_t i = 0; i < run.host.lines.size(); i += 2)
    EXPECT_EQ(run.host.lines[i], run.host.lines[i + 1]) << i << "\n" << run.out();
  // The entry named Has is called in the second run; Length is the built-in.
  EXPECT_EQ(run.host.lines[0], "1 9 2 TRUE TRUE 11 11") << run.out();
  EXPECT_EQ(run.host.lines[8], "1 9 2 FALSE FALSE 12 12") << run.out();
  EXPECT_EQ(run.host.lines[10], "1 9 3 TRUE FALSE 12 12") << run.out();
}

TEST(KeyInPlace, EveryKeyReadWhereItLiesAsTheGeneralPath) {
  // `t[k]` with the key an item of a list, a member or a global, read where
  // it lies, or copied out by the general path (`[k][0]`): the same items,
  // NULL for a key not there, and the general path's errors (a key of the
  // wrong kind, a key read past the end of its list).
  const std::string lead =
      "STRING G: \"b\"\n"
      "VOID CREATE Run()[\n"
      "  OBJECT t: {a: 1, b: 2, zz: NULL}\n"
      "  INDEX l: [5, 6, 7]\n"
      "  INDEX keys: [\"a\", \"b\", \"q\", \"zz\", 2, 0, 1.5, NULL]\n"
      "  OBJECT r: {k: \"a\"}\n"
      "  INTEGER i: 0\n"
      "  LOOP (i < 9)[\n"
      "    r.k: keys[i % 4]\n"
      "    @F\n"
      "    i: i + 1\n"
      "  ]\n"
      "]\n"
      "Run()\n";
  const char* const forms[] = {
      "DISPLAY[t[(|keys[i]|)]]",
      "DISPLAY[t[(|keys[i % 4]|)], t[(|G|)], t[(|r.k|)]]",
      "DISPLAY[l[(|keys[i + 4]|)]]",
      "DISPLAY[l[(|l[i % 3]|) - 5]]",
      "IF (t[(|keys[i % 2]|)] < t[(|keys[1]|)])[ DISPLAY[i] ]",
      "G: keys[i % 3]\n    DISPLAY[t[(|G|)]]",
  };
  for (const char* form : forms) {
    const std::string go = with(lead, "@F", form);
    expect_same_at_every_budget(marked_plain(go), marked_general(go));
  }
}

// `body` (lines joined by `;;`) in a function of a = 7 and b = 4 called
// twice, over globals of every declared kind, with classes whose methods
// store under a name that is a field of some of them.
std::string global_program(std::string body) {
  return "CREATE P[\n  INTEGER n\n]\n"
         "CREATE Q[\n  INTEGER n\n  INDEX list\n"
         "  VOID CREATE Bump(INTEGER a)[\n    n: n + a\n    list[0]: a\n  ]\n]\n"
         "CREATE Base[\n  VOID CREATE Add(INTEGER a)[ n: n + a ]\n]\n"
         "CREATE Holder RIDE Base[\n  INTEGER n\n]\n"
         "CREATE Plain RIDE Base[\n  INTEGER k\n]\n"
         "CREATE R[\n  INTEGER k\n"
         "  VOID CREATE Bump(INTEGER a)[\n    n: n + a\n    list[0]: a\n  ]\n]\n"
         "INTEGER n: 1\nFLOAT x: 0.5\nBOOL flag: FALSE\nSTRING s: \"a\"\nANY any: 1\n"
         "INDEX list: [1, 2, 3]\nOBJECT obj: {k: 1}\nP p: NEW P\n"
         "VOID CREATE Go(INTEGER a, INTEGER b)[\n  " +
         with(std::move(body), ";;", "\n  ") + "\n]\nGo(7, 4)\nGo(7, 4)\n";
}

// A store under the name of a global from inside a function or method (and
// into an item of a list held by one) keeps the global at its site: every
// kind of value and declared type stores, widens, refuses and names THIS's
// field first as the general path does, on the first call and on the call
// after it, when the site already knows the global.
TEST(GlobalStore, EveryFormStoresAsTheGeneralPath) {
  struct Row {
    const char* body;
    const char* out;
    const char* error;
  } rows[] = {
      {"n: n + a;; DISPLAY[n]", "8\n15", ""},
      {"n: a;; DISPLAY[n]", "7\n7", ""},
      {"n: 5;; n: n * b;; DISPLAY[n]", "20\n20", ""},
      {"n: list[1];; DISPLAY[n]", "2\n2", ""},
      {"n: obj.k + n;; DISPLAY[n]", "2\n3", ""},
      {"x: a;; DISPLAY[x / 2]", "3.5\n3.5", ""},
      {"x: a + b;; DISPLAY[x]", "11.0\n11.0", ""},
      {"x: n;; DISPLAY[x]", "1.0\n1.0", ""},
      {"x: x * 3.0;; DISPLAY[x]", "1.5\n4.5", ""},
      {"x: x * 2.0 + a;; DISPLAY[x]", "8.0\n23.0", ""},
      {"x: a / 2.0;; DISPLAY[x]", "3.5\n3.5", ""},
      {"flag: a > b;; DISPLAY[flag]", "TRUE\nTRUE", ""},
      {"flag: NOT flag;; DISPLAY[flag]", "TRUE\nFALSE", ""},
      {"s: s + a;; DISPLAY[s]", "a7\na77", ""},
      {"s: \"t\";; DISPLAY[s]", "t\nt", ""},
      {"any: 2.5;; any: \"t\";; any: any + a;; DISPLAY[any]", "t7\nt7", ""},
      {"any: [a];; DISPLAY[any]", "[7]\n[7]", ""},
      {"p: NEW P;; p.n: a;; DISPLAY[p.n]", "7\n7", ""},
      {"p: NULL;; DISPLAY[p]", "NULL\nNULL", ""},
      {"n: 2.5", "", "n is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"n: a / 2.0", "", "n is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"flag: a + b", "", "flag is BOOL but got INTEGER"},
      {"s: a", "", "s is STRING but got INTEGER (use STRING(x) to convert)"},
      {"p: 3", "", "p is P but got INTEGER"},
      {"x: \"t\"", "", "x is FLOAT but got STRING"},
      {"Go: 1", "", "cannot assign to `Go`"},
      {"m: 1", "", "`m` is not declared; declare it with a type first, e.g. `FLOAT m: 0.0`"},
      {"list[0]: a;; list[a - 5]: b;; list[1 + 1]: x;; DISPLAY[list]", "[7, 2, 0.5]\n[7, 2, 0.5]", ""},
      {"list[b - 4]: list[2];; DISPLAY[list]", "[3, 2, 3]\n[3, 2, 3]", ""},
      {"list[a]: 1", "", "index 7 is out of range (length 3)"},
      {"list[-1]: 5;; DISPLAY[list]", "[1, 2, 5]\n[1, 2, 5]", ""},
      {"list[\"k\"]: 5", "", "index must be an INTEGER, got STRING"},
      {"obj[\"k\"]: a;; obj[\"j\"]: b;; DISPLAY[obj]", "{\"k\": 7, \"j\": 4}\n{\"k\": 7, \"j\": 4}", ""},
      {"s[0]: \"b\"", "", "cannot index-assign into STRING"},
      {"n[0]: 1", "", "cannot index-assign into INTEGER"},
      {"Q q: NEW Q;; q.list: [0];; q.Bump(a);; DISPLAY[q.n, q.list, n, list]", "7 [7] 1 [1, 2, 3]\n7 [7] 1 [1, 2, 3]", ""},
      {"R r: NEW R;; r.Bump(a);; DISPLAY[n, list]", "8 [7, 2, 3]\n15 [7, 2, 3]", ""},
      {"Plain pl: NEW Plain;; Holder h: NEW Holder;; pl.Add(a);; h.Add(b);; pl.Add(b);; DISPLAY[n, h.n]", "12 4\n23 4", ""},
      {"n: any;; any: 2.5", "", "n is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"any: 5;; any: Go", "", "cannot assign to `any`"},
      {"list: [a];; list[0]: b;; DISPLAY[list]", "[4]\n[4]", ""},
      {"list: obj;; list[0]: b", "", "list is INDEX but got OBJECT"},
  };
  for (const Row& r : rows) {
    const std::string source = global_program(r.body);
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

TEST(GlobalStore, TakesTheTypeOfTheGlobalDeclaredAgain) {
  // The site kept the INTEGER global; declared again as a FLOAT, it widens.
  ScriptRun run(
      "INTEGER n: 1\nVOID CREATE Go(INTEGER a)[\n  n: a\n  DISPLAY[n]\n]\nGo(7)\nFLOAT n: 2.5\nGo(7)\n"
      "STRING n: \"t\"\nGo(7)\n");
  EXPECT_EQ(run.message(), "n is STRING but got INTEGER (use STRING(x) to convert)");
  EXPECT_EQ(run.out(), "7\n7.0");
}

// `body` (lines joined by `;;`) in a function of a = 1, b = 2 and a list l
// called twice, over globals a list's index may be worked out from.
std::string tree_index_program(std::string body) {
  return "CREATE Box[\n  INDEX g\n  INTEGER CREATE Peek(INTEGER a, INTEGER b)[ GIVE g[a * w - b] ]\n]\n"
         "INTEGER w: 3\nANY v: 3\nFLOAT half: 0.5\nINDEX g: [10, 11, 12, 13, 14, 15]\nOBJECT o: {k: 1}\n"
         "ANY any: [1, 2]\nSTRING s: \"abcdef\"\n"
         "VOID CREATE Go(INTEGER a, INTEGER b, INDEX l)[\n  " +
         with(std::move(body), ";;", "\n  ") + "\n]\nGo(1, 2, [5, 6, 7, 8, 9])\nGo(1, 2, [5, 6, 7, 8, 9])\n";
}

// An item of a list under a name (a global, or a field of THIS) or in a
// local, at an INTEGER worked out from globals (`g[a * w - b]`), is read as
// the general path reads it: counted from the end below 0, out of range,
// at a FLOAT, from a text or an OBJECT, and once the tree stops giving
// INTEGERs.
TEST(TreeIndex, EveryItemReadAsTheGeneralPath) {
  struct Row {
    const char* body;
    const char* out;
    const char* error;
  } rows[] = {
      {"DISPLAY[g[a * w - b], g[b * w - a - 1], l[a + w], l[w - a * b]]", "11 14 9 6\n11 14 9 6", ""},
      {"DISPLAY[g[a + b * w]]", "", "index 7 is out of range (length 6)"},
      {"DISPLAY[g[a - b * w]]", "11\n11", ""},
      {"DISPLAY[g[a * w * 9]]", "", "index 27 is out of range (length 6)"},
      {"DISPLAY[l[a * w * 9]]", "", "index 27 is out of range (length 5)"},
      {"DISPLAY[g[a / (b - 2) + w]]", "", "division by zero"},
      {"DISPLAY[g[a % (b - 2) + w]]", "", "division by zero"},
      {"DISPLAY[g[a * half + w]]", "", "index must be an INTEGER, got FLOAT"},
      {"DISPLAY[l[a * w + half]]", "", "index must be an INTEGER, got FLOAT"},
      {"DISPLAY[o[a * w - b]]", "NULL\nNULL", ""},
      {"DISPLAY[s[a * w - b]]", "b\nb", ""},
      {"DISPLAY[any[a * w - b - 1]]", "1\n1", ""},
      {"any: {k: 2};; DISPLAY[any[a * w - b - 1]]", "NULL\nNULL", ""},
      {"Box x: NEW Box;; x.g: [1, 2, 3, 4];; DISPLAY[x.Peek(a, b), x.Peek(b, a + 3)]", "2 3\n2 3", ""},
      {"INTEGER i: 0;; INTEGER t: 0;; LOOP (i < 12)[;; t: t + g[i % 6 * w / w];; i: i + 1;; ];; DISPLAY[t]", "150\n150", ""},
      {"INTEGER i: 0;; INDEX r: [];; LOOP (i < 12)[;; IF (i > 9)[ v: half ];; r.Add(l[i % 2 + v]);; i: i + 1;; ];; DISPLAY[r]", "", "index must be an INTEGER, got FLOAT"},
  };
  for (const Row& r : rows) {
    const std::string source = tree_index_program(r.body);
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

}  // namespace
}  // namespace zub::x::test
