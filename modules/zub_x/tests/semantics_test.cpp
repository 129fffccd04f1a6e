// What expressions compute and how values are shown: each row is a
// DISPLAY of one expression and the text it must give.

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

struct Row {
  const char* expr;
  const char* shown;
};

TEST(Semantics, ExpressionsDisplayAsExpected) {
  const Row rows[] = {
      // integer division and remainder signs
      {"7 / 2", "3"},
      {"-7 / 2", "-3"},
      {"-7 % 2", "-1"},
      {"7 % -2", "1"},
      {"1.0 / 0", "inf"},
      {"-1 / 0.0", "-inf"},
      {"0 / 0.0", "NaN"},
      {"5.5 % 2", "1.5"},
      {"-5.5 % 2", "-1.5"},
      // wrapping
      {"9223372036854775807 + 1", "-9223372036854775808"},
      {"(-9223372036854775807 - 1) - 1", "9223372036854775807"},
      {"9223372036854775807 * 2", "-2"},
      {"(-9223372036854775807 - 1) / -1", "-9223372036854775808"},
      {"-(-9223372036854775807 - 1)", "-9223372036854775808"},
      {"(-9223372036854775807 - 1) % -1", "0"},
      // mixed numbers
      {"1 + 2.5", "3.5"},
      {"3 * 1.0", "3.0"},
      {"2 < 2.5", "TRUE"},
      {"1 == 1.0", "TRUE"},
      {"NULL == 0", "FALSE"},
      {"NULL != NULL", "FALSE"},
      {"9007199254740993 == 9007199254740992", "TRUE"},
      {"\"5\" == 5", "FALSE"},
      {"[1] == [1]", "FALSE"},
      // string joining
      {"\"Score: \" + 3", "Score: 3"},
      {"\"Score: \" + 3.0", "Score: 3.0"},
      {"1 + 2 + \"x\"", "3x"},
      {"\"x\" + 1 + 2", "x12"},
      {"NULL + \"!\"", "NULL!"},
      {"[1, \"a\"] + \"!\"", "[1, \"a\"]!"},
      {"\"abc\" < \"abd\"", "TRUE"},
      {"\"ab\" < \"abc\"", "TRUE"},
      {"\"B\" < \"a\"", "TRUE"},
      // floats
      {"3.0", "3.0"},
      {"-2.0", "-2.0"},
      {"-0.0", "-0.0"},
      {"2.5", "2.5"},
      {"0.1", "0.1"},
      {"999999999999999.0", "999999999999999.0"},
      {"1000000000000000.0", "1000000000000000"},
      {"0.0000001", "0.0000001"},
      // large floats in their shortest digits, not their exact binary value
      {"1e23", "100000000000000000000000"},
      {"-2e20 * 3", "-600000000000000000000"},
      {"123456789.125", "123456789.125"},
      // display of composite values
      {"[\"a\", 1, 2.0, [\"b\"]]", "[\"a\", 1, 2.0, [\"b\"]]"},
      {"[]", "[]"},
      {"{name: \"Ann\", age: 7}", "{\"name\": \"Ann\", \"age\": 7}"},
      {"{}", "{}"},
      {"VECTOR(1, 2.5, 0)", "(1.0, 2.5, 0.0)"},
      {"-VECTOR(1, -2, 0)", "(-1.0, 2.0, -0.0)"},
      {"TRUE", "TRUE"},
      {"NULL", "NULL"},
      // vectors
      {"VECTOR(1, 2, 3) * 2", "(2.0, 4.0, 6.0)"},
      {"2 * VECTOR(1, 2, 3)", "(2.0, 4.0, 6.0)"},
      {"VECTOR(1, 2, 3) * VECTOR(2, 2, 2)", "(2.0, 4.0, 6.0)"},
      {"VECTOR(1, 2, 3) / 2", "(0.5, 1.0, 1.5)"},
      {"VECTOR(3, 4, 0).Length", "5.0"},
      {"VECTOR(0, 0, 0).Normalize()", "(0.0, 0.0, 0.0)"},
      {"VECTOR(1, 2, 3)[-1]", "3.0"},
      {"VECTOR(1, 2, 3).X + VECTOR(1, 2, 3).x", "2.0"},
      // lists
      {"[1] + [2, 3]", "[1, 2, 3]"},
      // logic
      {"0 AND Missing()", "FALSE"},
      {"1 OR Missing", "TRUE"},
      {"\"a\" AND 5", "TRUE"},
      {"NULL OR 0", "FALSE"},
      {"NOT 0.0", "TRUE"},
      {"NOT \"\"", "TRUE"},
      {"NOT []", "FALSE"},
      {"NOT (0.0 / 0.0)", "FALSE"},
      {"EXIST NULL", "FALSE"},
      {"EXIST 0", "TRUE"},
      {"EXIST {a: 1}.b", "FALSE"},
      // conversions
      {"INTEGER(\" 42 \")", "42"},
      {"INTEGER(4.9)", "4"},
      {"INTEGER(-4.9)", "-4"},
      {"INTEGER(TRUE)", "1"},
      {"INTEGER(1e300)", "9223372036854775807"},
      {"INTEGER(0.0 / 0.0)", "0"},
      {"FLOAT(\" 2.5e1 \")", "25.0"},
      {"FLOAT(\"-INF\")", "-inf"},
      {"STRING(2.0)", "2.0"},
      {"STRING([\"a\"])", "[\"a\"]"},
      {"VECTOR()", "(0.0, 0.0, 0.0)"},
      {"VECTOR(2)", "(2.0, 2.0, 2.0)"},
      {"VECTOR(1, 2)", "(1.0, 2.0, 0.0)"},
      {"INDEX(1, 2)", "[1, 2]"},
      {"OBJECT()", "{}"},
      {"BOOL(\"\")", "FALSE"},
      // type names
      {"TYPEOF(1.5)", "FLOAT"},
      {"TYPEOF(TYPEOF)", "FUNCTION"},
      {"TYPEOF([])", "INDEX"},
      // indexing
      {"\"héllo\"[1]", "é"},
      {"\"héllo\"[-1]", "o"},
      {"{a: 1, a: 2}.a", "1"},
      {"{a: 1}[\"b\"]", "NULL"},
  };
  for (const Row& r : rows) {
    ScriptRun run(std::string("DISPLAY[") + r.expr + "]\n");
    EXPECT_FALSE(run.error) << r.expr << ": " << run.message();
    EXPECT_EQ(run.out(), r.shown) << r.expr;
  }
}

TEST(Semantics, FailingExpressionsNameTheCause) {
  const Row rows[] = {
      {"1 / 0", "division by zero"},
      {"1 % 0", "division by zero"},
      {"\"a\" - 1", "cannot apply Sub to STRING and INTEGER"},
      {"TRUE + 1", "cannot apply Add to BOOL and INTEGER"},
      {"NULL < 1", "cannot apply Lt to NULL and INTEGER"},
      {"2 / VECTOR(1, 2, 3)", "cannot apply Div to INTEGER and VECTOR"},
      {"VECTOR(1, 2, 3) + 1", "cannot apply Add to VECTOR and INTEGER"},
      {"-\"a\"", "cannot negate STRING"},
      {"INTEGER(\"4.5\")", "cannot convert \"4.5\" to INTEGER"},
      {"FLOAT(TRUE)", "cannot convert BOOL to FLOAT"},
      {"STRING()", "STRING(x) takes one argument"},
      {"STRING(1, 2)", "STRING(x) takes one argument"},
      {"VECTOR(1, 2, 3, 4)", "VECTOR takes (x, y, z)"},
      {"VECTOR(\"a\")", "VECTOR takes (x, y, z)"},
      {"VECTOR(1, TRUE)", "expected a number, got BOOL"},
      {"OBJECT(1)", "cannot convert to OBJECT"},
      {"VECTOR(1, 2, 3)[3]", "index 3 is out of range (length 3)"},
      {"[1, 2, 3][-4]", "index -4 is out of range (length 3)"},
      {"[1, 2, 3][1.5]", "index must be an INTEGER, got FLOAT"},
      {"[][0]", "index 0 is out of range (length 0)"},
      {"5[0]", "cannot index into INTEGER"},
      {"Missing", "unknown name `Missing`"},
      {"EXIST Missing", "unknown name `Missing`"},
      {"true", "unknown name `true` (keywords are upper case: did you mean `TRUE`?)"},
      {"[1].Length + null", "unknown name `null` (keywords are upper case: did you mean `NULL`?)"},
      {"THIS", "THIS is only available inside a class"},
      {"Math.Sin(Missing)", "`Math` is a module; add `TAKE Math` at the top of the file"},
      {"Transform.Position", "`Transform` is a module; add `TAKE Transform` at the top of the file"},
      {"5()", "INTEGER is not callable"},
      {"NEW Missing(Missing())", "unknown class `Missing`"},
      {"TYPEOF(1, 2)", "TYPEOF(x) takes one argument"},
      {"LENGTH(5)", "INTEGER has no member `Length`"},
  };
  for (const Row& r : rows) {
    ScriptRun run(std::string("DISPLAY[") + r.expr + "]\n");
    ASSERT_TRUE(run.error) << r.expr;
    EXPECT_EQ(run.error->message, r.shown) << r.expr;
    EXPECT_EQ(run.error->line, 1u) << r.expr;
    EXPECT_TRUE(run.host.lines.empty()) << r.expr;
  }
}

// The general spelling of an index or value over the local `i`: the global
// `I`, which holds what `i` does, in its place (a name is read the general way).
std::string through_global(std::string e) {
  for (char& c : e)
    if (c == 'i') c = 'I';
  return e;
}

// `t[a op b]` over locals and constants (and such sums of them), whose index
// is worked out in line, against the same item with the local read through a
// global so that it takes the general way: the value shown, the error
// message and its line, the steps.
TEST(Semantics, ItemAtAComputedIndexMatchesTheGeneralWay) {
  struct Row {
    const char* t;
    const char* index;
  } rows[] = {
      {"INDEX t: [10, 20, 30]", "i + 1"},   {"INDEX t: [10, 20, 30]", "i - 3"}, {"INDEX t: [10, 20, 30]", "i * 5"},
      {"INDEX t: [10, 20, 30]", "i / 0"},   {"INDEX t: [10, 20, 30]", "i % 2"},
      {"INDEX t: [10, 20, 30]", "i + 0.5"}, {"INDEX t: [10, 20, 30]", "i - 9"}, {"OBJECT t: {a: 1}", "i + 1"},
      {"STRING t: \"abc\"", "i + 1"},
      {"INDEX t: [10, 20, 30]", "i * 2 - 1"}, {"INDEX t: [10, 20, 30]", "i + i * 2"},
      {"INDEX t: [10, 20, 30]", "(i + 1) * (i - 1)"}, {"INDEX t: [10, 20, 30]", "i / 0 + 1"},
      {"INDEX t: [10, 20, 30]", "i * 3 % 2"}, {"INDEX t: [10, 20, 30]", "(i + 9) - 9"},
      {"INDEX t: [10, 20, 30]", "i % -1 + 2"}, {"INDEX t: [10, 20, 30]", "(i - 0.5) * 2"},
      {"INDEX t: [10, 20, 30]", "9223372036854775807 * i + 9223372036854775807"},
      {"OBJECT t: {a: 1}", "i * 2 + 1"},
  };
  for (const Row& r : rows) {
    for (const char* i : {"1", "-1"}) {
      auto program = [&](const std::string& index) {
        return std::string("INTEGER I: ") + i + "\nVOID CREATE Go()[\n" + r.t + "\nINTEGER i: " + i +
               "\nDISPLAY[t[" + index + "]]\n]\nGo()\n";
      };
      const std::string inline_index = program(r.index), general = program(through_global(r.index));
      ScriptRun a(inline_index), b(general);
      EXPECT_EQ(a.out(), b.out()) << inline_index;
      EXPECT_EQ(a.message(), b.message()) << inline_index;
      EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << inline_index;
      EXPECT_EQ(a.interp.steps(), b.interp.steps()) << inline_index;
    }
  }
}


// `TYPE t: s` and `t: s`, s a sum of a flat sum and a local (`i * j + k`,
// `k - i / j`), which a local takes in line, against the same sum with `i`
// read through a global so that it takes the general way: every pair of
// operators on either side, values that wrap, divide by zero or by -1, a
// FLOAT and a STRING, into locals of three types; the value shown, the error
// message and its line, the steps.
TEST(Semantics, ASumStoredInALocalMatchesTheGeneralWay) {
  const char* ops[] = {"+", "-", "*", "/", "%"};
  struct Values {
    const char *i, *j, *k;
  } values[] = {{"7", "3", "2"},   {"-7", "-1", "4"}, {"9223372036854775807", "2", "-1"}, {"5", "0", "3"},
                {"6", "4", "0"},   {"2.5", "2", "3"}, {"7", "3", "\"a\""}};
  const char* stores[] = {"INTEGER t: ", "FLOAT t: ", "INTEGER t: 0\nt: "};
  for (const char* op : ops)
    for (const char* inner : ops)
      for (bool flat_left : {true, false})
        for (const Values& v : values)
          for (const char* store : stores) {
            const std::string flat = std::string("(i ") + inner + " j)";
            const std::string sum = flat_left ? flat + " " + op + " k" : std::string("k ") + op + " " + flat;
            auto program = [&](const std::string& e) {
              return std::string("ANY I: ") + v.i + "\nVOID CREATE Go()[\nANY i: " + v.i + "\nANY j: " + v.j +
                     "\nANY k: " + v.k + "\n" + store + e + "\nDISPLAY[t]\n]\nGo()\n";
            };
            const std::string in_line = program(sum), general = program(through_global(sum));
            ScriptRun a(in_line), b(general);
            EXPECT_EQ(a.out(), b.out()) << in_line;
            EXPECT_EQ(a.message(), b.message()) << in_line;
            EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << in_line;
            EXPECT_EQ(a.interp.steps(), b.interp.steps()) << in_line;
          }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// Conditions on items, members and names, which are read where they lie,
// against the same value taken into a variable first: what the IF chooses and
// the error it ends with.
TEST(Semantics, ConditionsOnItemsInPlaceMatchTheirValues) {
  const char* conditions[] = {
      "t[i + 1] == 20", "t[i - 1] > 5 AND t[i + 1] < 100", "t[i + 1]", "t[i - 1]", "t[i]",
      "t[i + 0.5] == 1", "t[i + 9] == 1", "t[i - 9]", "o.a", "o.b", "o.c", "o.none",
      "o.a OR o.c", "NOT o.b", "t", "Count", "NOT Count", "t[i] == -20", "-t[i] == -20",
      "t[i * 2] == 30", "t[i / 0] == 1", "t[i % 0] == 1", "t[i % 2] == 20", "t[i / 2] == 0", "t[i * -1] == 30",
      "t[i % -2] == 0", "o.a AND o.b AND o.c", "o.a OR o.b OR o.c", "(o.a OR o.c) AND (t[i] OR o.none)",
      "i + 1 < 3", "i - 1 == 0", "i * 3 >= i + 2", "i / 0 == 1", "i % 0 == 1", "i / -1 == -1", "i % -1 == 0",
      "i + 0.5 > 1", "9223372036854775807 + i < 0", "i % 2 != i / 2", "i + 1 == 2.0", "i + 1 == \"2\"",
      "t[i] == i", "t[i + 1] > i", "t[i - 1] != i", "t[i] <= o", "t[i] == 20.0",
  };
  for (const char* c : conditions) {
    for (const char* i : {"1", "-1"}) {
      auto program = [&](const std::string& test) {
        return std::string("INTEGER Count: 0\nVOID CREATE Go()[\nINDEX t: [0, 20, 30]\n"
                           "OBJECT o: {a: 0, b: \"x\", c: TRUE}\nINTEGER i: ") +
               i + "\n" + test + "[ DISPLAY[\"yes\"] ] ELSE [ DISPLAY[\"no\"] ]\n]\nGo()\n";
      };
      const std::string in_place = program(std::string("IF (") + c + ")");
      const std::string taken = program(std::string("ANY v: ") + c + "\nIF (v)");
      ScriptRun a(in_place), b(taken);
      EXPECT_EQ(a.out(), b.out()) << in_place;
      EXPECT_EQ(a.message(), b.message()) << in_place;
    }
  }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// An assignment to a field of THIS by its bare name, run in place, against
// the same one through THIS: what the fields end as, and the error, for
// instances of a class and of one riding it (where the field has another slot).
TEST(Semantics, FieldsOfThisAssignedByNameMatchThroughThis) {
  const char* statements[] = {
      "N: N + v",      "N: v",         "F: N + 2",       "F: F * 2 + v", "F: v",          "S: S + N",
      "N: N + 0.5",    "N: S",         "S: v",           "N: N * N - v", "F: F - F / 4", "N: N % 0",
  };
  auto program = [](const std::string& statement) {
    return "CREATE C[\n  INTEGER N: 1\n  FLOAT F\n  STRING S: \"s\"\n  CREATE Go(INTEGER v)[\n    " + statement +
           "\n  ]\n]\nCREATE D RIDE C[\n  INTEGER Extra\n]\nC c: NEW C\nD d: NEW D\nGRAB i IN 3 [\n  c.Go(i)\n"
           "  d.Go(i + 1)\n]\nDISPLAY[c.N, c.F, c.S, d.N, d.F, d.S]\n";
  };
  for (const std::string statement : statements) {
    std::string through_this = "THIS." + statement;
    for (const char* field : {"N", "F", "S"}) {
      for (size_t at = through_this.find(std::string(": ") + field); at != std::string::npos;
           at = through_this.find(std::string(": ") + field, at + 1))
        through_this.insert(at + 2, "THIS.");
      for (size_t at = through_this.find(std::string(" ") + field + " "); at != std::string::npos;
           at = through_this.find(std::string(" ") + field + " ", at + 7))
        through_this.insert(at + 1, "THIS.");
    }
    ScriptRun a(program(statement)), b(program(through_this));
    EXPECT_EQ(a.out(), b.out()) << statement << " / " << through_this;
    EXPECT_EQ(a.message(), b.message()) << statement << " / " << through_this;
  }
  // A name that is no field of THIS is the global.
  ScriptRun global("INTEGER G: 0\nCREATE C[\n  INTEGER N\n  CREATE Go(INTEGER v)[ G: G + v ]\n]\nC c: NEW C\n"
                   "GRAB i IN 4 [ c.Go(i) ]\nDISPLAY[G, c.N]\n");
  EXPECT_EQ(global.message(), "");
  EXPECT_EQ(global.out(), "6 0");
}

// A name called in a method is a field of THIS, then a method of THIS, then
// a global, for each class the method runs on (a class riding another
// gives its own answer), the same at every call.
TEST(Semantics, ANameCalledInAMethodIsAFieldOrMethodOfThisFirst) {
  ScriptRun run(
      "STRING CREATE Pick(INTEGER v)[ GIVE \"global \" + STRING(v) ]\n"
      "STRING CREATE Other(INTEGER v)[ GIVE \"other \" + STRING(v) ]\n"
      "CREATE A[\n  STRING CREATE Go(INTEGER v)[ GIVE Pick(v) ]\n]\n"
      "CREATE B RIDE A[\n  STRING CREATE Pick(INTEGER v)[ GIVE \"method \" + STRING(v) ]\n]\n"
      "CREATE C RIDE A[\n  ANY Pick: Other\n]\n"
      "CREATE D RIDE A[\n  INTEGER Pick: 3\n]\n"
      "INDEX all: [NEW A, NEW B, NEW C, NEW A, NEW B, NEW C]\n"
      "GRAB x IN all [ DISPLAY[x.Go(1)] ]\n"
      "D d: NEW D\nDISPLAY[d.Go(2)]\n");
  EXPECT_EQ(run.out(), "global 1\nmethod 1\nother 1\nglobal 1\nmethod 1\nother 1");
  EXPECT_EQ(run.message(), "INTEGER is not callable");
  ASSERT_TRUE(run.error);
  EXPECT_EQ(run.error->line, 4u);
}

// What a name is on each class of a chain five deep (overridden at several
// levels, a field and a method of one name on different levels, a name only
// the deepest class or only a global has), asked by one method of the root
// on instances of every class in turn: each visit meets another class than
// the last, and each class is met twice. `answers` are for A to E; a null
// one is where the run fails with `message`.
struct MemberRow {
  const char* body;  // of A's method Ask
  const char* answers[5];
  const char* message;
};

TEST(Semantics, MembersOfEachClassInAChainAreWhatTheNearestClassDeclares) {
  const MemberRow rows[] = {
      {"GIVE Who()", {"A", "B", "B", "D", "D"}, ""},
      {"GIVE THIS.Who()", {"A", "B", "B", "D", "D"}, ""},
      {"GIVE Tag()", {"A.tag", "A.tag", "C.tag", "C.tag", "C.tag"}, ""},
      {"GIVE Kind()", {"A.kind", "A.kind", "A.kind", "D.kind", "D.kind"}, ""},
      // a field declared again further down keeps its slot and takes the new value
      {"GIVE Level", {"1", "2", "2", "4", "4"}, ""},
      {"GIVE THIS.Level", {"1", "2", "2", "4", "4"}, ""},
      // a field of A against a method of that name in B: read, the field
      {"GIVE Shade", {"A.shade", "A.shade", "A.shade", "A.shade", "A.shade"}, ""},
      {"GIVE THIS.Shade", {"A.shade", "A.shade", "A.shade", "A.shade", "A.shade"}, ""},
      // called through THIS, the method first; called by bare name, the field
      {"GIVE THIS.Shade()", {nullptr, "B.shade", "B.shade", "B.shade", "B.shade"}, "STRING is not callable"},
      {"GIVE Shade()", {nullptr, nullptr, nullptr, nullptr, nullptr}, "STRING is not callable"},
      // a method of A against a field of that name in C
      {"GIVE TYPEOF(THIS.Both)", {"FUNCTION", "FUNCTION", "STRING", "STRING", "STRING"}, ""},
      {"GIVE TYPEOF(Both)", {"FUNCTION", "FUNCTION", "STRING", "STRING", "STRING"}, ""},
      {"GIVE THIS.Both()", {"A.both", "A.both", "A.both", "A.both", "A.both"}, ""},
      {"GIVE Both()", {"A.both", "A.both", nullptr, nullptr, nullptr}, "STRING is not callable"},
      // names no class of the chain has, or only the deepest
      {"GIVE G", {"7", "7", "7", "7", "7"}, ""},
      {"GIVE Deep()", {"global deep", "global deep", "global deep", "global deep", "E.deep"}, ""},
      {"GIVE THIS.Deep()", {nullptr, nullptr, nullptr, nullptr, "E.deep"}, "`D` has no method `Deep`"},
      // stores
      {"Level: Level + 10\n    GIVE THIS.Level", {"11", "12", "12", "14", "14"}, ""},
      {"THIS.Level: Level * 3\n    GIVE Level", {"3", "6", "6", "12", "12"}, ""},
      {"THIS.Shade: \"set\"\n    GIVE Shade", {"set", "set", "set", "set", "set"}, ""},
      {"THIS.Both: \"set\"\n    GIVE THIS.Both", {nullptr, nullptr, "set", "set", "set"}, "`B` has no field `Both`"},
      {"Both: \"set\"\n    GIVE TYPEOF(Both)", {"FUNCTION", "FUNCTION", "STRING", "STRING", "STRING"}, ""},
      // many names asked of each class
      {"GIVE Who() + \" \" + Tag() + \" \" + Kind() + \" \" + Shade + \" \" + STRING(Level) + \" \" + TYPEOF(Both) + "
       "\" \" + Deep() + \" \" + STRING(G) + \" \" + THIS.Who() + \" \" + THIS.Tag()",
       {"A A.tag A.kind A.shade 1 FUNCTION global deep 7 A A.tag", "B A.tag A.kind A.shade 2 FUNCTION global deep 7 B A.tag",
        "B C.tag A.kind A.shade 2 STRING global deep 7 B C.tag", "D C.tag D.kind A.shade 4 STRING global deep 7 D C.tag",
        "D C.tag D.kind A.shade 4 STRING E.deep 7 D C.tag"},
       ""},
  };
  const char order[] = "EDCBABCDEA";
  for (const MemberRow& r : rows) {
    const std::string source = std::string(
                                   "INTEGER G: 7\n"
                                   "STRING Both: \"global\"\n"
                                   "STRING CREATE Deep()[ GIVE \"global deep\" ]\n"
                                   "CREATE A[\n"
                                   "  INTEGER Level: 1\n"
                                   "  STRING Shade: \"A.shade\"\n"
                                   "  STRING CREATE Who()[ GIVE \"A\" ]\n"
                                   "  STRING CREATE Tag()[ GIVE \"A.tag\" ]\n"
                                   "  STRING CREATE Kind()[ GIVE \"A.kind\" ]\n"
                                   "  STRING CREATE Both()[ GIVE \"A.both\" ]\n"
                                   "  ANY CREATE Ask()[\n    ") +
                               r.body +
                               "\n  ]\n"
                               "]\n"
                               "CREATE B RIDE A[\n"
                               "  INTEGER Level: 2\n"
                               "  STRING CREATE Who()[ GIVE \"B\" ]\n"
                               "  STRING CREATE Shade()[ GIVE \"B.shade\" ]\n"
                               "]\n"
                               "CREATE C RIDE B[\n"
                               "  STRING Both: \"C.both\"\n"
                               "  STRING CREATE Tag()[ GIVE \"C.tag\" ]\n"
                               "]\n"
                               "CREATE D RIDE C[\n"
                               "  INTEGER Level: 4\n"
                               "  STRING CREATE Who()[ GIVE \"D\" ]\n"
                               "  STRING CREATE Kind()[ GIVE \"D.kind\" ]\n"
                               "]\n"
                               "CREATE E RIDE D[\n"
                               "  STRING CREATE Deep()[ GIVE \"E.deep\" ]\n"
                               "]\n"
                               "INDEX all: [NEW E, NEW D, NEW C, NEW B, NEW A, NEW B, NEW C, NEW D, NEW E, NEW A]\n"
                               "GRAB x IN all [ DISPLAY[x.Ask()] ]\n";
    std::string want;
    const char* message = "";
    for (const char* c = order; *c; ++c) {
      const char* answer = r.answers[*c - 'A'];
      if (!answer) {
        message = r.message;
        break;
      }
      want += (want.empty() ? "" : "\n") + std::string(answer);
    }
    ScriptRun run(source);
    EXPECT_EQ(run.out(), want) << r.body;
    EXPECT_EQ(run.message(), message) << r.body;
  }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// `Length()` is counted in line for lists only; a class's own Length and an
// OBJECT entry holding a function are still called.
TEST(Semantics, LengthOfEachKindOfReceiver) {
  const char* setup =
      "CREATE Bag[\n  INTEGER CREATE Length()[ GIVE 42 ]\n]\nINTEGER CREATE Seven()[ GIVE 7 ]\n"
      "CREATE Go()[\n  INDEX l: [1, 2, 3]\n  STRING s: \"héllo\"\n  OBJECT o: {a: 1, b: 2}\n"
      "  OBJECT m: {Length: Seven}\n  Bag b: NEW Bag\n  ANY n: NULL\n  DISPLAY[";
  struct Row {
    const char* expr;
    const char* shown;
  } rows[] = {
      {"l.Length()", "3"},           {"[l, l].Length()", "2"},  {"s.Length()", "5"}, {"o.Length()", "2"},
      {"m.Length()", "7"},           {"b.Length()", "42"},      {"VECTOR(3, 4, 0).Length()", "5.0"},
      {"n.Length()", "error: NULL has no member `Length`"},
  };
  for (const Row& r : rows) {
    ScriptRun run(std::string(setup) + r.expr + "]\n]\nGo()\n");
    EXPECT_EQ(run.error ? "error: " + run.message() : run.out(), r.shown) << r.expr;
  }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// `t[a op b]: v` stored in place, against the same store with the local of
// the index read through a global so that it takes the general way: the list
// after, the error and its line.
TEST(Semantics, StoreAtAComputedIndexMatchesTheGeneralWay) {
  const char* containers[] = {"INDEX t: [10, 20, 30]", "OBJECT t: {a: 1}", "STRING t: \"abc\""};
  const char* indexes[] = {"i + 1",     "i - 3",   "i * 2",         "i / 0",          "i % 0",
                           "i % 2",     "i + 9",   "i + 0.5",       "i - 1",          "i",
                           "i * 2 - 1", "i + i * 2", "(i + 1) * (i - 1)", "i / 0 + 1", "(i - 0.5) * 2"};
  for (const char* c : containers)
    for (const char* index : indexes)
      for (const char* i : {"1", "-1"}) {
        auto program = [&](const std::string& at) {
          return std::string("INTEGER I: ") + i + "\nVOID CREATE Go()[\n" + c + "\nINTEGER i: " + i +
                 "\nINTEGER v: 7\nt[" + at + "]: v\nDISPLAY[t]\n]\nGo()\n";
        };
        const std::string in_place = program(index), general = program(through_global(index));
        ScriptRun a(in_place), b(general);
        EXPECT_EQ(a.out(), b.out()) << in_place;
        EXPECT_EQ(a.message(), b.message()) << in_place;
        EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << in_place;
      }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// A sum with a sum for an operand (`y * w + x`) over locals, worked out in
// line as a value and as what a local is declared or set to, against the
// same sum over globals: the values shown, the error and its line. With a
// FLOAT among them, each operation takes the kinds of its own operands.
TEST(Semantics, SumsOfSumsMatchTheGeneralWay) {
  const char* sums[] = {"i * w + j", "i + j * w", "(i - j) * (w + 1)", "i / j + w", "i % j - w",
                        "i * w / 0", "(i + j) % 0", "i * 9223372036854775807 + w", "(i + 0.5) * w",
                        "i * w + s", "(s + i) + j", "i / j * f", "f * w + i % j", "(f - 1.0) * (i + j)",
                        "f / j + w", "i % j * f", "f % j * w", "(i - f) / (j - j)", "f * w - i * j",
                        "i + \":\" + j", "i * w + \"-\"", "(i + 1) * \":\"",
                        // Comparisons of sums read as values.
                        "i % j == w", "i * w != j", "i + j < w", "(i - j) * w >= i", "i % 0 == w",
                        "i + 0.5 > j", "w == i + j", "i / j <= w % j", "9007199254740993 + i == 9007199254740992 + i",
                        "s == i + j", "i + j != s"};
  const char* values[][3] = {{"3", "2", "7"}, {"-3", "2", "7"}, {"3", "-1", "7"}, {"3", "0", "7"}};
  const char* targets[] = {"INTEGER r: ", "FLOAT r: ", "ANY r: ", "STRING r: ", "r: "};
  for (const char* sum : sums)
    for (const auto& [i, j, w] : values)
      for (const char* target : targets) {
        auto program = [&](const std::string& e) {
          return std::string("INTEGER I: ") + i + "\nINTEGER J: " + j + "\nINTEGER W: " + w +
                 "\nSTRING S: \"s\"\nFLOAT F: 1.5\nVOID CREATE Go()[\nINTEGER i: " + i + "\nINTEGER j: " + j +
                 "\nINTEGER w: " + w + "\nSTRING s: \"s\"\nFLOAT f: 1.5\nANY r: 0\n" +
                 (std::string(target) == "r: " ? "r: " : std::string("IF (TRUE)[\n") + target) + e +
                 "\nDISPLAY[r, " + e + "]\n" + (std::string(target) == "r: " ? "" : "]\n") + "]\nGo()\n";
        };
        std::string general = sum;
        for (char& c : general)
          if (c == 'i' || c == 'j' || c == 'w' || c == 's' || c == 'f') c = char(c - 'a' + 'A');
        const std::string in_place = program(sum), through_globals = program(general);
        ScriptRun a(in_place), b(through_globals);
        EXPECT_EQ(a.out(), b.out()) << in_place;
        EXPECT_EQ(a.message(), b.message()) << in_place;
        EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << in_place;
      }
}

// The same chain with each text constant held in a global instead, which
// the general way works link by link.
std::string constants_to_globals(const std::string& e, std::string& globals) {
  std::string out;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i] != '"') {
      out += e[i];
      continue;
    }
    const size_t end = e.find('"', i + 1);
    const std::string name = "K" + std::to_string(globals.size());
    globals += "STRING " + name + ": " + e.substr(i, end + 1 - i) + "\n";
    out += name;
    i = end;
  }
  return out;
}

// A sum of a sum and a local or constant (`(x * y) + z`, `z % (x / y)`),
// worked out in line by its two operators, and a flat sum compared with one
// (`i % 4 == 3`), against the same of globals, which goes link by link: the
// value shown, the error and its line, the steps spent, for every pair of
// operators on either side, and operands that wrap, divide by zero or -1, or
// are not INTEGERs.
TEST(Semantics, SumsOfTwoOperatorsMatchTheGeneralWay) {
  const char* ops[] = {"+", "-", "*", "/", "%"};
  const char* comparisons[] = {"==", "!=", "<", "<=", ">", ">="};
  const char* values[][3] = {{"7", "3", "5"},           {"-7", "2", "-3"},        {"9", "0", "4"},
                             {"9", "4", "0"},           {"9", "-1", "-1"},        {"-9223372036854775807 - 1", "-1", "2"},
                             {"9223372036854775807", "2", "3"}, {"1.5", "2", "3"}, {"6", "4", "2.5"},
                             {"\"a\"", "2", "3"},      {"3", "NULL", "1"}};
  // `statement` makes the line run twice from the names of the operands.
  auto check = [&](auto statement) {
    for (const auto& [x, y, z] : values) {
      auto program = [&](bool globals) {
        return std::string("ANY X: ") + x + "\nANY Y: " + y + "\nANY Z: " + z +
               "\nVOID CREATE Go()[\nANY x: X\nANY y: Y\nANY z: Z\nGRAB n IN 2 [\n" +
               statement(globals ? "X" : "x", globals ? "Y" : "y", globals ? "Z" : "z") + "\n]\n]\nGo()\n";
      };
      ScriptRun in_line(program(false)), general(program(true));
      EXPECT_EQ(in_line.out(), general.out()) << program(false);
      EXPECT_EQ(in_line.message(), general.message()) << program(false);
      EXPECT_EQ(in_line.error ? in_line.error->line : 0, general.error ? general.error->line : 0) << program(false);
      EXPECT_EQ(in_line.interp.steps(), general.interp.steps()) << program(false);
    }
  };
  using Str = const std::string&;
  for (const char* inner : ops)
    for (const bool flat_left : {true, false}) {
      for (const char* outer : ops)
        check([&](Str X, Str Y, Str Z) {
          const std::string flat = "(" + X + " " + inner + " " + Y + ")";
          return "ANY r:\n" + (flat_left ? flat + " " + outer + " " + Z : Z + " " + outer + " " + flat) +
                 "\nDISPLAY[r]";
        });
      // A flat sum compared with a local or constant, as a condition.
      for (const char* cmp : comparisons)
        check([&](Str X, Str Y, Str Z) {
          const std::string flat = X + " " + inner + " " + Y;
          return "IF (" + (flat_left ? flat + " " + cmp + " " + Z : Z + " " + cmp + " " + flat) +
                 ")[ DISPLAY[1] ] ELSE [ DISPLAY[0] ]";
        });
    }
}

// A chain of `+` with a text among its constants (`a + ":" + b`), built in
// one string, against the same chain with its constants in globals: the
// values shown, the steps spent, the error and its line, for operands of
// every kind, pieces that fail or show what they do, links on lines of
// their own and texts long enough to be charged.
TEST(Semantics, JoinsMatchTheGeneralWay) {
  const char* joins[] = {"a + \":\" + b",      "\"<\" + a + \">\"",        "a + b + \"!\" + c",
                         "\"n\" + a + b + c",  "a +\n\":\" +\nb + c",      "a + \":\" + l[5]",
                         "a + \":\" + (b + c)", "(a + \"-\") * 2",          "Show(1) + \"-\" + Show(2) + Show(3)",
                         "a + \":\" + b % 2",  "a + \"\" + b + \"\" + c"};
  const char* values[][3] = {{"1", "2", "3"},
                             {"1.5", "\"x\"", "NULL"},
                             {"\"s\"", "[1, \"t\"]", "{k: 1}"},
                             {"TRUE", "VECTOR(1, 2, 3)", "\"t\""},
                             {"big", "big", "7"},
                             {"big + big", "3", "big"}};
  for (const char* join : joins)
    for (const auto& [a, b, c] : values) {
      auto program = [&](const std::string& e, const std::string& globals) {
        return "INTEGER CREATE Show(INTEGER n)[\nDISPLAY[n]\nGIVE n\n]\nVOID CREATE Go()[\n" +
               std::string("STRING big: \"abcdefghij\"\nGRAB n IN 3 [ big: big + big ]\nANY a: ") + a + "\nANY b: " + b +
               "\nANY c: " + c + "\nINDEX l: [1]\nANY r: " + e + "\nDISPLAY[r]\n]\n" + globals + "Go()\n";
      };
      std::string globals;
      const std::string general = constants_to_globals(join, globals);
      // Both declare the globals, so that both spend the same steps.
      const std::string in_one = program(join, globals), link_by_link = program(general, globals);
      ScriptRun x(in_one), y(link_by_link);
      EXPECT_EQ(x.out(), y.out()) << in_one;
      EXPECT_EQ(x.message(), y.message()) << in_one;
      EXPECT_EQ(x.error ? x.error->line : 0, y.error ? y.error->line : 0) << in_one;
      EXPECT_EQ(x.interp.steps(), y.interp.steps()) << in_one;
    }
  // Each link is charged for the whole text so far, a step per 64 bytes: 81
  // bytes after the first link here, 161 after the second.
  auto steps = [](const char* e) {
    ScriptRun run(std::string("VOID CREATE Go()[\nSTRING a: \"") + std::string(80, 'x') + "\"\nANY r: " + e +
                  "\n]\nGo()\n");
    EXPECT_FALSE(run.error) << e;
    return run.interp.steps();
  };
  EXPECT_EQ(steps("a + \":\" + a"), steps("1") + 1 + 2);
  // Each link of a long text is charged: the budget stops the loop at the
  // same step, with the same account of it.
  std::string globals;
  const std::string loop = "t +\n\":\" + k +\n\"|\" +\nt";
  auto program = [&](const std::string& e, const std::string& g) {
    return std::string("VOID CREATE Go()[\nSTRING t: \"x\"\nGRAB n IN 14 [ t: t + t ]\nINTEGER k: 0\nLOOP (TRUE)[\n") +
           "STRING r: " + e + "\nk: k + 1\n]\n]\n" + g + "Go()\n";
  };
  const std::string general = constants_to_globals(loop, globals);
  ScriptRun x(program(loop, globals)), y(program(general, globals));
  ASSERT_TRUE(x.error);
  EXPECT_NE(x.message().find("64 bytes of text"), std::string::npos) << x.message();
  EXPECT_EQ(x.message(), y.message());
  EXPECT_EQ(x.error->line, y.error->line);
}

// An item of a field or entry of a local (`l.F[k]`, `l.F.Length()`), read
// where it lies, against the same read through a global: the value shown,
// the error and its line, for every kind the field may hold.
TEST(Semantics, ItemsOfAFieldMatchTheGeneralWay) {
  const char* holders[] = {"{F: [1, 2, 3]}", "{F: {a: 1, b: 2}}", "{F: \"abc\"}", "{G: 1}",
                           "{F: NULL}",      "NEW Box",            "NEW Other",    "[1]"};
  const char* reads[] = {"l.F[0]", "l.F[2]", "l.F[3]", "l.F[-1]", "l.F[\"a\"]", "l.F[k]", "l.F[s]", "l.F.Length()"};
  for (const char* holder : holders)
    for (const char* read : reads) {
      auto program = [&](bool global) {
        std::string r = read;
        if (global) r[0] = 'L';
        return std::string("CREATE Box[\n INDEX F: [4, 5, 6]\n]\nCREATE Other[\n STRING F: \"xyz\"\n]\nANY L: ") +
               holder + "\nVOID CREATE Go()[\nANY l: " + holder + "\nINTEGER k: 1\nSTRING s: \"b\"\n" +
               "GRAB n IN 2 [ DISPLAY[" + r + "] ]\n]\nGo()\n";
      };
      ScriptRun a(program(false)), b(program(true));
      EXPECT_EQ(a.out(), b.out()) << program(false);
      EXPECT_EQ(a.message(), b.message()) << program(false);
      EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << program(false);
    }
}

// An item of a global or of a field of THIS named plainly (`G[k + 1]`), read
// where it lies, against the same item of the value a call gives: the value
// shown, the error and its line, for every kind the name may hold.
TEST(Semantics, ItemsOfANameMatchTheGeneralWay) {
  const char* holders[] = {"[10, 20, 30]", "{a: 1, b: 2}", "\"abc\"", "NULL", "5"};
  const char* indices[] = {"0", "2", "3", "-1", "k", "k + 1", "k * 2", "k - 2", "j / k", "j % 0", "s", "\"a\"", "k * k + 1"};
  for (const char* holder : holders)
    for (const char* index : indices)
      for (bool in_method : {false, true}) {
        auto program = [&](bool general) {
          const std::string item = std::string(general ? "Get()" : "G") + "[" + index + "]";
          const std::string read = std::string("INTEGER k: 1\nINTEGER j: 5\nSTRING s: \"b\"\nGRAB n IN 2 [ DISPLAY[") +
                                   item + "] ]\n";
          if (in_method)
            return std::string("CREATE Box[\n ANY G: ") + holder + "\n ANY CREATE Get()[ GIVE G ]\n" +
                   " VOID CREATE Read()[\n" + read + " ]\n]\nBox b: NEW Box\nb.Read()\n";
          return std::string("ANY G: ") + holder + "\nANY CREATE Get()[ GIVE G ]\nVOID CREATE Go()[\n" + read +
                 "]\nGo()\n";
        };
        ScriptRun a(program(false)), b(program(true));
        EXPECT_EQ(a.out(), b.out()) << program(false);
        EXPECT_EQ(a.message(), b.message()) << program(false);
        EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << program(false);
      }
}

// `a OP b OP c ...` with one operator and a computed operand, folded in one
// loop, against the same links made by calls of a function that applies the
// operator once (the operands evaluated in the same order): what is shown,
// and the error.
TEST(Semantics, ChainsOfOneOperatorMatchTheLinksOneByOne) {
  struct Row {
    const char* op;
    const char* operands[4];
  } rows[] = {
      {"+", {"1", "F(2)", "F(3)", "F(4)"}},
      {"+", {"F(1)", "2.5", "F(3)", "n"}},
      {"+", {"\"a\"", "F(1)", "F(2)", "n"}},
      {"+", {"F(1)", "F(\"b\")", "F(2)", "F(3)"}},
      {"+", {"9223372036854775807", "F(1)", "F(1)", "n"}},
      {"-", {"F(10)", "1", "F(2.5)", "n"}},
      {"*", {"F(2)", "F(3)", "F(0.5)", "n"}},
      {"*", {"F(\"ab\")", "F(2)", "F(2)", "1"}},
      {"+", {"F([1])", "F(1)", "F(2)", "3"}},
      {"+", {"F(1)", "Missing", "F(2)", "3"}},
      {"-", {"F(NULL)", "F(1)", "F(2)", "3"}},
      {"+", {"VECTOR(1, 2, 3)", "F(VECTOR(1, 1, 1))", "F(VECTOR(0, 0, 1))", "VECTOR(0, 0, 0)"}},
  };
  for (const Row& r : rows) {
    std::string folded = r.operands[0], links = r.operands[0];
    for (int k = 1; k < 4; ++k) {
      folded += std::string(" ") + r.op + " " + r.operands[k];
      links = "Op(" + links + ", " + r.operands[k] + ")";
    }
    auto program = [&](const std::string& e) {
      return std::string("ANY CREATE F(x)[\n  DISPLAY[\"F\", x]\n  GIVE x\n]\nANY CREATE Op(a, b)[ GIVE a ") + r.op +
             " b ]\nANY CREATE Go(n)[\n  GIVE " + e + "\n]\nDISPLAY[Go(5)]\n";
    };
    ScriptRun a(program(folded)), b(program(links));
    EXPECT_EQ(a.out(), b.out()) << folded;
    EXPECT_EQ(a.message(), b.message()) << folded;
  }
}

// Conditions on fields of an instance in a local, read where they lie,
// against the same value taken into a variable first, over receivers of
// several kinds in turn (the record's cache filled for one class, then
// another): what the IF chooses and the error it ends with.
TEST(Semantics, ConditionsOnFieldsInPlaceMatchTheirValues) {
  const char* conditions[] = {
      "u.Alive", "NOT u.Alive", "u.Hp > 2", "u.Hp == 2.0", "u.Hp != h", "u.Reach < 12.0", "u.Reach < 12",
      "u.Reach >= h", "u.Name", "u.Name == \"x\"", "u.Name != \"x\"", "u.Name == \"xy\"",
      "u.Name < \"y\"", "u.Name >= \"x\"", "u.Any", "u.Any == NULL", "u.Any < 1", "u.Missing",
      "u.Hp > NULL", "u.Alive AND u.Hp > 2 AND u.Reach < 12.0", "u.Alive OR u.Hp == 0 OR u.Name",
  };
  const char* receivers = "[NEW Unit(1), NEW Unit(4), NEW Other(2), NEW Unit(5), {Alive: TRUE, Hp: 3, "
                          "Reach: 1.5, Name: \"x\", Any: NULL}, NEW Unit(0), NULL]";
  for (const char* c : conditions) {
    auto program = [&](const std::string& test) {
      return std::string("CREATE Unit[\n  BOOL Alive\n  INTEGER Hp\n  FLOAT Reach\n  STRING Name\n  ANY Any\n"
                         "  CREATE New(INTEGER i)[\n    Alive: i % 2 == 1\n    Hp: i\n    Reach: i * 3.5\n"
                         "    IF (i > 2)[ Name: \"x\" ]\n    IF (i > 3)[ Any: [i] ]\n  ]\n]\n") +
             "CREATE Other RIDE Unit[\n  INTEGER Extra\n]\nVOID CREATE Go()[\n  INTEGER h: 3\n  GRAB u IN " +
             receivers + " [\n    " + test + "[ DISPLAY[\"yes\"] ] ELSE [ DISPLAY[\"no\"] ]\n  ]\n]\nGo()\n";
    };
    const std::string in_place = program(std::string("IF (") + c + ")");
    const std::string taken = program(std::string("ANY v: ") + c + "\n    IF (v)");
    ScriptRun a(in_place), b(taken);
    EXPECT_EQ(a.out(), b.out()) << in_place;
    EXPECT_EQ(a.message(), b.message()) << in_place;
  }
}

// Classes for places of a class type: A, B riding A, and C, each showing its name.
constexpr const char* kClassesAbc =
    "CREATE A[\n  STRING Name: \"A\"\n]\nCREATE B RIDE A[\n  STRING Name: \"B\"\n]\n"
    "CREATE C[\n  STRING Name: \"C\"\n]\n";

// Values given in turn to a place of type A, and what is shown of them or the error.
struct ClassRow {
  const char* items;
  const char* out;
  const char* error;
};

// A local of a class type declared or set from values of several kinds in
// turn: an instance of the class, of one riding it, of another class, NULL.
// The class it last took is remembered; what it takes stays what the type takes.
TEST(Semantics, ClassTypedLocalsTakeWhatTheirTypeTakes) {
  const ClassRow rows[] = {
      {"[NEW A, NEW A, NEW B]", " A A B", ""},
      {"[NEW B, NEW A, NULL]", " B A NULL", ""},
      {"[NEW A, NEW C]", "", "a is A but got C"},
      {"[NEW A, NEW A, 3]", "", "a is A but got INTEGER"},
  };
  const char* shapes[] = {"A a: l[k]", "A a: l[k + 0]", "A a: l[k * 1 + 0]", "A a: x", "a: x", "a: l[k]"};
  for (const ClassRow& r : rows)
    for (const char* shape : shapes) {
      const bool declares = shape[0] == 'A';
      const std::string source =
          std::string(kClassesAbc) + "VOID CREATE Go(INDEX l)[\n  STRING shown: \"\"\n" +
          (declares ? "" : "  A a: NULL\n") + "  GRAB k IN l.Length() [\n    ANY x: l[k]\n    " + shape +
          "\n    IF (a == NULL)[ shown: shown + \" NULL\" ] ELSE [ shown: shown + \" \" + a.Name ]\n  ]\n"
          "  DISPLAY[shown]\n]\nGo(" + r.items + ")\n";
      ScriptRun run(source);
      EXPECT_EQ(run.message(), r.error) << source;
      if (*r.error == 0) {
        EXPECT_EQ(run.out(), r.out) << source;
      }
    }
}

// A parameter of a class type takes what its type takes, in every way a
// function is called: after it took an instance of one class, one of a
// class riding it, NULL, and one of another class or kind (refused at the
// function's line, after the same steps) alike.
TEST(Semantics, ClassTypedParametersTakeWhatTheirTypeTakes) {
  const ClassRow rows[] = {
      {"[NEW A, NEW A, NEW B]", " A A B", ""},
      {"[NEW B, NEW A, NULL, NEW B]", " B A NULL B", ""},
      {"[NEW A, NEW C]", "", "a is A but got C"},
      {"[NEW B, NEW A, 3]", "", "a is A but got INTEGER"},
      {"[NEW C]", "", "a is A but got C"},
  };
  const char* calls[] = {"Show(l[k])", "Show(x)", "Show5(1, 2, 3, 4, x)", "s(x)", "o.Take(x)", "Show(Pass(x))"};
  uint64_t steps = 0;
  for (const ClassRow& r : rows)
    for (const char* call : calls) {
      const std::string source =
          std::string(kClassesAbc) +
          "STRING CREATE Show(A a)[\n  IF (a == NULL)[ GIVE \" NULL\" ]\n  GIVE \" \" + a.Name\n]\n"
          "STRING CREATE Show5(INTEGER p, INTEGER q, INTEGER r, INTEGER t, A a)[ GIVE Show(a) ]\n"
          "ANY CREATE Pass(ANY v)[ GIVE v ]\n"
          "CREATE O[\n  STRING CREATE Take(A a)[ GIVE Show(a) ]\n]\n"
          "VOID CREATE Go(INDEX l)[\n  ANY s: Show\n  O o: NEW O\n  STRING shown: \"\"\n"
          "  GRAB k IN l.Length() [\n    ANY x: l[k]\n    shown: shown + " +
          call + "\n  ]\n  DISPLAY[shown]\n]\nGo(" + r.items + ")\n";
      ScriptRun run(source);
      EXPECT_EQ(run.message(), r.error) << source;
      if (*r.error == 0) {
        EXPECT_EQ(run.out(), r.out) << source;
      } else {
        ASSERT_TRUE(run.error) << source;
        // The line of the function whose parameter refuses it.
        const uint32_t line = call[0] == 'o' ? 17 : std::string_view(call).starts_with("Show5") ? 14 : 10;
        EXPECT_EQ(run.error->line, line) << source;
      }
      // Every shape calls Show once per item, so all spend the same steps but for the call's own.
      if (call == calls[0]) steps = run.interp.steps();
      if (call == calls[1]) EXPECT_EQ(run.interp.steps(), steps) << source;
    }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// An INTEGER with a FLOAT, either way round, under every operator and in each
// shape of code that works operators out in line: the value is that of the
// two as 64-bit floats, as shown in the row.
TEST(Semantics, AnIntegerWithAFloatIsWorkedOutOnFloats) {
  struct Row {
    const char* op;
    const char* int_first;  // 7 OP 2.0
    const char* float_first;  // 2.0 OP 7
  } rows[] = {
      {"+", "9.0", "9.0"},        {"-", "5.0", "-5.0"},       {"*", "14.0", "14.0"},
      {"/", "3.5", "0.2857142857142857"}, {"%", "1.0", "2.0"}, {"<", "FALSE", "TRUE"},
      {">", "TRUE", "FALSE"},     {"<=", "FALSE", "TRUE"},    {">=", "TRUE", "FALSE"},
      {"==", "FALSE", "FALSE"},   {"!=", "TRUE", "TRUE"},
  };
  // `a` and `b` stand for the operands; each shape displays the result.
  const char* shapes[] = {
      "DISPLAY[a OP b]",
      "ANY r: a OP b\nDISPLAY[r]",
      "ANY r: 0\nr: a OP b\nDISPLAY[r]",
      "T r: a OP b\nDISPLAY[r]",
      "IF (a OP b)[ DISPLAY[TRUE] ] ELSE [ DISPLAY[FALSE] ]",
      "INDEX l: [a]\nINTEGER k: 0\nl[k]: l[k] OP b\nDISPLAY[l[k]]",
      "DISPLAY[A() OP B()]",
      "DISPLAY[a OP b OP z]",
  };
  for (const Row& r : rows) {
    const std::string op = r.op;
    const bool compare = op.find_first_of("<>=!") != std::string::npos;
    for (const char* shape : shapes)
      for (bool int_first : {true, false}) {
        std::string s = shape;
        if (s.starts_with("IF") && !compare) continue;
        if (s.starts_with("INDEX") && (op == "/" || op == "%" || compare)) continue;
        if (s.find("OP z") != std::string::npos && compare) continue;
        auto put = [&](const std::string& from, const std::string& to) {
          for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        };
        put("OP", op);
        put("T r", compare ? "BOOL r" : "FLOAT r");
        const std::string a = int_first ? "i" : "f", b = int_first ? "f" : "i";
        put("A()", int_first ? "I()" : "F()");
        put("B()", int_first ? "F()" : "I()");
        put("[a]", "[" + a + "]");
        put("a " + op, a + " " + op);
        put(op + " b", op + " " + b);
        const std::string program = "ANY CREATE I()[ GIVE 7 ]\nANY CREATE F()[ GIVE 2.0 ]\nVOID CREATE Go()[\n"
                                    "INTEGER i: 7\nFLOAT f: 2.0\nINTEGER z: 0\n" + s + "\n]\nGo()\n";
        std::string expected = int_first ? r.int_first : r.float_first;
        if (s.find(op + " z") != std::string::npos)  // then with an INTEGER 0
          expected = op == "*" ? "0.0" : op == "/" ? "inf" : op == "%" ? "NaN" : expected;
        ScriptRun run(program);
        EXPECT_EQ(run.error ? "error: " + run.message() : run.out(), expected) << program;
      }
  }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// A function of a few parameters of each kind, called by its name, through a
// value holding it and as a method: each way shows the same, fails with the
// same message at the same line after the same steps, and lets go of every
// value its frame held, whether the arguments were taken, converted or
// refused and however the body ended.
TEST(Semantics, EveryWayOfCallingAFunctionEndsTheSameAndLetsGoOfItsFrame) {
  struct Row {
    const char* name;
    const char* fn;    // the function F, its first line at line 2
    const char* args;  // F's arguments
    const char* out;
    const char* error;
    uint32_t line;  // of the error
  } rows[] = {
      {"plain kinds", "INTEGER CREATE F(INTEGER a, INTEGER b, INTEGER c)[\n  INTEGER s: a + b\n  GIVE s * c\n]",
       "1, 2, 3", "9", "", 0},
      {"every kind",
       "STRING CREATE F(INTEGER a, STRING t, INDEX l, OBJECT o, BOOL b)[\n  STRING s: t + \"!\"\n"
       "  FLOAT x: a * 0.5\n  GIVE s + STRING(l.Length() + o.k + x) + STRING(b)\n]",
       "1, \"x\" + \"y\", [1, 2], {k: 3}, TRUE", "xy!5.5TRUE", "", 0},
      {"a text for an INTEGER", "INTEGER CREATE F(INTEGER a, INTEGER b, INTEGER c)[\n  GIVE a\n]",
       "1, \"x\" + \"y\", 3", "", "b is INTEGER but got STRING", 2},
      {"an INTEGER for a FLOAT", "FLOAT CREATE F(FLOAT a, INDEX l, VECTOR v)[\n  GIVE a + l[0] + v.x\n]",
       "2, [0.5, \"z\"], VECTOR(1.0, 2.0, 3.0)", "3.5", "", 0},
      {"a failure with heap values held",
       "INTEGER CREATE F(INTEGER a, STRING t, INDEX l)[\n  STRING s: t + t\n  INDEX m: [s, l]\n  GIVE l[a]\n]",
       "5, \"ab\", [[1], \"c\"]", "", "index 5 is out of range (length 2)", 5},
      {"a plain local given a text",
       "INTEGER CREATE F(INTEGER a, STRING t, INTEGER b)[\n  INTEGER s: a\n  s: t + t\n  GIVE s\n]", "1, \"q\", 2",
       "", "s is INTEGER but got STRING", 4},
      {"locals of a branch not taken",
       "INTEGER CREATE F(INTEGER a, INTEGER b, STRING t)[\n  IF (a > b)[\n    STRING u: t + t\n    INTEGER k: 1\n"
       "    GIVE k\n  ]\n  GIVE b\n]",
       "1, 2, \"w\"", "2", "", 0},
      {"loop values", "INTEGER CREATE F(INDEX l, INTEGER n, STRING t)[\n  INTEGER s: 0\n"
                      "  GRAB v IN l [ s: s + v.Length() + n ]\n  GIVE s + t.Length()\n]",
       "[\"a\" + \"b\", \"cde\"], 1, \"xy\"", "9", "", 0},
      {"recursion to the depth limit",
       "INTEGER CREATE F(INTEGER n, STRING t, INTEGER d)[\n  STRING s: t + \"-\"\n  GIVE F(n + 1, s, d)\n]",
       "0, \"r\", 0", "", "too much recursion", 4},
      {"a VOID body ending without GIVE",
       "VOID CREATE F(INTEGER a, STRING t, INDEX l)[\n  STRING s: t + t\n  l.Add(s)\n]", "1, \"v\", []", "NULL", "",
       0},
      // Frames of more slots than the machine stack holds for a call.
      {"a large frame, an INTEGER for a FLOAT",
       "FLOAT CREATE F(INTEGER n, FLOAT x, STRING t, INDEX l)[\n  INTEGER a: n + 1\n  INTEGER b: a + 1\n"
       "  FLOAT c: x * 2\n  STRING s: t + t\n  INDEX m: [s, l]\n  INTEGER d: l.Length()\n  FLOAT e: c + d\n"
       "  GIVE e + a + b\n]",
       "2, 3, \"a\" + \"b\", [1, 2]", "15.0", "", 0},
      {"a large frame refusing an argument",
       "FLOAT CREATE F(INTEGER n, FLOAT x, STRING t, INDEX l)[\n  INTEGER a: n + 1\n  INTEGER b: a + 1\n"
       "  FLOAT c: x * 2\n  STRING s: t + t\n  INDEX m: [s, l]\n  INTEGER d: l.Length()\n  FLOAT e: c + d\n"
       "  GIVE e + a + b\n]",
       "2, 3, 4, [1]", "", "t is STRING but got INTEGER (use STRING(x) to convert)", 2},
      {"a large frame failing with heap values held",
       "INTEGER CREATE F(INTEGER a, STRING t, INDEX l)[\n  STRING s: t + t\n  INDEX m: [s, l]\n  INTEGER b: a\n"
       "  INTEGER c: b\n  INTEGER d: c\n  INTEGER e: d\n  INTEGER g: e\n  GIVE l[g]\n]",
       "5, \"ab\", [[1], \"c\"]", "", "index 5 is out of range (length 2)", 10},
      {"recursion of a large frame to the depth limit",
       "INTEGER CREATE F(INTEGER n, STRING t, INTEGER d)[\n  STRING s: t + \"-\"\n  INTEGER a: n\n  INTEGER b: a\n"
       "  INTEGER c: b\n  INTEGER e: c\n  INTEGER g: e\n  INTEGER h: g\n  GIVE F(n + 1, s, d)\n]",
       "0, \"r\", 0", "", "too much recursion", 10},
  };
  // The ways of one group run the same statements, so they spend the same steps.
  const struct Way {
    const char* name;
    int group;
    const char* before;  // line 1
    const char* after;   // the lines after F
    const char* call;
  } ways[] = {
      {"by name", 0, "# by name", "# end", "ANY g: F\nDISPLAY[F(%)]\n"},
      {"through a value", 0, "# through a value", "# end", "ANY g: F\nDISPLAY[g(%)]\n"},
      {"through a list item", 0, "# through a list item", "# end", "INDEX g: [F]\nDISPLAY[g[0](%)]\n"},
      {"as a method", 0, "CREATE H[", "]", "H g: NEW H\nDISPLAY[g.F(%)]\n"},
      // A method calling the global F, or its own F, by name.
      {"by name from a method", 1, "# by name from a method", "CREATE K[\n  ANY CREATE Go()[ GIVE F(%) ]\n]",
       "K g: NEW K\nDISPLAY[g.Go()]\n"},
      {"its own method by name", 1, "CREATE K[", "  ANY CREATE Go()[ GIVE F(%) ]\n]", "K g: NEW K\nDISPLAY[g.Go()]\n"},
      {"its own method through THIS", 1, "CREATE K[", "  ANY CREATE Go()[ GIVE THIS.F(%) ]\n]",
       "K g: NEW K\nDISPLAY[g.Go()]\n"},
  };
  for (const Row& r : rows) {
    uint64_t steps[2] = {0, 0};
    for (const Way& w : ways) {
      std::string source = std::string(w.before) + "\n" + r.fn + "\n" + w.after + "\n" + w.call;
      source.replace(source.find('%'), 1, r.args);
      const size_t before = x_live_objects();
      {
        ScriptRun run(source);
        EXPECT_EQ(run.message(), r.error) << r.name << ", " << w.name;
        if (*r.error == 0) {
          EXPECT_EQ(run.out(), r.out) << r.name << ", " << w.name;
        } else if (run.error) {
          EXPECT_EQ(run.error->line, r.line) << r.name << ", " << w.name;
        }
        if (steps[w.group] == 0) steps[w.group] = run.interp.steps();
        EXPECT_EQ(run.interp.steps(), steps[w.group]) << r.name << ", " << w.name;
      }
      EXPECT_EQ(x_live_objects(), before) << r.name << ", " << w.name;
    }
  }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// One call site calling different functions in turn, through a value, by
// name in a method (each class its own) and as a method: each callee takes
// the same constant arguments as its own parameters take them (as they are,
// converted, refused), whichever callee the site called before, and a wrong
// count or a large frame is met as at a site that never called another.
TEST(Semantics, ACallSiteTakesItsArgumentsAsEachCalleeTakesThem) {
  // `%` is the function's name: a letter, or G as a method.
  const struct Fn {
    char name;
    const char* text;
  } fns[] = {
      {'A', "INTEGER CREATE %(INTEGER a, INTEGER b)[ GIVE a * 10 + b ]"},
      {'B', "FLOAT CREATE %(FLOAT a, FLOAT b)[ GIVE a / 4 + b ]"},
      {'C', "ANY CREATE %(STRING a, INTEGER b)[ GIVE a ]"},
      {'D', "INTEGER CREATE %(INTEGER a)[ GIVE a ]"},
      {'E', "INTEGER CREATE %(INTEGER a, INTEGER b)[\n  INTEGER c: a + 1\n  INTEGER d: c + 1\n  INTEGER e: d + 1\n"
            "  INTEGER g: e + 1\n  INTEGER h: g + 1\n  INTEGER k: h + 1\n  INTEGER m: k + 1\n  GIVE m + b\n]"},
      {'V', "ANY CREATE %(ANY a, ANY b)[ GIVE a + b ]"},
  };
  const struct Row {
    const char* callees;
    const char* out;
    const char* error;
  } rows[] = {
      {"A, B, A, V, B", " 12 2.25 12 3 2.25", ""},
      {"B, A, B", " 2.25 12 2.25", ""},
      {"A, E, A, E", " 12 10 12 10", ""},
      {"A, A, C", "", "a is STRING but got INTEGER (use STRING(x) to convert)"},
      {"V, A, D", "", "`%` expects 1 argument(s), got 2"},
  };
  auto named = [](std::string text, std::string_view name) {
    text.replace(text.find('%'), 1, name);
    return text;
  };
  std::string defs, classes;
  for (const Fn& fn : fns) {
    const std::string name(1, fn.name);
    defs += named(fn.text, name) + "\n";
    classes += "CREATE K" + name + " RIDE P[\n" + named(fn.text, "G") + "\n]\n";
  }
  const std::string shown = "  STRING shown: \"\"\n  GRAB o IN l [ shown: shown + \" \" + STRING(%) ]\n  DISPLAY[shown]\n";
  const std::string methods =
      defs + "CREATE P[\n  ANY CREATE Go()[ GIVE G(1, 2) ]\n]\n" + classes + "VOID CREATE Go(INDEX l)[\n";
  for (const Row& r : rows) {
    std::string instances;
    for (std::string_view c = r.callees; !c.empty(); c.remove_prefix(std::min(c.size(), size_t(3))))
      instances += (instances.empty() ? "NEW K" : ", NEW K") + std::string(c.substr(0, 1));
    const struct Way {
      std::string source;
      const char* name;  // of the callee in a count's message
    } ways[] = {
        {defs + "VOID CREATE Go(INDEX l)[\n" + named(shown, "o(1, 2)") + "]\nGo([" + r.callees + "])\n", "D"},
        {methods + named(shown, "o.Go()") + "]\nGo([" + instances + "])\n", "G"},
        {methods + named(shown, "o.G(1, 2)") + "]\nGo([" + instances + "])\n", "G"},
    };
    for (const Way& w : ways) {
      ScriptRun run(w.source);
      std::string error = r.error;
      if (error.find('%') != std::string::npos) error = named(error, w.name);
      EXPECT_EQ(run.message(), error) << w.source;
      if (error.empty()) {
        EXPECT_EQ(run.out(), r.out) << w.source;
      }
      // The same calls with arguments that are no constants (`z + 1`, z a
      // global), with the step budget ending at every step: the same lines,
      // steps, message and line of the error.
      std::string general = w.source;
      for (size_t at = general.find("(1, 2)"); at != std::string::npos; at = general.find("(1, 2)", at))
        general.replace(at, 6, "(z + 1, z + 2)");
      general = "INTEGER z: 0\n" + general;
      const std::string constant = "INTEGER z: 0\n" + w.source;
      expect_same_at_every_budget(constant, general);
    }
  }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// One store `o.F: v` into instances of classes whose F has different types,
// each class twice in a row (the second store finds the class it met last):
// each takes v as its own type takes it (as it is, as a FLOAT, refused),
// whichever class the store met before, with v read in place, an operator
// worked out in line or any other value.
TEST(Semantics, AFieldStoreTakesTheValueAsEachFieldsTypeTakesIt) {
  const char* classes =
      "CREATE CI[\n  INTEGER F\n]\nCREATE CF[\n  FLOAT F\n]\nCREATE CA[\n  ANY F\n]\nCREATE CS[\n  STRING F\n]\n"
      "ANY CREATE Id(ANY v)[ GIVE v ]\n";
  const struct Row {
    const char* instances;
    const char* out;
    const char* error;
  } rows[] = {
      {"NEW CI, NEW CI, NEW CF, NEW CF, NEW CA, NEW CA, NEW CI, NEW CI", " 3 3 3.0 3.0 3 3 3 3", ""},
      {"NEW CA, NEW CA, NEW CF, NEW CF, NEW CI", " 3 3 3.0 3.0 3", ""},
      {"NEW CI, NEW CI, NEW CS, NEW CS", "", "F is STRING but got INTEGER (use STRING(x) to convert)"},
      {"NEW CA, NEW CA, NEW CS", "", "F is STRING but got INTEGER (use STRING(x) to convert)"},
  };
  const char* values[] = {"x", "x + 0", "Id(x)"};
  for (const Row& r : rows)
    for (const char* value : values) {
      const std::string source = std::string(classes) +
                                 "VOID CREATE Go(INDEX l)[\n  INTEGER x: 3\n  STRING shown: \"\"\n"
                                 "  GRAB o IN l [\n    o.F: " + value +
                                 "\n    shown: shown + \" \" + STRING(o.F)\n  ]\n  DISPLAY[shown]\n]\nGo([" +
                                 r.instances + "])\n";
      ScriptRun run(source);
      EXPECT_EQ(run.message(), r.error) << source;
      if (*r.error == 0) {
        EXPECT_EQ(run.out(), r.out) << source;
      } else if (run.error) {
        EXPECT_EQ(run.error->line, 18u) << source;  // the store
      }
    }
}

}  // namespace
}  // namespace zub::x::test

namespace zub::x::test {
namespace {

// One store `o.F: v` into fields of class types, holders of each kind twice
// in a row: an instance of the class its field took before is taken again,
// NULL and an instance of a class riding it are taken, and another class is
// refused, whichever field the store met before.
TEST(Semantics, AFieldOfAClassTypeTakesWhatItsTypeTakes) {
  const char* classes =
      "CREATE A[\n  STRING Name: \"a\"\n]\nCREATE B RIDE A[\n  STRING Name: \"b\"\n]\nCREATE C[\n  STRING Name: \"c\"\n]\n"
      "CREATE HA[\n  A F\n]\nCREATE HB[\n  B F\n]\n";
  const struct Row {
    const char* holders;
    const char* values;
    const char* out;
    const char* error;
  } rows[] = {
      {"NEW HA, NEW HA, NEW HA, NEW HA", "NEW A, NEW A, NEW B, NULL", " a a b NULL", ""},
      {"NEW HA, NEW HA, NEW HB, NEW HB", "NEW B, NEW B, NEW B, NEW B", " b b b b", ""},
      {"NEW HA, NEW HA, NEW HB, NEW HB", "NEW A, NEW A, NEW B, NEW A", "", "F is B but got A"},
      {"NEW HB, NEW HB, NEW HA, NEW HA", "NEW B, NEW B, NEW A, NEW C", "", "F is A but got C"},
  };
  for (const Row& r : rows) {
    const std::string source =
        std::string(classes) +
        "VOID CREATE Go(INDEX l, INDEX v)[\n  STRING shown: \"\"\n  GRAB k IN l.Length() [\n    ANY o: l[k]\n"
        "    ANY x: v[k]\n    o.F: x\n    IF (o.F == NULL)[ shown: shown + \" NULL\" ] ELSE [ shown: shown + \" \" + o.F.Name ]\n"
        "  ]\n  DISPLAY[shown]\n]\nGo([" + r.holders + "], [" + r.values + "])\n";
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    if (*r.error == 0) {
      EXPECT_EQ(run.out(), r.out) << source;
    }
  }
}

// A key read from a member of a local where it lies (`t[r.k]`, `t.Has(r.k)`,
// `t[r.k]: v`, t a local): records of different shapes at one site, instances, absent
// members and keys, keys of the wrong kind, a record replaced by what its
// own key finds, and each error as the general way makes it.
TEST(Semantics, AKeyReadFromAMemberWhereItLies) {
  const struct Row {
    const char* body;  // of a function, so that t and r are locals
    const char* out;
    const char* error;
  } rows[] = {
      {"OBJECT stock: {wood: 3, ore: 1}\n"
       "INDEX recs: [{product: \"wood\", n: 1}, {n: 2, product: \"ore\"}, {product: \"gem\", n: 0}, "
       "{n: 5, product: \"wood\"}, {tag: \"wood\", product: \"ore\"}, {tag: \"ore\", product: \"gem\"}]\n"
       "GRAB r IN recs [ DISPLAY[stock[r.product], stock.Has(r.product)] ]\n",
       "3 TRUE\n1 TRUE\nNULL FALSE\n3 TRUE\n1 TRUE\nNULL FALSE", ""},
      {"INDEX l: [10, 20, 30]\nINDEX recs: [{i: 0}, {i: 2}, {x: 1, i: 1}, {i: 3}]\nGRAB r IN recs [ DISPLAY[l[r.i]] ]\n",
       "10\n30\n20", "index 3 is out of range (length 3)"},
      {"P p: NEW P\nOBJECT stock: {wood: 3, ore: 7}\nINDEX l: [4, 5]\n"
       "DISPLAY[stock[p.Name], stock.Has(p.Name), l[p.At]]\np.Name: \"tin\"\nDISPLAY[stock[p.Name], stock.Has(p.Name)]\n",
       "7 TRUE 5\nNULL FALSE", ""},
      {"OBJECT stock: {wood: 3}\nOBJECT r: {kind: \"wood\"}\nDISPLAY[stock[r.product]]\nDISPLAY[stock.Has(r.product)]\n",
       "NULL\nFALSE", ""},
      {"OBJECT stock: {wood: 3}\nOBJECT r: {product: 4}\nDISPLAY[stock.Has(r.product)]\nDISPLAY[stock[r.product]]\n",
       "FALSE\nNULL", ""},
      {"OBJECT book: {a: {next: \"b\", v: 1}, b: {next: \"c\", v: 2}, c: {next: \"a\", v: 3}}\nOBJECT r: book.a\n"
       "INTEGER s: 0\nGRAB i IN 7 [\n  r: book[r.next]\n  s: s * 10 + r.v\n]\nDISPLAY[s]\n",
       "2312312", ""},
      {"INTEGER r: 5\nOBJECT stock: {wood: 3}\nDISPLAY[stock[r.product]]\n", "", "INTEGER has no member `product`"},
      {"INDEX l: [1, 2]\nOBJECT r: {k: \"wood\"}\nDISPLAY[l[r.k]]\n", "", "index must be an INTEGER, got STRING"},
      {"OBJECT stock: {wood: 3}\nOBJECT r: {k: \"wood\"}\nSTRING t: \"abc\"\nOBJECT q: {i: 1}\nDISPLAY[t[q.i]]\n"
       "DISPLAY[stock[r.k] + 1]\nDISPLAY[t[r.k]]\n",
       "b\n4", "index must be an INTEGER, got STRING"},
      // Stores into t[r.k].
      {"OBJECT stock: {wood: 3}\n"
       "INDEX recs: [{product: \"wood\", i: 1}, {i: 0, product: \"ore\"}, {product: \"gem\", i: 2}, "
       "{i: 1, product: \"ore\"}, {tag: \"tin\", i: 0, product: \"ore\"}, "
       "{tag: \"gem\", i: 2, product: \"wood\"}]\nINDEX l: [0, 0, 0]\nGRAB r IN recs [\n"
       "  IF (stock.Has(r.product))[ stock[r.product]: stock[r.product] + 1 ] ELSE [ stock[r.product]: 1 ]\n"
       "  l[r.i]: l[r.i] + 10\n]\nDISPLAY[stock, l]\nP p: NEW P\nstock[p.Name]: \"x\"\n"
       "OBJECT r: {k: \"k\", v: 1}\nr[r.k]: 5\nr[r.v]: 6\nDISPLAY[stock, r]\n",
       "{\"wood\": 5, \"ore\": 3, \"gem\": 1} [20, 20, 20]\n{\"wood\": 5, \"ore\": \"x\", \"gem\": 1} "
       "{\"k\": 5, \"v\": 1, \"1\": 6}",
       ""},
      {"INDEX l: [0, 0]\nOBJECT r: {i: 2}\nl[r.i]: 1\n", "", "index 2 is out of range (length 2)"},
      {"OBJECT stock: {a: 1}\nOBJECT r: {i: 2}\nstock[r.zz]: 1\nDISPLAY[stock]\n", "{\"a\": 1, \"NULL\": 1}", ""},
  };
  for (const Row& r : rows) {
    const std::string source = std::string("CREATE P[\n  STRING Name: \"ore\"\n  INTEGER At: 1\n]\nCREATE Main()[\n") +
                               r.body + "]\nMain()\n";
    ScriptRun run(source);
    EXPECT_EQ(run.out(), r.out) << source;
    EXPECT_EQ(run.message(), r.error) << source;
  }
  // The same reads with keys that are worked out (`r.product + ""`), with the
  // step budget ending at every step: the same output, steps and stop.
  const std::string read_in_place =
      "CREATE Main()[\n  OBJECT stock: {wood: 3, ore: 1}\n  INDEX l: [7, 8]\n"
      "  INDEX recs: [{product: \"wood\", i: 1}, {i: 0, product: \"ore\"}, {product: \"gem\", i: 1}]\n"
      "  GRAB r IN recs [\n    IF (stock.Has(r.product))[ DISPLAY[stock[r.product] + l[r.i]] ]\n"
      "    stock[r.product]: l[r.i]\n  ]\n  DISPLAY[stock]\n]\nMain()\n";
  std::string worked_out = read_in_place;
  for (auto [from, to] : {std::pair{"(r.product)", "(r.product + \"\")"}, std::pair{"[r.product]", "[r.product + \"\"]"},
                          std::pair{"[r.i]", "[r.i + 0]"}})
    for (size_t at = worked_out.find(from); at != std::string::npos; at = worked_out.find(from, at + 1))
      worked_out.replace(at, std::string_view(from).size(), to);
  ASSERT_NE(worked_out, read_in_place);
  expect_same_at_every_budget(read_in_place, worked_out);
  ScriptRun run(read_in_place);
  EXPECT_EQ(run.message(), "");
  EXPECT_EQ(run.out(), "11\n8\n{\"wood\": 8, \"ore\": 7, \"gem\": 8}");
}

// Integers are equal when their float values are (2^53 + 1 equals 2^53),
// in every way a comparison is used: a value stored, a value into an
// entry, an IF, an IF over a sum, a test joined by AND and a LOOP's test.
// The pairs sit at the edges: either side of 2^53 in both orders, at both
// ends of the integers, and floats that round to even.
TEST(Semantics, IntegersAreEqualAsTheirFloatsAreEverywhere) {
  const char* source =
      "CREATE Main(INTEGER a, INTEGER b)[\n"
      "  INTEGER z: 0\n"
      "  BOOL v: a == b\n"
      "  BOOL w: a != b\n"
      "  OBJECT o: {}\n"
      "  o[\"s\"]: a + z == b + z\n"
      "  o[\"t\"]: a + z != b\n"
      "  STRING r: \"\"\n"
      "  IF (a == b)[ r: r + \"e\" ] ELSE [ r: r + \"n\" ]\n"
      "  IF (a != b)[ r: r + \"N\" ] ELSE [ r: r + \"E\" ]\n"
      "  IF (a + z == b)[ r: r + \"s\" ] ELSE [ r: r + \"-\" ]\n"
      "  IF (a == b AND z == 0)[ r: r + \"a\" ] ELSE [ r: r + \"-\" ]\n"
      "  INTEGER i: 0\n"
      "  LOOP (a == b AND i < 1)[ i: i + 1 ]\n"
      "  DISPLAY[v, w, o[\"s\"], o[\"t\"], r, i]\n"
      "]\n";
  const int64_t k = int64_t(1) << 53;
  const std::pair<int64_t, int64_t> pairs[] = {
      {k, k + 1},         {k + 1, k},         {k - 1, k},         {k, k - 1},
      {-k, -k - 1},       {-k - 1, -k},       {-k + 1, -k},       {k + 2, k + 3},
      {k + 3, k + 4},     {5, 5},             {5, 6},             {-7, 7},
      {INT64_MAX, INT64_MAX - 1},             {INT64_MIN, INT64_MIN + 1},
      {INT64_MIN, INT64_MAX},                 {0, k},
  };
  auto program = parse_program(source);
  ASSERT_TRUE(program) << program.error().message;
  TestHost host;
  Interpreter interp("eq.zx");
  ASSERT_TRUE(interp.run_program(*program, host));
  for (auto [a, b] : pairs) {
    const bool eq = double(a) == double(b);
    host.lines.clear();
    auto r = interp.call_function("Main", {XValue::integer(a), XValue::integer(b)}, host);
    ASSERT_TRUE(r) << r.error().message;
    const std::string t = eq ? "TRUE" : "FALSE", f = eq ? "FALSE" : "TRUE";
    const std::string line = t + " " + f + " " + t + " " + f + (eq ? " eEsa 1" : " nN-- 0");
    EXPECT_EQ(host.lines, std::vector<std::string>{line}) << a << " " << b;
  }
}

}  // namespace
}  // namespace zub::x::test
