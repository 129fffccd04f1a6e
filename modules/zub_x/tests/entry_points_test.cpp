// What the script host calls: instances, methods, functions, fields set from
// outside, and the field descriptions the editor shows.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "x_test_host.hpp"
#include "zub/x/fields.hpp"
#include "zub/x/ops.hpp"

namespace zub::x::test {
namespace {

const char* kScript =
    "CREATE Actor[\n"
    "  PUBLIC INTEGER Lives: -3\n"
    "  EDIT FLOAT Speed: 2\n"
    "  INTEGER Hidden: 1\n"
    "  CREATE OnClick()[ ]\n"
    "]\n"
    "CREATE Player RIDE Actor[\n"
    "  EDIT VECTOR Spawn: VECTOR(1, -2, 0.5)\n"
    "  EDIT INTEGER Score: 2 + 1\n"
    "  EDIT FLOAT Speed: 5\n"
    "  INTEGER Lives: 9\n"
    "  EDIT VECTOR Two: VECTOR(1, 2)\n"
    "  INTEGER CREATE Add(INTEGER a, INTEGER b)[ GIVE a + b + Score ]\n"
    "]\n"
    "INTEGER CREATE Twice(INTEGER n)[ GIVE n * 2 ]\n";

struct Loaded {
  TestHost host;
  Interpreter interp{"player.zx"};
  XResult<Program> program = parse_program(kScript);
  Loaded() {
    EXPECT_TRUE(program);
    EXPECT_TRUE(interp.run_program(*program, host));
  }
};

const char* kKid =
    "CREATE Base[\n"
    "  INTEGER N: 0\n"
    "  INTEGER CREATE Bump(INTEGER by)[\n    N: N + by\n    GIVE N\n  ]\n"
    "  INTEGER CREATE Name()[ GIVE 1 ]\n"
    "]\n"
    "CREATE Kid RIDE Base[\n"
    "  INTEGER CREATE Name()[ GIVE 2 ]\n"
    "  INTEGER CREATE Split(INTEGER d)[ GIVE 10 / d ]\n"
    "  CREATE Spin()[ LOOP(TRUE)[ ] ]\n"
    "]\n";

// A method found once and called many times does what the call by name does: the
// same results, errors, budget stops and step counts, the instance's state kept
// between calls; and none is found where the call by name finds none.
TEST(EntryPoints, AFoundMethodCallsAsTheCallByName) {
  struct Row {
    const char* method;
    std::vector<XValue> args;
  } rows[] = {
      {"Bump", {XValue::integer(2)}}, {"Bump", {XValue::number(1.5)}}, {"Bump", {}},
      {"Name", {}},                   {"Split", {XValue::integer(5)}}, {"Split", {XValue::integer(0)}},
      {"Spin", {}},
  };
  auto shown = [](const XResult<XValue>& r) { return r ? fmt_x_value(*r) : fmt_x_error(r.error()); };
  struct Run {
    TestHost host;
    Interpreter interp{"kid.zx"};
    XResult<Program> program = parse_program(kKid);
    XValue kid;
  } by_name, found;
  for (Run* run : {&by_name, &found}) {
    ASSERT_TRUE(run->program);
    ASSERT_TRUE(run->interp.run_program(*run->program, run->host));
    auto made = run->interp.instantiate_by_name("Kid", {}, run->host);
    ASSERT_TRUE(made);
    run->kid = *made;
  }
  // Twice over: the second round sees the fields the first one left.
  for (int round = 0; round < 2; ++round)
    for (const Row& row : rows) {
      SCOPED_TRACE(row.method);
      auto expected = by_name.interp.call_method(by_name.kid, row.method, row.args, by_name.host);
      auto method = found.interp.find_method(found.kid, row.method);
      ASSERT_TRUE(method);
      std::vector<XValue> args = row.args;
      auto got = found.interp.call_method(found.kid, *method, args, found.host);
      EXPECT_EQ(shown(got), shown(expected));
      EXPECT_EQ(found.interp.steps(), by_name.interp.steps());
    }
  EXPECT_FALSE(found.interp.find_method(found.kid, "Nope"));
  EXPECT_FALSE(found.interp.find_method(XValue::integer(1), "Bump"));
}

TEST(EntryPoints, InstancesMethodsAndFunctions) {
  Loaded l;
  auto p = l.interp.instantiate_by_name("Player", {}, l.host);
  ASSERT_TRUE(p) << p.error().message;
  auto sum = l.interp.call_method(*p, "Add", {XValue::integer(1), XValue::integer(2)}, l.host);
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->as_int(), 6);
  EXPECT_TRUE(has_method(*p, "OnClick"));
  EXPECT_FALSE(has_method(x_value_object({{"OnClick", XValue::integer(1)}}), "OnClick"));
  EXPECT_TRUE(l.interp.has_function("Twice"));
  EXPECT_FALSE(l.interp.has_function("Player"));
  EXPECT_EQ(l.interp.call_function("Twice", {XValue::integer(4)}, l.host)->as_int(), 8);

  struct Failure {
    XResult<XValue> result;
    const char* shown;
  } failures[] = {
      {l.interp.call_method(XValue::null(), "Add", {}, l.host), "player.zx: call_method on a non-instance"},
      {l.interp.call_method(*p, "Nope", {}, l.host), "player.zx: `Player` has no method `Nope`"},
      {l.interp.call_method(*p, "Add", {XValue::integer(1)}, l.host), "player.zx: `Add` expects 2 argument(s), got 1"},
      {l.interp.call_function("Nope", {}, l.host), "player.zx: no function `Nope`"},
      {l.interp.instantiate_by_name("Nope", {}, l.host), "player.zx: unknown class `Nope`"},
      {l.interp.instantiate_by_name("Player", {XValue::integer(1)}, l.host),
       "player.zx: `Player` takes no arguments (add a `New` method)"},
  };
  for (const auto& f : failures) {
    ASSERT_FALSE(f.result) << f.shown;
    EXPECT_EQ(fmt_x_error(f.result.error()), f.shown);
  }

  // Field layout: the parent's fields first, a redeclared one in its old place.
  const Instance& inst = p->as_instance();
  std::vector<std::string> names;
  for (const auto& f : inst.fields) names.push_back(f.name->text + "=" + fmt_x_value(f.value));
  EXPECT_EQ(names, (std::vector<std::string>{"Lives=9", "Speed=5.0", "Hidden=1", "Spawn=(1.0, -2.0, 0.5)", "Score=3",
                                             "Two=(1.0, 2.0, 0.0)"}));

  EXPECT_TRUE(l.interp.assign_instance_field(*p, "Speed", XValue::integer(7)));
  EXPECT_EQ(instance_get_field(inst, "Speed")->as_float(), 7.0);
  EXPECT_EQ(l.interp.assign_instance_field(*p, "Score", XValue::number(1.5)).error().message,
            "Score is INTEGER but got FLOAT (use INTEGER(x) to convert)");
  EXPECT_EQ(l.interp.assign_instance_field(*p, "Nope", XValue::null()).error().message, "`Player` has no field `Nope`");
  EXPECT_EQ(l.interp.assign_instance_field(XValue::integer(1), "Speed", XValue::null()).error().message,
            "not a script instance");
}

TEST(EntryPoints, FieldDescriptionsFromSourceAndFromAnInstance) {
  Loaded l;
  auto described = [](const std::vector<FieldDescription>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields)
      out.push_back(f.name + ":" + declared_type_text(f.type) + "=" + fmt_x_value(f.value) +
                    (f.marker == FieldMarker::Edit ? " edit" : " public"));
    return out;
  };
  // The file player.zx finds the class Player.
  EXPECT_EQ(described(describe_class_fields(*l.program, "player")),
            (std::vector<std::string>{"Speed:FLOAT=5.0 edit", "Spawn:VECTOR=(1.0, -2.0, 0.5) edit",
                                      "Score:INTEGER=0 edit", "Two:VECTOR=(0.0, 0.0, 0.0) edit"}));
  EXPECT_EQ(described(describe_class_fields(*l.program, "Actor")),
            (std::vector<std::string>{"Lives:INTEGER=-3 public", "Speed:FLOAT=2.0 edit"}));
  // A name that matches no class, even ignoring letter case, describes the first class
  // by name, the one the runtime would pick.
  EXPECT_EQ(described(describe_class_fields(*l.program, "Playr")),
            described(describe_class_fields(*l.program, "Actor")));

  EXPECT_EQ(find_script_class(*l.program, "PLAYER")->name.str(), "Player");
  EXPECT_EQ(find_script_class(*l.program, "other")->name.str(), "Actor");  // no match: the first by name
  EXPECT_EQ(script_class_fields(*l.program, "player").size(), 6u);         // unmarked fields too

  auto cyclic = parse_program("CREATE A RIDE B[ PUBLIC INTEGER a ]\nCREATE B RIDE A[ PUBLIC INTEGER b ]\n");
  EXPECT_EQ(describe_class_fields(*cyclic, "a").size(), 2u);

  auto p = l.interp.instantiate_by_name("Player", {}, l.host);
  ASSERT_TRUE(p);
  EXPECT_EQ(described(instance_visible_fields(p->as_instance())),
            (std::vector<std::string>{"Speed:FLOAT=5.0 edit", "Spawn:VECTOR=(1.0, -2.0, 0.5) edit",
                                      "Score:INTEGER=3 edit", "Two:VECTOR=(1.0, 2.0, 0.0) edit"}));
}

TEST(EntryPoints, ErrorsOfTheInterpreterCarryLineAndNoColumn) {
  ScriptRun run("DISPLAY[1]\n\nDISPLAY[[1][5]]\n");
  ASSERT_TRUE(run.error);
  EXPECT_EQ(fmt_x_error(run.interp.attach_file(*run.error)), "test.zx:3: index 5 is out of range (length 1)");
}

// A code of many names: globals past the first few hundred are kept as the
// first ones are, each interpreter of the parse with its own.
TEST(EntryPoints, ManyGlobalsKeepTheirOwnValues) {
  std::string script;
  constexpr int kGlobals = 600;
  for (int i = 0; i < kGlobals; ++i) script += fmt::format("INTEGER G{0}: {0}\n", i);
  script += "INTEGER CREATE Scale(INTEGER by)[\n";
  for (int i = 0; i < kGlobals; ++i) script += fmt::format("  G{0}: G{0} * by\n", i);
  script += "  GIVE 0\n]\n";
  auto program = parse_program(script);
  ASSERT_TRUE(program);
  TestHost host;
  Interpreter a("a.zx"), b("b.zx");
  ASSERT_TRUE(a.run_program(*program, host));
  ASSERT_TRUE(b.run_program(*program, host));
  ASSERT_TRUE(a.call_function("Scale", {XValue::integer(3)}, host));
  ASSERT_TRUE(b.call_function("Scale", {XValue::integer(-2)}, host));
  for (int i = 0; i < kGlobals; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(a.global(fmt::format("G{}", i)));
    EXPECT_EQ(a.global(fmt::format("G{}", i))->as_int(), 3 * i);
    EXPECT_EQ(b.global(fmt::format("G{}", i))->as_int(), -2 * i);
  }
  EXPECT_FALSE(a.global("G600"));
}

// Interpreters of one parse run one compiled code, each with its own globals,
// instances and field values; the member caches of that code serve them in
// turn. Another parse of the same text is compiled on its own.
TEST(EntryPoints, InterpretersOfOneParseShareCodeButNotState) {
  const char* script =
      "TAKE \"lib.x\"\n"
      "INTEGER Calls: 0\n"
      "CREATE Base[\n"
      "  INTEGER Id: 0\n"
      "  INTEGER CREATE Get()[ GIVE Id ]\n"
      "]\n"
      "CREATE Counter RIDE Base[\n"
      "  INTEGER Total: 0\n"
      "  INTEGER CREATE Bump(INTEGER by)[\n"
      "    Calls: Calls + 1\n"
      "    Total: Total + by\n"
      "    GIVE Get() * 10000 + Total * 100 + Calls\n"
      "  ]\n"
      "]\n"
      "Counter Kept: NEW Counter\n"
      "INTEGER CREATE Step(INTEGER by)[\n"
      "  Counter c: Kept\n"
      "  GIVE c.Bump(by) + Seven()\n"
      "]\n";
  auto program = parse_program(script);
  ASSERT_TRUE(program);
  TestHost host;
  host.files["lib.x"] = "INTEGER CREATE Seven()[ GIVE 7 ]\n";
  Interpreter a("a.zx"), b("b.zx"), other("other.zx");
  ASSERT_TRUE(a.run_program(*program, host));
  ASSERT_TRUE(b.run_program(*program, host));
  auto again = parse_program(script);
  ASSERT_TRUE(again);
  ASSERT_TRUE(other.run_program(*again, host));
  EXPECT_NE(a.code_id(), 0u);
  EXPECT_EQ(a.code_id(), b.code_id());
  EXPECT_NE(other.code_id(), a.code_id());

  ASSERT_TRUE(b.assign_instance_field(*b.global("Kept"), "Id", XValue::integer(3)));
  struct Call {
    Interpreter* in;
    int64_t by, gives;
  } calls[] = {{&a, 1, 108}, {&b, 5, 30508}, {&a, 1, 209}, {&other, 2, 208}, {&b, 5, 31009}, {&a, 1, 310}};
  for (const Call& c : calls) {
    SCOPED_TRACE(c.in->file());
    auto r = c.in->call_function("Step", {XValue::integer(c.by)}, host);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->as_int(), c.gives);
  }
  EXPECT_EQ(a.global("Calls")->as_int(), 3);
  EXPECT_EQ(b.global("Calls")->as_int(), 2);
  EXPECT_EQ(other.global("Calls")->as_int(), 1);
}

// Interpreters made one after another (each likely where the last was),
// sharing the code of `first` with `a`, every other one running `then` too:
// `Use(arg)` gives `plain`, or `after` where `then` ran.
void expect_fresh_interpreters_own(const Program& first, const Program& then, int64_t arg, int64_t plain,
                                   int64_t after, const Interpreter& a, TestHost& host) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Interpreter t("t.zx");
    ASSERT_TRUE(t.run_program(first, host));
    if (round % 2 == 1) ASSERT_TRUE(t.run_program(then, host));
    auto r = t.call_function("Use", {XValue::integer(arg)}, host);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->as_int(), round % 2 == 1 ? after : plain);
    EXPECT_EQ(t.code_id(), a.code_id());
  }
}

// A call by name keeps the callee's body with the interpreter's global: a
// function declared again by a later program is the one called from then on,
// in that interpreter only.
TEST(EntryPoints, AFunctionDeclaredAgainIsTheOneCalledByName) {
  auto first = parse_program(
      "INTEGER CREATE F(INTEGER n)[ GIVE n + 1 ]\n"
      "ANY Alias: F\n"
      "INTEGER CREATE Use(INTEGER n)[ GIVE F(n) * 100 + Alias(n) ]\n");
  auto second = parse_program("INTEGER CREATE F(INTEGER n)[ GIVE n + 2 ]\n");
  auto third = parse_program("INTEGER CREATE F(INTEGER n)[ GIVE n + 3 ]\nANY Alias: F\n");
  ASSERT_TRUE(first && second && third);
  TestHost host;
  Interpreter a("a.zx"), b("b.zx");
  ASSERT_TRUE(a.run_program(*first, host));
  ASSERT_TRUE(b.run_program(*first, host));
  struct Step {
    Interpreter* in;
    const Program* run;  // run before the call, if any
    int64_t gives;
  } steps[] = {{&a, nullptr, 1010}, {&b, nullptr, 1010}, {&a, &*second, 1110},
               {&b, nullptr, 1010}, {&a, nullptr, 1110}, {&a, &*third, 1212},
               {&b, nullptr, 1010}, {&a, nullptr, 1212}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.in->file());
    if (st.run) ASSERT_TRUE(st.in->run_program(*st.run, host));
    auto r = st.in->call_function("Use", {XValue::integer(9)}, host);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->as_int(), st.gives);
  }
  // Each calls the functions it declared.
  expect_fresh_interpreters_own(*first, *third, 9, 1010, 1212, a, host);
  auto r = b.call_function("Use", {XValue::integer(9)}, host);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->as_int(), 1010);
}

// A global read in a comparison, in arithmetic, as an item's list and at the
// root of a chain of members is the interpreter's own: its value as assigned
// or declared again since, in that interpreter only, and an error until it
// is declared.
TEST(EntryPoints, AGlobalReadIsTheInterpretersOwnAsItIsNow) {
  auto first = parse_program(
      "INTEGER W: 3\n"
      "INDEX T: [10, 20, 30]\n"
      "OBJECT C: {in: {v: 7}}\n"
      "INTEGER CREATE Use(INTEGER x)[\n"
      "  INTEGER n: 0\n"
      "  IF (x < W)[ n: 1 ]\n"
      "  GIVE n * 1000000 + (x + W) * 10000 + T[1] * 100 + C.in.v\n"
      "]\n"
      "INTEGER CREATE Late(INTEGER x)[ GIVE x + Z * 10 ]\n");
  auto assign = parse_program("W: 8\nT: [1, 2, 3]\nC.in: {v: 9}\n");
  auto again = parse_program("INTEGER W: 1\nINDEX T: [4, 5]\nOBJECT C: {in: {v: 6}}\n");
  auto late = parse_program("INTEGER Z: 4\n");
  ASSERT_TRUE(first && assign && again && late);
  TestHost host;
  Interpreter a("a.zx"), b("b.zx");
  ASSERT_TRUE(a.run_program(*first, host));
  ASSERT_TRUE(b.run_program(*first, host));
  struct Step {
    Interpreter* in;
    const Program* run;  // run before the calls, if any
    int64_t use, late;   // late 0: Late fails, Z not declared
  } steps[] = {{&a, nullptr, 1052007, 0}, {&b, nullptr, 1052007, 0}, {&a, &*assign, 1100209, 0},
               {&b, nullptr, 1052007, 0}, {&a, &*late, 1100209, 42},  {&b, nullptr, 1052007, 0},
               {&a, &*again, 30506, 42},  {&b, &*late, 1052007, 42},  {&a, nullptr, 30506, 42}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.in->file());
    if (st.run) ASSERT_TRUE(st.in->run_program(*st.run, host));
    auto r = st.in->call_function("Use", {XValue::integer(2)}, host);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->as_int(), st.use);
    auto l = st.in->call_function("Late", {XValue::integer(2)}, host);
    if (st.late) {
      ASSERT_TRUE(l) << l.error().message;
      EXPECT_EQ(l->as_int(), st.late);
    } else {
      ASSERT_FALSE(l);
      EXPECT_EQ(l.error().message, "unknown name `Z`");
    }
  }
  // Each reads its own.
  expect_fresh_interpreters_own(*first, *assign, 2, 1052007, 1100209, a, host);
}

}  // namespace
// What a code made is still sound once its last interpreter and its parse
// are gone: a value taken out of it (a function, an instance, a record, a
// literal text) is read and called by another code, and everything goes
// when the value does.
TEST(EntryPoints, ValuesOutliveTheCodeThatMadeThem) {
  const struct Case {
    const char* name;
    const char* maker;  // declares `Make`, whose result is kept
    const char* use;    // what `Show(v)` displays of it
    const char* shown;
  } cases[] = {
      {"function", "INTEGER CREATE Sq(INTEGER n)[ GIVE n * n + 1 ]\nANY CREATE Make()[ GIVE Sq ]\n", "v(7)", "50"},
      {"instance",
       "CREATE Box[\n  INTEGER K: 4\n  INTEGER CREATE Get()[ GIVE K * 10 ]\n]\n"
       "ANY CREATE Make()[\n  Box b: NEW Box\n  b.K: 6\n  GIVE b\n]\n",
       "v.K", "6"},
      {"record", "ANY CREATE Make()[ GIVE {name: \"pa\" + \"ir\", n: [1, 2, \"three\"]} ]\n", "v.name + v.n[2]",
       "pairthree"},
      {"literal text", "ANY CREATE Make()[ GIVE \"kept literal\" ]\n", "v", "kept literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = x_live_objects();
    TestHost host;
    std::optional<XValue> kept;
    {
      auto program = parse_program(c.maker);
      ASSERT_TRUE(program);
      Interpreter maker("maker.zx");
      ASSERT_TRUE(maker.run_program(*program, host));
      auto r = maker.call_function("Make", {}, host);
      ASSERT_TRUE(r) << r.error().message;
      kept = std::move(*r);
    }
    {
      auto program = parse_program(std::string("CREATE Show(ANY v)[ DISPLAY[") + c.use + "] ]\n");
      ASSERT_TRUE(program);
      Interpreter shower("show.zx");
      ASSERT_TRUE(shower.run_program(*program, host));
      for (int round = 0; round < 2; ++round) {
        auto r = shower.call_function("Show", {*kept}, host);
        ASSERT_TRUE(r) << r.error().message;
      }
    }
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(host.lines[0], c.shown);
    EXPECT_EQ(host.lines[1], c.shown);
    kept.reset();
    EXPECT_EQ(x_live_objects(), before);
  }
}

}  // namespace zub::x::test
