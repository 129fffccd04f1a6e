// Whole programs: scopes, calls, classes, statements and TAKE. Each row is a
// source text and what it displays, or the error it ends with (and its line).

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

struct Row {
  const char* source;
  const char* out;       // DISPLAY lines joined with newlines
  const char* error;     // empty: must succeed
  uint32_t line = 0;     // error line
};

void check(const Row& r) {
  ScriptRun run(r.source);
  if (*r.error) {
    ASSERT_TRUE(run.error) << r.source;
    EXPECT_EQ(run.error->message, r.error) << r.source;
    EXPECT_EQ(run.error->line, r.line) << r.source;
  } else {
    EXPECT_FALSE(run.error) << r.source << "\n-> " << run.message() << " at " << (run.error ? run.error->line : 0);
  }
  EXPECT_EQ(run.out(), r.out) << r.source;
}

// Globals past every edge of the table's chunks, each written through a
// function and read back at the top level.
TEST(Programs, ManyGlobalsKeepTheirOwnValues) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += fmt::format("INTEGER G{}: {}\n", i, 3 * i);
  source += "VOID CREATE Bump()[\n";
  for (int i = 0; i < 300; ++i) source += fmt::format("  G{0}: G{0} + 1\n", i);
  source += "]\nBump()\nINTEGER sum: 0\n";
  for (int i = 0; i < 300; ++i) source += fmt::format("sum: sum + G{}\n", i);
  source += "DISPLAY[sum]\nDISPLAY[G0]\nDISPLAY[G1]\nDISPLAY[G2]\nDISPLAY[G127]\nDISPLAY[G299]\n";
  check({source.c_str(), "134850\n1\n4\n7\n382\n898", ""});
}

TEST(Programs, ScopesAndAssignment) {
  const Row rows[] = {
      {"FLOAT x: 3\nDISPLAY[x]\n", "3.0", ""},
      {"INTEGER x\nDISPLAY[x]\n", "0", ""},
      {"INTEGER x: 2.5\n", "", "x is INTEGER but got FLOAT (use INTEGER(x) to convert)", 1},
      {"INTEGER x: 1\nx: 2.5\n", "", "x is INTEGER but got FLOAT (use INTEGER(x) to convert)", 2},
      {"STRING s: 3\n", "", "s is STRING but got INTEGER (use STRING(x) to convert)", 1},
      {"BOOL b: 1\n", "", "b is BOOL but got INTEGER", 1},
      {"INDEX l: NULL\nDISPLAY[l]\n", "NULL", ""},
      {"VECTOR v: NULL\n", "", "v is VECTOR but got NULL", 1},
      {"y: 1\n", "", "`y` is not declared; declare it with a type first, e.g. `FLOAT y: 0.0`", 1},
      {"CREATE f()[ ]\nf: 1\n", "", "cannot assign to `f`", 2},
      {"INTEGER x: 1\nINTEGER x: 2\nDISPLAY[x]\n", "2", ""},
      {"IF(TRUE)[\n FLOAT x: 1\n FLOAT x: 2\n]\n", "", "`x` is already declared in this block", 3},
      {"INTEGER x: 1\nIF(TRUE)[\n DISPLAY[x]\n INTEGER x: 5\n DISPLAY[x]\n]\nDISPLAY[x]\n", "1\n5\n1", ""},
      {"INTEGER CREATE f(x)[\n INTEGER x: 9\n GIVE x\n]\nDISPLAY[f(1)]\n", "9", ""},
      {"VECTOR P: VECTOR(1, 1, 1)\nVECTOR Q: P\nP.y: 2\nDISPLAY[P, Q]\n", "(1.0, 2.0, 1.0) (1.0, 1.0, 1.0)", ""},
      {"VECTOR P\nP.w: 1\n", "", "VECTOR has no field `w`", 2},
      {"VECTOR P\nP.x: \"a\"\n", "", "VECTOR components are numbers", 2},
      {"INDEX A: [1]\nINDEX B: A\nB.Add(2)\nDISPLAY[A]\n", "[1, 2]", ""},
      {"OBJECT o: {}\no.n: 1\no[\"m\"]: 2\no[1]: 3\nDISPLAY[o, o[1.0]]\n", "{\"n\": 1, \"m\": 2, \"1\": 3} NULL", ""},
      {"INDEX L: [1, 2, 3]\nL[5]: 1\n", "", "index 5 is out of range (length 3)", 2},
      {"STRING s: \"ab\"\ns[0]: \"x\"\n", "", "cannot index-assign into STRING", 2},
      {"INDEX L: [VECTOR(0, 0, 0)]\nINTEGER n: 0\nINTEGER CREATE f()[\n n: n + 1\n GIVE 0\n]\nL[f()].x: 1.0\nDISPLAY[L, n]\n",
       "[(1.0, 0.0, 0.0)] 2", ""},
      {"INDEX L: [0, 0]\nINTEGER CREATE i()[ DISPLAY[\"i\"] GIVE 0 ]\nINTEGER CREATE g()[ DISPLAY[\"g\"] GIVE 1 ]\nL[i()]: g()\n",
       "g\ni", ""},
      {"STRING s: \"\"\nGRAB i IN 3 [ s: s + i ]\nDISPLAY[s]\n", "012", ""},
      // A round declares its locals again: one of a plain kind declared with
      // no value starts from its default in every round, whatever the last
      // round left in it.
      {"CREATE F(INTEGER n)[\n INTEGER i: 0\n LOOP (i < n)[\n  INTEGER k\n  FLOAT x\n  BOOL b\n  VECTOR v\n"
       "  DISPLAY[k, x, b, v]\n  k: 5\n  x: 2.5\n  b: TRUE\n  v: VECTOR(1, 2, 3)\n  i: i + 1\n ]\n"
       " GRAB j IN n [\n  IF (j > 0)[\n   INTEGER m\n   DISPLAY[m]\n   m: j + 7\n  ]\n ]\n]\nF(2)\n",
       "0 0.0 FALSE (0.0, 0.0, 0.0)\n0 0.0 FALSE (0.0, 0.0, 0.0)\n0", ""},
      {"STRING s: \"a\"\nSTRING t: s\ns: s + \"b\"\nDISPLAY[s, t]\n", "ab a", ""},
  };
  for (const Row& r : rows) check(r);
}

// A function whose frame is too large for the machine stack.
#define BIG                                                                                             \
  "INTEGER CREATE big(INTEGER n, INTEGER a, INTEGER b, INTEGER c)[\n INTEGER d: a + b\n INTEGER e: b + c\n" \
  " INTEGER g: d * e\n INTEGER h: 0\n INTEGER k: 0\n IF (n > 0)[ h: big(n - 1, big(0, a, b, c), e, d) ]\n" \
  " IF (n == 9)[ k: 1 / \"a\" ]\n GIVE g + h + k\n]\n"

TEST(Programs, CallsAndResults) {
  const Row rows[] = {
      {"CREATE f(a, b)[ ]\nf(1, 2, 3)\n", "", "`f` expects 2 argument(s), got 3", 2},
      {"INTEGER CREATE f()[ ]\nf()\n", "", "return value is INTEGER but got NULL", 1},
      {"VOID CREATE f()[ GIVE NULL ]\nDISPLAY[f()]\n", "NULL", ""},
      {"CREATE f()[ GIVE 1 ]\nf()\n", "", "VOID function `f` cannot GIVE a value", 1},
      {"INTEGER, STRING CREATE f()[ GIVE 1, \"a\", 2 ]\nf()\n", "", "`f` must GIVE 2 values", 1},
      {"INTEGER, FLOAT CREATE f()[ GIVE 1, 2 ]\nDISPLAY[f()]\n", "[1, 2.0]", ""},
      {"INDEX CREATE f()[ ]\nDISPLAY[f()]\n", "NULL", ""},
      {"CREATE f(INTEGER n)[ ]\nf(1.5)\n", "", "n is INTEGER but got FLOAT (use INTEGER(x) to convert)", 1},
      {"CREATE f()[ EXIT ]\nf()\n", "", "EXIT/SKIP used outside of LOOP or GRAB", 1},
      {"INDEX CREATE two()[ GIVE 1, 2 ]\nDISPLAY[two()]\n", "[1, 2]", ""},
      {"ANY CREATE f()[ GIVE g ]\nINTEGER CREATE g(x)[ GIVE x * 2 ]\nDISPLAY[f()(21)]\n", "42", ""},
      {"CREATE f()[ ]\nINTEGER f: 1\nDISPLAY[f]\n", "1", ""},
      {"CREATE f()[ DISPLAY[1] ]\nCREATE f()[ DISPLAY[2] ]\nf()\n", "2", ""},
      {"ANY CREATE outer()[\n INTEGER CREATE inner(x)[ GIVE x + 1 ]\n GIVE inner(1)\n]\nDISPLAY[outer()]\n", "2", ""},
      // Frames too large for the machine stack, nested in each other's arguments,
      // called by name and through an OBJECT entry, and left by a failure.
      {BIG "DISPLAY[big(3, 1, 2, 3)]\n", "932351", ""},
      {BIG "OBJECT o: {f: big}\nDISPLAY[o.f(2, 1, 2, 3), big(2, 1, 2, 3)]\n", "4879 4879", ""},
      {BIG "DISPLAY[big(10, 1, 2, 3)]\n", "", "cannot apply Div to INTEGER and STRING", 8},
  };
  for (const Row& r : rows) check(r);
}

TEST(Programs, ClassesAndInstances) {
  const Row rows[] = {
      {"CREATE Actor[\n INTEGER hp: 3\n STRING CREATE Hello()[ GIVE \"actor\" ]\n]\n"
       "CREATE Enemy RIDE Actor[\n FLOAT hp: 2\n]\n"
       "NEW e Enemy\nDISPLAY[TYPEOF(e), e.hp, e.Hello(), e]\n",
       "Enemy 2.0 actor <Enemy>", ""},
      {"CREATE A[\n STRING CREATE Who()[ GIVE \"A\" ]\n]\nCREATE B RIDE A[\n STRING CREATE Who()[ GIVE \"B\" ]\n]\n"
       "NEW b B\nDISPLAY[b.Who()]\n",
       "B", ""},
      {"CREATE P[\n INTEGER a: 1\n INTEGER b: a + THIS.a\n INTEGER c: Twice()\n INTEGER CREATE Twice()[ GIVE b * 2 ]\n]\n"
       "NEW p P\nDISPLAY[p.a, p.b, p.c]\n",
       "1 2 4", ""},
      {"CREATE P[\n INTEGER a: b\n INTEGER b: 1\n]\nNEW p P\n", "", "unknown name `b`", 2},
      {"CREATE P[\n INTEGER n: 1\n CREATE New(INTEGER k)[ n: k ]\n]\nNEW p P(5)\nDISPLAY[p.n]\n", "5", ""},
      {"CREATE P[ ]\nNEW p P(1)\n", "", "`P` takes no arguments (add a `New` method)", 2},
      {"CREATE P[ ]\nANY p: NEW P\nDISPLAY[p.q]\n", "", "`P` has no field `q`", 3},
      {"CREATE P[ ]\nANY p: NEW P\nDISPLAY[EXIST p.q]\n", "", "`P` has no field `q`", 3},
      {"CREATE P[ ]\nANY p: NEW P\np.q()\n", "", "`P` has no method `q`", 3},
      {"CREATE P[ ]\nANY p: NEW P\np.q: 1\n", "", "`P` has no field `q`", 3},
      {"CREATE P[\n INTEGER n\n CREATE Get()[ INTEGER n: 7\n DISPLAY[n, THIS.n] ]\n]\nNEW p P\np.Get()\n", "7 0", ""},
      {"INTEGER g: 1\nCREATE P[\n INTEGER g: 2\n CREATE Show()[ DISPLAY[g] ]\n]\nNEW p P\np.Show()\n", "2", ""},
      {"CREATE P[\n INTEGER n: 4\n INTEGER CREATE Get()[ GIVE n ]\n]\nNEW p P\nANY m: p.Get\nDISPLAY[m()]\n", "4", ""},
      {"CREATE A RIDE B[ ]\nCREATE B RIDE A[ ]\n", "", "", 0},
      {"CREATE A RIDE Nope[ ]\n", "", "`A` RIDEs unknown class `Nope`", 1},
      {"CREATE A[ ]\nCREATE A[ ]\n", "", "class `A` is declared twice", 2},
      {"IF(TRUE)[\n CREATE A[ ]\n]\n", "", "classes must be declared at the top level", 2},
      {"CREATE Actor[ ]\nCREATE Enemy RIDE Actor[ ]\nCREATE Other[ ]\nActor a: NEW Enemy\nActor b: NULL\nActor c: NEW Other\n",
       "", "c is Actor but got Other", 6},
      {"CREATE P[\n ANY f\n]\nNEW p P\np.f: 5\np.f()\n", "", "INTEGER is not callable", 6},
  };
  for (const Row& r : rows) {
    if (std::string_view(r.source).starts_with("CREATE A RIDE B")) {
      ScriptRun run(r.source);
      ASSERT_TRUE(run.error);
      EXPECT_TRUE(run.error->message == "class `A` RIDEs itself" || run.error->message == "class `B` RIDEs itself")
          << run.error->message;
      continue;
    }
    check(r);
  }
}

// A statement that met a finished instance of a class knows where the field
// is; an instance of that class still being built (a field's initial value
// hands it out) has only the fields made so far, of the types declared so far.
TEST(Programs, FieldsOfAnInstanceBeingBuilt) {
  const Row rows[] = {
      {"BOOL ready: FALSE\nINTEGER CREATE Touch(A a)[\n IF (ready)[ a.Later: 5 ]\n GIVE 1\n]\n"
       "CREATE A[\n INTEGER First: Touch(THIS)\n INTEGER Later: 2\n]\n"
       "A x: NEW A\nready: TRUE\nTouch(x)\nDISPLAY[x.Later]\nA y: NEW A\n",
       "5", "`A` has no field `Later`", 3},
      {"BOOL ready: FALSE\nINTEGER CREATE Peek(A a)[\n IF (ready)[ GIVE a.Later + 1 ]\n GIVE 1\n]\n"
       "CREATE A[\n INTEGER First: Peek(THIS)\n INTEGER Later: 2\n]\n"
       "A x: NEW A\nready: TRUE\nDISPLAY[Peek(x)]\nA y: NEW A\n",
       "3", "`A` has no field `Later`", 3},
      {"BOOL ready: FALSE\nINTEGER CREATE Look(A a)[\n IF (ready AND a.Later > 0)[ GIVE 7 ]\n GIVE 1\n]\n"
       "CREATE A[\n INTEGER First: Look(THIS)\n INTEGER Later: 2\n]\n"
       "A x: NEW A\nready: TRUE\nDISPLAY[Look(x)]\nA y: NEW A\n",
       "7", "`A` has no field `Later`", 3},
      {"BOOL ready: FALSE\nINTEGER CREATE Set(Base b)[\n IF (ready)[ b.N: 2.5 ]\n GIVE 1\n]\n"
       "CREATE Base[\n INTEGER N: 1\n INTEGER M: Set(THIS)\n]\nCREATE Sub RIDE Base[\n FLOAT N: 1.5\n]\n"
       "Sub s: NEW Sub\nready: TRUE\nSet(s)\nDISPLAY[s.N]\nSub t: NEW Sub\n",
       "2.5", "N is INTEGER but got FLOAT (use INTEGER(x) to convert)", 3},
  };
  for (const Row& r : rows) check(r);
}

TEST(Programs, Statements) {
  const Row rows[] = {
      {"GRAB I IN 3 [ DISPLAY[I] ]\n", "0\n1\n2", ""},
      {"GRAB I IN -1 [ DISPLAY[I] ]\n", "", ""},
      {"GRAB C IN \"héllo\" [ DISPLAY[C] ]\n", "h\né\nl\nl\no", ""},
      {"GRAB K IN {a: 1, b: 2} [ DISPLAY[K] ]\n", "a\nb", ""},
      {"GRAB X IN 1.5 [ ]\n", "", "cannot GRAB items from FLOAT", 1},
      {"INDEX L: [1, 2]\nGRAB X IN L [ L.Add(X) ]\nDISPLAY[L]\n", "[1, 2, 1, 2]", ""},
      {"INTEGER i: 0\nLOOP(i < 5)[\n i: i + 1\n IF(i == 2)[ SKIP ]\n IF(i == 4)[ EXIT ]\n DISPLAY[i]\n]\n", "1\n3", ""},
      {"GRAB a IN 2 [ GRAB b IN 3 [ IF(b == 1)[ EXIT ] DISPLAY[a, b] ] ]\n", "0 0\n1 0", ""},
      {"LOOP(0)[ DISPLAY[1] ]\nLOOP(\"\")[ DISPLAY[2] ]\n", "", ""},
      {"DISPLAY[\"a\", 1, TRUE]\nDISPLAY[]\n", "a 1 TRUE\n", ""},
      {"IF(TRUE)[ GIVE 1 ]\n", "", "GIVE is only allowed inside a function", 1},
      {"DISPLAY[1]\nEXIT\n", "1", "EXIT/SKIP are only allowed inside LOOP or GRAB", 2},
      {"WAIT 1\n", "", "WAIT only works in a coroutine's own body: start the method with Time.Start(\"Name\")", 1},
      {"CREATE f()[ GIVE 1, \"a\" ]\nDISPLAY[f]\nANY CREATE g()[ GIVE 1, \"a\" ]\nDISPLAY[g()]\n", "<function f>\n[1, \"a\"]",
       ""},
      {"NEW p Missing\n", "", "unknown class `Missing`", 1},
      {"IF(0)[ DISPLAY[1] ] ELSE IF(1)[ DISPLAY[2] ] ELSE[ DISPLAY[3] ]\n", "2", ""},
  };
  for (const Row& r : rows) check(r);
}

// A GRAB over a list walks the items the list had at its start, whatever
// the body does to the list, to the items it is handed or to other GRABs;
// the item lists of GRABs that ended are used again by later ones.
TEST(Programs, GrabWalksTheItemsOfItsStart) {
  const Row rows[] = {
      {"INDEX L: [1, 2, 3]\nINTEGER s: 0\nGRAB x IN L [\n L[2]: 100\n L.Add(x)\n s: s + x\n]\nDISPLAY[s, L]\n",
       "6 [1, 2, 100, 1, 2, 3]", ""},
      {"INDEX L: [1, 2]\nSTRING o: \"\"\nGRAB a IN L [\n GRAB b IN L [\n  o: o + a + b\n  L.Add(0)\n ]\n]\nDISPLAY[o]\n",
       "111221222020", ""},
      // A text handed to the body is its own to add to; the list's stays.
      {"INDEX L: [\"ab\", \"cd\"]\nGRAB t IN L [\n t: t + \"!\"\n t: t + \"?\"\n DISPLAY[t]\n]\nDISPLAY[L[0] + L[1]]\n",
       "ab!?\ncd!?\nabcd", ""},
      {"GRAB t IN [\"x\" + 1, \"y\"] [\n t: t + \"z\"\n DISPLAY[t]\n]\n", "x1z\nyz", ""},
      // Items dropped by the list while the GRAB runs are still walked.
      {"INDEX L: [{n: 1}, {n: 2}]\nGRAB o IN L [\n L: []\n DISPLAY[o.n]\n]\nDISPLAY[L.Length()]\n", "1\n2\n0", ""},
      // Left early by EXIT or GIVE: the next GRAB sees only its own items.
      {"GRAB x IN [1, 2, 3] [ IF (x == 2)[ EXIT ] ]\nGRAB y IN [4] [ DISPLAY[y] ]\n", "4", ""},
      {"INTEGER CREATE F(INDEX l)[\n GRAB x IN l [ IF (x == 2)[ GIVE x ] ]\n GIVE 0\n]\nDISPLAY[F([1, 2, 3])]\n"
       "INTEGER s: 0\nGRAB y IN [7, 8] [ s: s + y ]\nDISPLAY[s, F([5])]\n",
       "2\n15 0", ""},
      // GRABs inside GRABs, by recursion, each over its own list.
      {"INTEGER CREATE Deep(INTEGER d)[\n INTEGER s: 0\n GRAB x IN [d, d + 1] [\n"
       "  IF (d > 0)[ s: s + Deep(d - 1) * x ] ELSE [ s: s + x + 1 ]\n ]\n GIVE s\n]\nDISPLAY[Deep(3)]\n",
       "315", ""},
      // An item that fails stops the GRAB at its line; the step budget is spent per item as before.
      {"INDEX L: [1, \"a\"]\nGRAB x IN L [\n DISPLAY[x]\n DISPLAY[x - 1]\n]\n", "1\n0\na", "cannot apply Sub to STRING and INTEGER", 4},
  };
  for (const Row& r : rows) check(r);
}

TEST(Programs, TakeModulesAndFiles) {
  ScriptRun missing("TAKE Nope\n");
  EXPECT_EQ(missing.message(), "unknown module `Nope`");
  ScriptRun lower("TAKE transform\n");
  EXPECT_EQ(lower.message(), "unknown module `transform`");
  ScriptRun file("TAKE \"lib.x\"\n");
  EXPECT_EQ(file.message(), "cannot TAKE \"lib.x\": file not found");

  TestHost host;
  host.files["lib.x"] = "INTEGER Count: 0\nCount: Count + 1\nINTEGER CREATE Twice(n)[ GIVE n * 2 ]\n";
  host.files["bad.x"] = "DISPLAY[1 / 0]\n";
  host.files["a.x"] = "TAKE \"b.x\"\nDISPLAY[\"a\"]\n";
  host.files["b.x"] = "TAKE \"a.x\"\nDISPLAY[\"b\"]\n";
  auto program = parse_program(
      "TAKE Math, Transform, \"lib.x\", \"lib.x\"\nTAKE \"lib.x\"\nDISPLAY[Count, Twice(4), Math.PI, Math.Sqrt(16)]\n"
      "TAKE \"a.x\"\nTAKE \"a.x\"\nDISPLAY[Transform.Position]\nTransform.Scale: 0.5\n");
  ASSERT_TRUE(program);
  Interpreter interp("main.zx");
  ASSERT_TRUE(interp.run_program(*program, host));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"1 8 3.141592653589793 4.0", "b", "a", "NULL"}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Transform.Position()", "Transform.SetScale(0.5)"}));

  auto bad = parse_program("TAKE \"bad.x\"\n");
  Interpreter second("main.zx");
  auto r = second.run_program(*bad, host);
  ASSERT_FALSE(r);
  EXPECT_EQ(fmt_x_error(r.error()), "bad.x:1: division by zero");
  EXPECT_TRUE(second.run_program(*bad, host));  // taken once, even after failing
}

// Interpreters that run one parsed program first all start as the first of them did:
// the same classes, in the same order, and their own functions and top level. What
// one of them declares afterwards stays its own, and a program that fails fails in each.
TEST(Programs, InterpretersOfOneProgramStartAlike) {
  TestHost host;
  host.files["extra.x"] = "CREATE Extra[\n INTEGER e: 1\n]\n";
  auto program = parse_program(
      "CREATE Actor[\n INTEGER hp: 3\n]\nCREATE Enemy RIDE Actor[\n FLOAT speed: 2\n]\nCREATE Prop[ ]\n"
      "INTEGER CREATE Twice(INTEGER n)[ GIVE n * 2 ]\nINTEGER runs: 0\nruns: runs + 1\nDISPLAY[Twice(runs)]\n");
  auto more = parse_program("TAKE \"extra.x\"\nCREATE Boss RIDE Enemy[ ]\n");
  ASSERT_TRUE(program);
  ASSERT_TRUE(more);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  auto fields = [&](Interpreter& interp, const char* cls) {
    auto made = interp.instantiate_by_name(cls, {}, host);
    if (!made) return fmt_x_error(made.error());
    std::string out;
    for (const auto& f : made->as_instance().fields) out += f.name->text + "=" + fmt_x_value(f.value) + " ";
    return out;
  };

  std::vector<Interpreter> interps;
  for (int i = 0; i < 3; ++i) {
    interps.emplace_back("a.zx");
    ASSERT_TRUE(interps.back().run_program(*program, host));
  }
  EXPECT_EQ(host.lines, (std::vector<std::string>{"2", "2", "2"}));
  for (Interpreter& interp : interps) {
    EXPECT_EQ(interp.class_names(), interps[0].class_names());
    EXPECT_EQ(interp.code_id(), interps[0].code_id());
    EXPECT_EQ(fields(interp, "Enemy"), "hp=3 speed=2.0 ");
    EXPECT_EQ(interp.call_function("Twice", {XValue::integer(5)}, host)->as_int(), 10);
  }
  EXPECT_EQ(sorted(interps[0].class_names()), (std::vector<std::string>{"Actor", "Enemy", "Prop"}));

  ASSERT_TRUE(interps[1].run_program(*more, host));
  EXPECT_EQ(sorted(interps[1].class_names()), (std::vector<std::string>{"Actor", "Boss", "Enemy", "Extra", "Prop"}));
  EXPECT_EQ(fields(interps[1], "Boss"), "hp=3 speed=2.0 ");
  interps.emplace_back("a.zx");
  ASSERT_TRUE(interps.back().run_program(*program, host));
  for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
    EXPECT_EQ(interps[i].class_names(), interps[0].class_names()) << i;
    EXPECT_EQ(fields(interps[i], "Boss"), "a.zx: unknown class `Boss`") << i;
  }

  for (const char* failing : {"CREATE A[ ]\nCREATE A[ ]\n", "CREATE A RIDE Nope[ ]\n", "CREATE A[ ]\nDISPLAY[1 / 0]\n"}) {
    auto bad = parse_program(failing);
    ASSERT_TRUE(bad);
    std::vector<std::string> errors;
    for (int i = 0; i < 2; ++i) {
      Interpreter interp("b.zx");
      auto r = interp.run_program(*bad, host);
      errors.push_back(r ? "ran" : fmt_x_error(interp.attach_file(r.error())));
    }
    EXPECT_NE(errors[0], "ran") << failing;
    EXPECT_EQ(errors[1], errors[0]) << failing;
  }
}

// A program that only declares is started from its first start: each interpreter
// still has its own function values and its own instances, counts the steps the
// first did, and one that declares more afterwards changes only itself.
TEST(Programs, InterpretersOfADeclaringProgramStartAlike) {
  TestHost host;
  auto program = parse_program(
      "INTEGER CREATE F(INTEGER n)[ GIVE n + 1 ]\n"
      "CREATE Base[\n INTEGER hp: 3\n INDEX seen: [ ]\n]\n"
      "CREATE Kid RIDE Base[\n FLOAT speed: 2\n CREATE New()[ seen.Add(F(hp)) ]\n]\n"
      "CREATE Bad[\n BOOL on: TRUE\n INTEGER n: \"text\"\n]\n");
  auto again = parse_program("INTEGER CREATE F(INTEGER n)[ GIVE n + 2 ]\n");
  ASSERT_TRUE(program && again);
  std::vector<Interpreter> interps;
  std::vector<XValue> kids;
  std::vector<uint64_t> steps;
  for (int i = 0; i < 3; ++i) {
    interps.emplace_back("a.zx");
    ASSERT_TRUE(interps.back().run_program(*program, host));
    auto kid = interps.back().instantiate_by_name("Kid", {}, host);
    ASSERT_TRUE(kid) << kid.error().message;
    kids.push_back(*kid);
    steps.push_back(interps.back().steps());
  }
  EXPECT_NE(&interps[1].global("F")->as_function(), &interps[0].global("F")->as_function());
  ASSERT_TRUE(interps[1].run_program(*again, host));
  for (std::size_t i = 0; i < interps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(interps[i].code_id(), interps[0].code_id());
    EXPECT_EQ(steps[i], steps[0]);
    EXPECT_EQ(interps[i].call_function("F", {XValue::integer(1)}, host)->as_int(), i == 1 ? 3 : 2);
    const auto& fields = kids[i].as_instance().fields;
    std::string shown;
    for (const auto& f : fields) shown += f.name->text + "=" + fmt_x_value(f.value) + " ";
    EXPECT_EQ(shown, "hp=3 seen=[4] speed=2.0 ");
    // A constant that does not fit fails every instance, each time.
    for (int twice = 0; twice < 2; ++twice) {
      auto bad = interps[i].instantiate_by_name("Bad", {}, host);
      ASSERT_FALSE(bad);
      EXPECT_EQ(fmt_x_error(bad.error()), "a.zx:12: n is INTEGER but got STRING");
    }
  }
  // Each instance made its own list.
  EXPECT_NE(&kids[0].as_instance().fields[1].value.as_list(), &kids[1].as_instance().fields[1].value.as_list());
}

TEST(Programs, HostMembersAndFeatures) {
  TestHost host;
  host.member = [](std::string_view, std::string_view m, std::span<XValue>) -> HostResult {
    if (m == "Broken") return std::unexpected(std::string("it broke"));
    if (m == "SetLocked") return std::unexpected(std::string("Time.Locked is read-only"));
    return XValue::integer(1);
  };
  host.script_fields["Speed"] = XValue::number(2.5);
  auto program = parse_program(
      "TAKE Time\nDISPLAY[Time.Delta, Time.Now(1, 2)]\nANY f: GetFeature(\"Health\")\n"
      "DISPLAY[f, TYPEOF(f), f.Speed, f.Ping()]\nf.Speed: 3\nDISPLAY[f.Speed]\n"
      "DISPLAY[INVOKE(\"Cube\"), f == GetFeature(\"Health\")]\n");
  ASSERT_TRUE(program);
  Interpreter interp("main.zx");
  auto r = interp.run_program(*program, host);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(host.lines, (std::vector<std::string>{"1 1", "<Health feature of 42> Health 2.5 Health pong", "3",
                                                  "<Object feature of 7> TRUE"}));

  for (auto [src, msg] : {std::pair{"TAKE Time\nTime.Broken()\n", "Time.Broken: it broke"},
                          std::pair{"TAKE Time\nTime.Locked: 1\n", "Time.Locked is read-only"}}) {
    Interpreter other("other.zx");
    auto failing = other.run_program(*parse_program(src), host);
    ASSERT_FALSE(failing) << src;
    EXPECT_EQ(failing.error().message, msg);
    EXPECT_EQ(failing.error().line, 2u);
  }

  const Row rows[] = {
      {"ANY f: GetFeature(\"H\")\nf.Nope()\n", "", "H.Nope: no method", 2},
      {"ANY f: GetFeature(\"H\")\nDISPLAY[f.Nope]\n", "", "H.Nope: no field", 2},
      {"ANY f: GetFeature(\"H\")\nf.Locked: 1\n", "", "H.Locked: read only", 2},
      {"AddFeature(\"H\")\n", "", "AddFeature: no such feature", 1},
      {"INSTANTIATE()\n", "", "INSTANTIATE: what to spawn?", 1},
  };
  for (const Row& row : rows) check(row);
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// One read, write and call site each meets OBJECTs of many layouts in turn,
// in both orders: whatever it learnt from the object before, it reads and
// writes the entry of its key in this one (the first of a repeated key), or
// finds none. An object that lost a key comes next to one made the same way
// that did not.
TEST(Programs, FieldSitesAcrossLayouts) {
  struct Case {
    const char* make;   // statements making `o`
    const char* read;   // o.x before the writes
    const char* has;    // o.Has("x")
    const char* after;  // o after o.x is written
  };
  const Case cases[] = {
      {"OBJECT o: {x: 1, y: 2}", "1", "TRUE", "{\"x\": #, \"y\": 2}"},
      {"OBJECT o: {y: 3, x: 4}", "4", "TRUE", "{\"y\": 3, \"x\": #}"},
      {"OBJECT o: {x: 5, y: 6}", "5", "TRUE", "{\"x\": #, \"y\": 6}"},
      {"OBJECT o: {y: 7}", "NULL", "FALSE", "{\"y\": 7, \"x\": #}"},
      {"OBJECT o: {y: 8}\no.x: 9", "9", "TRUE", "{\"y\": 8, \"x\": #}"},
      {"OBJECT o: {x: 20, y: 2, z: 3}", "20", "TRUE", "{\"x\": #, \"y\": 2, \"z\": 3}"},
      {"OBJECT o: {x: 1, y: 2, z: 3}\no.Remove(\"x\")", "NULL", "FALSE", "{\"y\": 2, \"z\": 3, \"x\": #}"},
      {"OBJECT o: {w: 1, x: 21, y: 3}", "21", "TRUE", "{\"w\": 1, \"x\": #, \"y\": 3}"},
      {"OBJECT o: {w: 1, x: 2, y: 3}\no.Remove(\"w\")", "2", "TRUE", "{\"x\": #, \"y\": 3}"},
      {"OBJECT o: {x: 1, y: 2}\no.Remove(\"x\")\no.x: 15", "15", "TRUE", "{\"y\": 2, \"x\": #}"},
      {"OBJECT o: {x: 10, x: 11}", "10", "TRUE", "{\"x\": #, \"x\": 11}"},
      {"OBJECT o: {X: 17, x: 18}", "18", "TRUE", "{\"X\": 17, \"x\": #}"},
      {"OBJECT o: {}\no.y: 1\no.x: 12", "12", "TRUE", "{\"y\": 1, \"x\": #}"},
      {"OBJECT o: {}\no.x: 13\no.y: 1", "13", "TRUE", "{\"x\": #, \"y\": 1}"},
      {"OBJECT o: {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, x: 16}", "16", "TRUE",
       "{\"a\": 1, \"b\": 2, \"c\": 3, \"d\": 4, \"e\": 5, \"f\": 6, \"g\": 7, \"h\": 8, \"i\": 9, \"x\": #}"},
      {"OBJECT o: {}\nGRAB i IN 40 [ o[\"k\" + i]: i ]\no.x: 14\no.Remove(\"k0\")\nGRAB i IN 39 [ o.Remove(\"k\" + (i + 1)) ]",
       "14", "TRUE", "{\"x\": #}"},
      {"OBJECT o: {Has: Own, x: 19}", "19", "own", "{\"Has\": <function Own>, \"x\": #}"},
  };
  const std::string sites =
      "ANY CREATE Read(OBJECT o)[ GIVE o.x ]\n"
      "ANY CREATE ReadAt(INDEX l)[ GIVE l[0].x ]\n"
      "ANY CREATE HasX(OBJECT o)[ GIVE o.Has(\"x\") ]\n"
      "CREATE Write(OBJECT o, ANY v)[ o.x: v ]\n"
      "CREATE WriteAt(INDEX l, ANY v)[ l[0].x: v ]\n"
      "STRING CREATE Own(ANY k)[ GIVE \"own\" ]\n";
  for (bool reversed : {false, true}) {
    std::string source = sites, expected;
    for (size_t k = 0; k < std::size(cases); ++k) {
      const size_t i = reversed ? std::size(cases) - 1 - k : k;
      const Case& c = cases[i];
      const std::string v = std::to_string(100 + i);
      source += fmt::format("CREATE Case{}()[\n{}\nDISPLAY[Read(o), ReadAt([o]), HasX(o)]\nWriteAt([o], 0)\n"
                            "Write(o, {})\nDISPLAY[Read(o), ReadAt([o]), o]\n]\nCase{}()\n",
                            i, c.make, v, i);
      std::string after = c.after;
      after.replace(after.find('#'), 1, v);
      expected += fmt::format("{}{} {} {}\n{} {} {}", expected.empty() ? "" : "\n", c.read, c.read, c.has, v, v, after);
    }
    ScriptRun run(source);
    EXPECT_FALSE(run.error) << run.message() << " at " << (run.error ? run.error->line : 0);
    EXPECT_EQ(run.out(), expected) << (reversed ? "reversed" : "in order");
  }
}

// Sites that read a member where it lies (a condition, a comparison, an item
// of it) meet OBJECTs of many layouts in turn, in both orders, the first of
// a repeated key and a missing key among them: each gives what the member
// read into a local first gives.
TEST(Programs, MembersReadInPlaceAcrossLayouts) {
  struct Site {
    const char* in_place;  // the site, over `o.x`
    const char* through;   // the same over `v`, holding o.x
    std::vector<const char*> objects;
  };
  const std::vector<const char*> numbers = {"{x: 5}", "{x: 1, x: 20}", "{y: 0, x: 30}",
                                            "{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, x: 16}",
                                            "{x: 2.5, y: 0}", "{y: 0, x: 9}"};
  const Site sites[] = {
      {"IF (o.x)[ GIVE 1 ]\nGIVE 0", "IF (v)[ GIVE 1 ]\nGIVE 0",
       {"{x: TRUE, y: 1}", "{y: 2, x: FALSE}", "{x: 5}", "{y: 1}", "{x: FALSE, x: TRUE}", "{y: 0, x: TRUE}",
        "{x: [4]}", "{w: 1, x: \"t\", y: 3}", "{y: 2, x: TRUE}"}},
      {"IF (o.x < 10)[ GIVE 1 ]\nGIVE 0", "IF (v < 10)[ GIVE 1 ]\nGIVE 0", numbers},
      {"GIVE o.x + 1", "GIVE v + 1", numbers},
      {"GIVE o.x[0]", "GIVE v[0]", {"{w: 1, x: [4, 5], y: 3}", "{x: [6]}", "{x: \"t\"}", "{x: [7], x: [8]}", "{y: 0, x: [9]}"}},
  };
  for (const Site& site : sites)
    for (bool reversed : {false, true}) {
      std::vector<const char*> objects = site.objects;
      if (reversed) std::reverse(objects.begin(), objects.end());
      auto program = [&](const std::string& body, bool through) {
        std::string source = "ANY CREATE Site(OBJECT o)[\n" + std::string(through ? "ANY v: o.x\n" : "") + body + "\n]\n";
        for (const char* o : objects) source += std::string("DISPLAY[Site(") + o + ")]\n";
        return source;
      };
      ScriptRun a(program(site.in_place, false)), b(program(site.through, true));
      EXPECT_FALSE(b.error) << b.message();
      EXPECT_EQ(a.out(), b.out()) << program(site.in_place, false);
      EXPECT_EQ(a.message(), b.message()) << program(site.in_place, false);
    }
}

// Conditions on a member read where it lies meet instances of two classes
// in turn, whose field of that name sits at another slot, behind a field of
// the same kind: each reads its own.
TEST(Programs, MembersOfInstancesReadInPlaceAcrossClasses) {
  ScriptRun run(
      "CREATE A[\n  BOOL F\n  INTEGER N\n]\n"
      "CREATE B[\n  BOOL G\n  INTEGER M\n  BOOL F\n  INTEGER N\n]\n"
      "ANY CREATE Cond(ANY o)[\n  IF (o.F)[ GIVE 1 ]\n  GIVE 0\n]\n"
      "ANY CREATE Less(ANY o)[\n  IF (o.N < 5)[ GIVE 1 ]\n  GIVE 0\n]\n"
      "A a: NEW A()\na.F: TRUE\na.N: 9\n"
      "B b: NEW B()\nb.G: TRUE\nb.M: 1\nb.N: 7\n"
      "DISPLAY[Cond(a), Cond(b), Cond(a), Cond(b), Less(a), Less(b), Less(a), Less(b)]\n");
  EXPECT_FALSE(run.error) << run.message();
  EXPECT_EQ(run.out(), "1 0 1 0 0 0 0 0");
}

// A read or method site that found no entry for its key in a table (an
// object with too many keys for a layout) finds the entry once the table
// gains it, by any write, and tells tables apart, those made in the place of
// dropped ones included.
TEST(Programs, SitesSeeKeysAddedToATable) {
  ScriptRun run(
      "STRING CREATE Own(ANY k)[ GIVE \"own \" + k ]\n"
      "STRING CREATE Mine()[ GIVE \"mine!\" ]\n"
      "ANY CREATE HasX(OBJECT o)[ GIVE o.Has(\"x\") ]\n"
      "ANY CREATE ReadX(OBJECT o)[ GIVE o.x ]\n"
      "ANY CREATE KeysOf(OBJECT o)[ GIVE o.Keys().Length() ]\n"
      "OBJECT CREATE Table()[\n"
      "  OBJECT t: {}\n"
      "  GRAB i IN 40 [ t[\"k\" + i]: i ]\n"
      "  GIVE t\n"
      "]\n"
      "OBJECT T: Table()\n"
      "OBJECT U: Table()\n"
      "DISPLAY[HasX(T), ReadX(T), HasX(U), ReadX(U), KeysOf(T)]\n"
      "T.x: 1\n"
      "DISPLAY[HasX(T), ReadX(T), HasX(U), ReadX(U)]\n"
      "T.Remove(\"x\")\n"
      "DISPLAY[HasX(T), ReadX(T)]\n"
      "T[\"x\"]: 2\n"
      "DISPLAY[HasX(T), ReadX(T)]\n"
      "U.Has: Own\n"
      "U.Keys: Mine\n"
      "DISPLAY[HasX(U), ReadX(U), KeysOf(U)]\n"
      "GRAB i IN 4 [\n"
      "  OBJECT t: Table()\n"
      "  IF (i == 2)[ t.x: i ]\n"
      "  DISPLAY[HasX(t), ReadX(t)]\n"
      "]\n");
  EXPECT_FALSE(run.error) << run.message();
  EXPECT_EQ(run.out(),
            "FALSE NULL FALSE NULL 40\nTRUE 1 FALSE NULL\nFALSE NULL\nTRUE 2\nown x NULL 5\n"
            "FALSE NULL\nFALSE NULL\nTRUE 2\nFALSE NULL");
}

TEST(Programs, StandaloneHostTakesOnlyFilesBelowItsFolder) {
  StandaloneHost host(ZUB_TEST_DATA);
  host.echo = false;
  EXPECT_TRUE(host.read_source("lib.x"));
  for (const char* path : {"../CMakeLists.txt", "a/../../x", "/etc/hostname", "C:/x", ""})
    EXPECT_FALSE(host.read_source(path)) << path;
  auto program = parse_program("TAKE \"lib.x\"\nDISPLAY[Greeting]\n");
  Interpreter interp("main.zx");
  ASSERT_TRUE(interp.run_program(*program, host));
  EXPECT_EQ(host.lines, std::vector<std::string>{"hello from lib"});
}

}  // namespace
}  // namespace zub::x::test
