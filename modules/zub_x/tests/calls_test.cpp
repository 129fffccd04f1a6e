// A call gives the same whatever the size of the callee's frame: a frame of a
// few slots, one of a dozen and one of many are made and let go of in
// different places, and each must run, count, fail and stop alike.

#include <string>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `text` with PAD standing for an IF that never runs but declares `locals`
// locals: one step, whatever the count, so only the frame's size differs.
std::string padded(std::string text, int locals) {
  std::string pad = "IF (FALSE)[";
  for (int i = 0; i < locals; ++i) pad += " INTEGER pad" + std::to_string(i) + ": " + std::to_string(i);
  return with(std::move(text), "PAD", pad + " ]");
}

const struct Case {
  const char* name;
  const char* source;
} kCases[] = {
    {"recursion", "INTEGER CREATE Fib(INTEGER n)[\n PAD\n IF (n < 2)[ GIVE n ]\n GIVE Fib(n - 1) + Fib(n - 2)\n]\n"
                  "DISPLAY[Fib(7)]\n"},
    {"too deep", "INTEGER CREATE Down(INTEGER n)[\n PAD\n GIVE Down(n + 1)\n]\nDISPLAY[Down(0)]\n"},
    {"error in the callee",
     "INTEGER CREATE Cut(INDEX l, INTEGER by)[\n PAD\n INTEGER s: 0\n GRAB v IN l [ s: s + v / by ]\n GIVE s\n]\n"
     "INDEX l: [4, 8]\nDISPLAY[Cut(l, 2)]\nDISPLAY[Cut(l, 0)]\n"},
    {"aliased arguments",
     "INDEX CREATE Both(INDEX a, INDEX b)[\n PAD\n a.Add(3)\n b[0]: 9\n GIVE [a, b]\n]\n"
     "INDEX l: [1, 2]\nINDEX r: Both(l, l)\nDISPLAY[l, r]\nr: Both(r[0], r[0])\nDISPLAY[r]\n"},
    {"a list still held",
     "INDEX keep: [1, 2]\nINDEX CREATE Get()[\n PAD\n INDEX mine: keep\n GIVE mine\n]\n"
     "INDEX got: Get()\ngot.Add(3)\nkeep.Add(4)\nDISPLAY[keep, got, Get()]\n"},
    {"argument kinds",
     "FLOAT CREATE Half(FLOAT x, OBJECT o)[\n PAD\n GIVE x / 2 + o.k\n]\n"
     "DISPLAY[Half(3, {k: 1})]\nDISPLAY[Half(\"no\", {k: 1})]\n"},
    {"result kinds", "INTEGER CREATE Bad(INTEGER n)[\n PAD\n IF (n > 1)[ GIVE \"text\" ]\n GIVE n\n]\n"
                     "DISPLAY[Bad(1)]\nDISPLAY[Bad(2)]\n"},
    {"argument count", "INTEGER CREATE Two(INTEGER a, INTEGER b)[\n PAD\n GIVE a + b\n]\nDISPLAY[Two(1, 2)]\n"
                       "DISPLAY[Two(1)]\n"},
    {"void", "CREATE Show(INTEGER n)[\n PAD\n IF (n > 0)[ GIVE ]\n DISPLAY[n]\n]\nShow(0)\nShow(1)\n"},
    {"methods",
     "CREATE Box[\n INTEGER v: 1\n INTEGER CREATE Grow(INTEGER by, INDEX log)[\n  PAD\n  v: v + by\n  log.Add(v)\n"
     "  IF (v < 6)[ GIVE Grow(by + 1, log) ]\n  GIVE v\n ]\n]\n"
     "Box b: Box()\nINDEX log: []\nDISPLAY[b.Grow(1, log), log]\n"},
    {"as a value",
     "CREATE Pt[\n INTEGER x: 0\n FLOAT y: 0.0\n CREATE New(INTEGER a, FLOAT b)[\n  PAD\n  x: a\n  y: b\n ]\n]\n"
     "INTEGER CREATE Sq(INTEGER n)[\n PAD\n GIVE n * n\n]\nANY g: Sq\nINDEX hs: [Sq, g]\nPt p: Pt(2, 3)\n"
     "DISPLAY[g(4), hs[1](5), p.x, p.y]\nPt q: Pt(1, \"a\")\n"},
    {"class results",
     "CREATE A[ INTEGER k: 1 ]\nCREATE B RIDE A[ INTEGER j: 2 ]\nCREATE C RIDE B[]\nCREATE D[ INTEGER k: 4 ]\n"
     "A CREATE Pick(INTEGER i)[\n PAD\n IF (i == 0)[ GIVE NEW A() ]\n IF (i == 1)[ GIVE NEW C() ]\n"
     " IF (i == 2)[ GIVE NULL ]\n IF (i == 3)[ GIVE NEW B() ]\n GIVE NEW D()\n]\n"
     "INTEGER s: 0\nGRAB i IN 8 [\n A a: Pick(i % 4)\n IF (a != NULL)[ s: s + a.k ]\n]\nDISPLAY[s]\n"
     "DISPLAY[Pick(4)]\n"},
    {"class arguments",
     "CREATE A[ INTEGER k: 1 ]\nCREATE B RIDE A[ INTEGER j: 2 ]\nCREATE C RIDE B[]\nCREATE D[ INTEGER k: 4 ]\n"
     "INTEGER CREATE K(A a, INTEGER n)[\n PAD\n IF (a == NULL)[ GIVE n ]\n GIVE a.k + n\n]\n"
     "INTEGER s: 0\nINDEX l: [NEW B(), NEW C(), NULL, NEW A(), NEW C(), NEW B()]\n"
     "GRAB v IN l [ s: s + K(v, 1) ]\nDISPLAY[s]\nDISPLAY[K(NEW D(), 1)]\n"},
};

// Every case, its callee's frame small, of a dozen slots and of many, with
// the budget ending at every step: the same lines, steps and stops.
TEST(Calls, AFramesSizeChangesNothingACallDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string small = padded(c.source, 0);
    for (int locals : {10, 30}) expect_same_at_every_budget(small, padded(c.source, locals));
  }
}

// What the cases give: the frames compared above are also right.
TEST(Calls, CasesGiveWhatTheyShould) {
  const struct {
    const char* name;
    const char* message;
    const char* out;
  } want[] = {
      {"recursion", "", "13"},
      {"too deep", "too much recursion", ""},
      {"error in the callee", "division by zero", "6"},
      {"aliased arguments", "", "[9, 2, 3] [[9, 2, 3], [9, 2, 3]]\n[[9, 2, 3, 3], [9, 2, 3, 3]]"},
      {"a list still held", "", "[1, 2, 3, 4] [1, 2, 3, 4] [1, 2, 3, 4]"},
      {"argument kinds", "x is FLOAT but got STRING", "2.5"},
      {"result kinds", "return value is INTEGER but got STRING", "1"},
      {"argument count", "`Two` expects 2 argument(s), got 1", "3"},
      {"void", "", "0"},
      {"methods", "", "7 [2, 4, 7]"},
      {"as a value", "b is FLOAT but got STRING", "16 25 2 3.0"},
      {"class results", "return value is A but got D", "6"},
      {"class arguments", "a is A but got D", "11"},
  };
  ASSERT_EQ(std::size(want), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    for (int locals : {0, 10, 30}) {
      ScriptRun run(padded(kCases[i].source, locals));
      if (*want[i].message) {
        EXPECT_NE(run.message().find(want[i].message), std::string::npos) << run.message();
      }
      EXPECT_EQ(run.out(), want[i].out);
    }
  }
}

// A GIVE of a local hands its value back as the local held it: still shared
// with whoever else holds it, whichever statement gives it (alone, as an IF's
// only branch, an IF with the statement after it, inside a GRAB of it).
TEST(Calls, AGivenLocalIsTheValueItHeld) {
  const struct {
    const char* name;
    const char* source;
    const char* message;
    const char* out;
  } rows[] = {
      {"alone", "INDEX CREATE Keep(INDEX l)[\n PAD\n GIVE l\n]\nINDEX a: [1]\nINDEX b: Keep(a)\nb.Add(2)\n"
                "DISPLAY[a, b, Keep(a)]\n",
       "", "[1, 2] [1, 2] [1, 2]"},
      {"branch", "INDEX CREATE Pick(INDEX l, INTEGER n)[\n PAD\n IF (n > 0)[ GIVE l ]\n DISPLAY[l]\n GIVE []\n]\n"
                 "INDEX a: [1]\nDISPLAY[Pick(a, 1), Pick(a, 0), a]\n",
       "", "[1]\n[1] [] [1]"},
      {"joined", "INDEX CREATE Pick(INDEX l, INTEGER n)[\n PAD\n IF (n > 0 AND n < 5)[ GIVE l ]\n GIVE [l]\n]\n"
                 "INDEX a: [1]\nDISPLAY[Pick(a, 1), Pick(a, 7), a]\n",
       "", "[1] [[1]] [1]"},
      {"in its GRAB", "OBJECT CREATE Find(INDEX l, INTEGER id)[\n PAD\n GRAB u IN l [\n  IF (u.id == id)[ GIVE u ]\n ]\n"
                      " GIVE NULL\n]\nINDEX CREATE Whole(INDEX l)[\n GRAB v IN l [ IF (v.id > 1)[ GIVE l ] ]\n GIVE []\n]\n"
                      "INDEX l: [{id: 1}, {id: 2}]\nOBJECT u: Find(l, 2)\nu.id: 5\nDISPLAY[l, Find(l, 3), Whole(l)]\n",
       "", "[{\"id\": 1}, {\"id\": 5}] NULL [{\"id\": 1}, {\"id\": 5}]"},
      {"texts", "STRING CREATE Grow(STRING s)[\n PAD\n STRING t: s + \"!\"\n GIVE t\n]\nSTRING a: \"hi\"\n"
                "STRING b: Grow(a)\nb: b + \"?\"\nDISPLAY[a, b, Grow(b)]\n",
       "", "hi hi!? hi!?!"},
      {"built by recursion",
       "INDEX CREATE Build(INTEGER n, INDEX acc)[\n PAD\n IF (n == 0)[ GIVE acc ]\n acc.Add(n)\n"
       " GIVE Build(n - 1, acc)\n]\nINDEX mine: []\nINDEX got: Build(3, mine)\nmine.Add(0)\nDISPLAY[got]\n",
       "", "[3, 2, 1, 0]"},
      {"a field", "CREATE Bag[\n INDEX items: [1]\n INDEX CREATE All()[\n  PAD\n  GIVE items\n ]\n]\nBag b: Bag()\n"
                  "DISPLAY[b.All(), b.All(), b.items]\n",
       "", "[1] [1] [1]"},
      {"twice", "INDEX CREATE Two(INDEX l)[\n PAD\n GIVE l, l\n]\nINDEX a: [1]\nDISPLAY[Two(a)]\n", "",
       "[[1], [1]]"},
      {"of the wrong kind", "INTEGER CREATE Bad(INDEX l)[\n PAD\n GIVE l\n]\nINDEX a: [1]\nDISPLAY[Bad(a)]\n",
       "return value is INTEGER but got INDEX", ""},
      {"at the top", "INDEX l: [1]\nIF (TRUE)[\n INDEX m: l\n GIVE m\n]\n",
       "GIVE is only allowed inside a function", ""},
  };
  for (const auto& r : rows)
    for (int locals : {0, 10, 30}) {
      ScriptRun run(padded(r.source, locals));
      EXPECT_NE(run.message().find(r.message), std::string::npos) << r.name << ": " << run.message();
      if (!*r.message) {
        EXPECT_EQ(run.message(), "") << r.name;
      }
      EXPECT_EQ(run.out(), r.out) << r.name << " " << locals;
    }
  for (const auto& r : rows) {
    expect_run_frees_all(r.name, padded(r.source, 30), r.message, r.out);
    expect_same_at_every_budget(padded(r.source, 0), padded(r.source, 30));
  }
}

// A function or bound method held in a field, called with locals and
// constants (its frame made from them in place), gives what the same call
// with computed arguments gives: those are made first, the field read after.
TEST(Calls, AFieldsFunctionCalledWithLocalsIsTheGeneralCall) {
  const std::string classes =
      "CREATE Counter[\n INTEGER n: 0\n INTEGER CREATE Add(INTEGER by)[\n  n: n + by\n  GIVE n\n ]\n]\n"
      "INTEGER CREATE Twice(INTEGER v)[ GIVE v * 2 ]\n"
      "INTEGER CREATE Sum(INDEX l, INTEGER k)[\n INTEGER s: k\n GRAB v IN l [ s: s + v ]\n GIVE s\n]\n"
      "CREATE Slot[\n ANY Fn\n INTEGER Plain: 3\n CREATE New(ANY fn)[ Fn: fn ]\n]\n";
  const char* calls[] = {
      "Slot s: NEW Slot(Twice)\nINTEGER v: 4\nDISPLAY[s.Fn(ARG(v)), s.Fn(ARG(5))]\n",
      "Counter c: NEW Counter()\nSlot s: NEW Slot(c.Add)\nINTEGER v: 2\nDISPLAY[s.Fn(ARG(v)), s.Fn(ARG(v)), c.n]\n",
      "Slot s: NEW Slot(Sum)\nINDEX l: [1, 2]\nDISPLAY[s.Fn(ARG(l), ARG(10))]\nl.Add(3)\nDISPLAY[s.Fn(ARG(l), 0)]\n",
      "Slot s: NEW Slot(Twice)\nDISPLAY[s.Fn(ARG(\"x\"))]\n",
      "Slot s: NEW Slot(Twice)\nDISPLAY[s.Fn(ARG(1), ARG(2))]\n",
      "Slot s: NEW Slot(NULL)\nDISPLAY[s.Fn(ARG(1))]\n",
      "Slot s: NEW Slot(Twice)\nDISPLAY[s.Plain(ARG(1))]\n",
      "Slot s: NEW Slot(Twice)\nGRAB i IN 3 [ DISPLAY[s.Fn(ARG(i))] ]\n",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    const std::string text = classes + call;
    // Each ARG(a) written as `a`, or as `[a][0]`, which is computed.
    expect_same_at_every_budget(marked(text, "ARG", "", ""), marked(text, "ARG", "[", "][0]"));
  }
}

// A method called on an instance in a local (THIS passed with no counted
// copy, the method taken from the site's classes) gives what the same call on
// a computed receiver (`[r][0]`) gives, at every budget: sites over several
// classes, fields holding functions, receivers of other kinds, and receivers
// that lose their other holders while their method runs.
TEST(Calls, AMethodOnALocalIsTheGeneralCall) {
  const std::string classes =
      "ANY keep: NULL\n"
      "CREATE Base[\n INTEGER v: 1\n INDEX log\n CREATE New(INTEGER x)[\n  v: x\n  log: []\n ]\n"
      " INTEGER CREATE Get()[ GIVE v ]\n INTEGER CREATE Add(INTEGER by)[\n  v: v + by\n  GIVE v\n ]\n"
      " Base CREATE Me()[ GIVE THIS ]\n"
      " INTEGER CREATE Drop(INDEX from)[\n  keep: NULL\n  from.Remove(0)\n  v: v * 10\n  GIVE v\n ]\n"
      " INTEGER CREATE Down(INTEGER n)[\n  IF (n == 0)[ GIVE v ]\n  Base o: THIS\n  GIVE o.Down(n - 1) + 1\n ]\n]\n"
      "CREATE Twice RIDE Base[\n INTEGER CREATE Get()[ GIVE v * 2 ]\n]\n"
      "CREATE Held[\n INTEGER v: 0\n ANY Add\n CREATE New(INTEGER x)[\n  v: x\n  Add: Tw\n ]\n"
      " INTEGER CREATE Get()[ GIVE v ]\n]\n"
      "CREATE Other[\n STRING Get: \"no\"\n]\n"
      "INTEGER CREATE Tw(INTEGER n)[ GIVE n * 2 ]\n"
      "INTEGER CREATE Use(ANY b, INTEGER k)[ GIVE RECV(b).Add(k) + RECV(b).Get() ]\n";
  const char* calls[] = {
      "INDEX l: [NEW Base(1), NEW Twice(2), NEW Base(3), NEW Twice(4), NEW Held(5)]\n"
      "GRAB r IN l [ DISPLAY[RECV(r).Get(), RECV(r).Add(2), RECV(r).Get()] ]\n",
      "INDEX l: [NEW Base(1), NEW Held(2), NEW Twice(3), NEW Held(4)]\nGRAB r IN l [ DISPLAY[RECV(r).Add(1)] ]\n",
      "INDEX l: [NEW Base(1), NEW Twice(2), NEW Other()]\nGRAB r IN l [ DISPLAY[RECV(r).Get()] ]\n",
      "INDEX l: [NEW Base(1), NEW Other(), NEW Base(2)]\nGRAB r IN l [ DISPLAY[RECV(r).Add(1)] ]\n",
      "INDEX l: [{Add: Tw}, NEW Base(1), NEW Held(2), {Add: Tw}]\nGRAB r IN l [ DISPLAY[RECV(r).Add(3)] ]\n",
      "ANY r: [1, 2]\nDISPLAY[RECV(r).Get()]\n",
      "ANY r: NULL\nDISPLAY[RECV(r).Get()]\n",
      "ANY r: 7\nDISPLAY[RECV(r).Add(1)]\n",
      "INDEX l: [NEW Base(1), NEW Base(2)]\nGRAB r IN l [ DISPLAY[RECV(r).Add()] ]\n",
      "INDEX l: [NEW Twice(1), NEW Base(2)]\nGRAB r IN l [ DISPLAY[RECV(r).Add(\"x\")] ]\n",
      "Base b: NEW Twice(3)\nDISPLAY[RECV(b).Add(RECV(b).Add(RECV(b).Get()))]\n",
      "Base b: NEW Base(3)\nb: RECV(b).Me()\nDISPLAY[b.v]\nb: RECV(b).Me().Me()\nDISPLAY[RECV(b).Get()]\n",
      "INDEX hold: [NEW Twice(4)]\nBase b: hold[0]\nkeep: b\nhold[0]: NULL\nb: NULL\nb: hold[0]\n"
      "INDEX own: [NEW Base(6)]\nBase c: own[0]\nown[0]: NULL\nDISPLAY[RECV(c).Drop([c])]\n"
      "INDEX two: [NEW Twice(5)]\nBase d: two[0]\nkeep: d\nDISPLAY[RECV(d).Drop(two), d.v, keep]\n",
      "Base b: NEW Twice(2)\nDISPLAY[RECV(b).Down(5)]\nDISPLAY[RECV(b).Down(500)]\n",
      "DISPLAY[Use(NEW Base(1), 2), Use(NEW Twice(1), 2), Use(NEW Held(1), 2)]\n",
  };
  expect_locals_as_computed(classes, calls);
}

// A call of a name with up to eight arguments makes them with no loop (a
// known count); it gives what the same call of a computed callee (`[F][0]`,
// the general way) gives at every budget, at every frame size: constants,
// `n - 1`, locals, items and members read in place, arguments that run code,
// fail or need converting, wrong counts, recursion and calls as conditions.
TEST(Calls, ACallOfManyArgumentsIsTheGeneralCall) {
  const std::string lead =
      "INTEGER CREATE Note(INTEGER v)[\n DISPLAY[\"note\", v]\n GIVE v\n]\n"
      "CREATE A[ INTEGER k: 1 ]\nCREATE B RIDE A[ INTEGER j: 2 ]\n"
      "INTEGER CREATE Six(INDEX l, INTEGER a, INTEGER b, FLOAT c, INTEGER d, INTEGER e)[\n PAD\n"
      " l.Add(a)\n GIVE a + b * 2 + INTEGER(c * 3) + d * 5 + e * 7 + l.Length()\n]\n"
      "INTEGER CREATE Seven(INTEGER a, INTEGER b, INTEGER c, INTEGER d, INTEGER e, INTEGER f, A g)[\n PAD\n"
      " IF (g == NULL)[ GIVE a - b + c - d + e - f ]\n GIVE a + b + c + d + e + f + g.k\n]\n"
      "INTEGER CREATE Eight(INTEGER n, INTEGER a, INTEGER b, INTEGER c, INTEGER d, INTEGER e, INTEGER f, "
      "INTEGER g)[\n PAD\n IF (n <= 0)[ GIVE a + b + c + d + e + f + g ]\n"
      " GIVE CALLEE(Eight)(n - 1, b, c, d, e, f, g, a) + 1\n]\n"
      "BOOL CREATE Odd6(INTEGER a, INTEGER b, INTEGER c, INTEGER d, INTEGER e, INTEGER f)[\n PAD\n"
      " GIVE (a + b + c + d + e + f) % 2 == 1\n]\n"
      "ANY CREATE Any6(ANY a, ANY b, ANY c, ANY d, ANY e, ANY f)[\n PAD\n GIVE f\n]\n"
      "INTEGER CREATE Nine(INTEGER a, INTEGER b, INTEGER c, INTEGER d, INTEGER e, INTEGER f, INTEGER g, "
      "INTEGER h, INTEGER i)[\n PAD\n GIVE a + b + c + d + e + f + g + h + i\n]\n"
      "CREATE Put(INDEX l, INTEGER a, INTEGER b, INTEGER c, INTEGER d)[\n PAD\n l.Add(a * b - c + d)\n]\n"
      "CREATE Box[\n INTEGER v: 1\n"
      " INTEGER CREATE Six(INTEGER a, INTEGER b, INTEGER c, INTEGER d, INTEGER e, INDEX l)[\n  PAD\n"
      "  v: v + a - b + c - d + e\n  l.Add(v)\n  IF (v > 20)[ GIVE v ]\n  GIVE CALLEE(Six)(a, b, c, d, e + 1, l)\n ]\n"
      " INTEGER CREATE Four(FLOAT a, INTEGER b, INTEGER c, INTEGER d)[\n  PAD\n  GIVE INTEGER(a) * b + c * d + v\n ]\n]\n";
  const struct {
    const char* call;
    const char* out;
    const char* message;
  } calls[] = {
      {"INDEX l: [1]\nOBJECT o: {k: 4}\nINTEGER n: 3\n"
       "GRAB i IN 3 [ DISPLAY[CALLEE(Six)(l, n, n - 1, 2, l[0], o.k), l] ]\n",
       "48 [1, 3]\n49 [1, 3, 3]\n50 [1, 3, 3, 3]", ""},
      {"INDEX l: []\nDISPLAY[CALLEE(Six)(l, Note(1), Note(2), 2.5, Note(3), -1)]\n",
       "note 1\nnote 2\nnote 3\n21", ""},
      {"INDEX l: []\nDISPLAY[CALLEE(Six)(l, 1, \"x\", 2, 3, 4)]\n",
       "", "b is INTEGER but got STRING"},
      {"INDEX l: []\nDISPLAY[CALLEE(Six)(l, 1, 2, 3, 4)]\n",
       "", "`Six` expects 6 argument(s), got 5"},
      {"INDEX l: []\nDISPLAY[CALLEE(Six)(l, 1, Note(2), 1 / 0, Note(3), 4)]\n",
       "note 2", "division by zero"},
      {"INDEX l: []\nDISPLAY[CALLEE(Six)(l, 1, 2, 3, 4, 5, 6)]\n",
       "", "`Six` expects 6 argument(s), got 7"},
      {"INDEX l: [1, 2]\nDISPLAY[CALLEE(Six)(l, l.Length(), l[1], l[0], 0, l.Length())]\n",
       "26", ""},
      {"DISPLAY[CALLEE(Seven)(1, 2, 3, 4, 5, 6, NULL), CALLEE(Seven)(1, 2, 3, 4, 5, 6, NEW B())]\n"
       "DISPLAY[CALLEE(Seven)(1, 2, 3, 4, 5, 6, {k: 1})]\n",
       "-3 22", "g is A but got OBJECT"},
      {"INTEGER a: 2\nDISPLAY[CALLEE(Eight)(5, a, a + 1, 3, 4, 5, 6, a - 1)]\n"
       "DISPLAY[CALLEE(Eight)(300, 1, 2, 3, 4, 5, 6, 7)]\n",
       "29", "too much recursion"},
      {"INTEGER s: 0\nGRAB i IN 4 [\n IF (CALLEE(Odd6)(i, 1, 2, 3, 4, 5))[ s: s + 1 ]\n"
       " IF (NOT CALLEE(Odd6)(i, i, 2, 3, 4, 0))[ s: s + 10 ] ELSE [ s: s + 100 ]\n]\nDISPLAY[s]\n"
       "INTEGER k: 0\nLOOP (CALLEE(Odd6)(k, 0, 0, 0, 0, 0) OR k < 3)[ k: k + 1 ]\nDISPLAY[k]\n",
       "402\n4", ""},
      {"INDEX l: [1]\nIF (CALLEE(Any6)(l, l, 1, 2.0, \"t\", l))[ DISPLAY[\"list\"] ]\n"
       "IF (CALLEE(Any6)(l, l, 1, 2.0, \"t\", 0))[ DISPLAY[\"zero\"] ] ELSE [ DISPLAY[\"not\"] ]\n"
       "DISPLAY[CALLEE(Any6)(1, 2, 3, 4, 5, \"six\") + CALLEE(Any6)(1, 2, 3, 4, 5, \"!\")]\n",
       "list\nnot\nsix!", ""},
      {"DISPLAY[CALLEE(Nine)(1, 2, 3, 4, 5, 6, 7, 8, 9)]\n",
       "45", ""},
      {"INDEX l: []\nCALLEE(Six)(l, 1, 2, 3, 4, 5)\nCALLEE(Put)(l, 2, 3, 4, 5)\n"
       "GRAB i IN 3 [ CALLEE(Put)(l, i, i, i, l.Length()) ]\nDISPLAY[l]\nCALLEE(Put)(l, 1, 2, 3)\n",
       "[1, 7, 2, 3, 6]", "`Put` expects 5 argument(s), got 4"},
      {"Box b: NEW Box()\nINDEX l: []\nDISPLAY[CALLEE(b.Six)(1, 2, 3, 4, 5, l), l, b.v]\n"
       "DISPLAY[CALLEE(b.Four)(2, 3, b.v, 2)]\nDISPLAY[CALLEE(b.Four)(\"x\", 3, 1, 2)]\n",
       "26 [4, 8, 13, 19, 26] 26\n84", "a is FLOAT but got STRING"},
      {"Box b: NEW Box()\nANY o: b\nGRAB i IN 3 [ DISPLAY[CALLEE(o.Four)(i, i, i, i)] ]\n"
       "o: {Four: Nine}\nDISPLAY[CALLEE(o.Four)(1, 2, 3, 4)]\n",
       "1\n3\n9", "`Nine` expects 9 argument(s), got 4"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    // Run in a function, so its names are locals.
    const std::string text = lead + "CREATE Main()[\n" + c.call + "]\nMain()\n";
    const std::string general = padded(marked(text, "CALLEE", "[", "][0]"), 0);
    for (int locals : {0, 10, 30}) {
      const std::string plain = padded(marked(text, "CALLEE", "", ""), locals);
      expect_same_at_every_budget(plain, general);
      expect_run_frees_all(c.call, plain, c.message, c.out);
    }
  }
}

// A local declared INTEGER, FLOAT or BOOL, passed to a parameter that takes
// its kind, is copied into the callee's frame with no test; it gives what the
// same argument read as an item (`[x][0]`, made the general way) gives at
// every budget, at every frame size: kinds a parameter takes, converts or
// refuses, parameters passed on, a site over methods of other classes, calls
// as conditions and statements, and recursion.
TEST(Calls, ALocalOfOneWordIsTheGeneralArgument) {
  const std::string lead =
      "INTEGER CREATE I3(INTEGER a, INTEGER b, INTEGER c)[\n PAD\n GIVE a * 100 + b * 10 + c\n]\n"
      "FLOAT CREATE F2(FLOAT a, FLOAT b)[\n PAD\n GIVE a / b\n]\n"
      "BOOL CREATE B2(BOOL a, BOOL b)[\n PAD\n GIVE a AND NOT b\n]\n"
      "ANY CREATE A2(ANY a, ANY b)[\n PAD\n GIVE [a, b]\n]\n"
      "STRING CREATE S1(STRING s)[\n PAD\n GIVE s\n]\n"
      "INTEGER CREATE Pass(FLOAT x)[\n PAD\n GIVE I3(1, 2, ARG(x))\n]\n"
      "CREATE Show(INTEGER a, BOOL b)[\n PAD\n DISPLAY[a, b]\n]\n"
      "INTEGER CREATE Down(INTEGER n, INTEGER k)[\n PAD\n IF (n <= 0)[ GIVE k ]\n INTEGER m: n - 1\n"
      " GIVE Down(ARG(m), ARG(k)) + 1\n]\n"
      "INTEGER CREATE Six(INTEGER a, FLOAT b, BOOL c, INTEGER d, INTEGER e, INTEGER f)[\n PAD\n"
      " IF (c)[ GIVE a + INTEGER(b) + d + e + f ]\n GIVE 0\n]\n"
      "CREATE P[\n INTEGER v: 1\n INTEGER CREATE M(INTEGER a, FLOAT b)[\n  PAD\n  GIVE v + a + INTEGER(b * 2)\n ]\n"
      " INTEGER CREATE Twice(INTEGER a)[\n  PAD\n  INTEGER b: a + 1\n  GIVE M(ARG(a), ARG(b))\n ]\n]\n"
      "CREATE Q[\n INTEGER CREATE M(FLOAT a, INTEGER b)[\n  PAD\n  GIVE INTEGER(a * 3) - b\n ]\n]\n";
  const struct {
    const char* call;
    const char* out;
    const char* message;
  } calls[] = {
      {"INTEGER a: 1\nINTEGER b: 2\nINTEGER c: 3\nDISPLAY[I3(ARG(a), ARG(b), ARG(c))]\n"
       "GRAB i IN 3 [\n INTEGER x: i * 2\n DISPLAY[I3(ARG(x), ARG(a), 7)]\n x: x + 1\n DISPLAY[I3(ARG(x), 0, 0)]\n]\n",
       "123\n17\n100\n217\n300\n417\n500", ""},
      {"INTEGER a: 3\nFLOAT b: 2.0\nDISPLAY[F2(ARG(a), ARG(b)), F2(ARG(b), ARG(a))]\n", "1.5 0.6666666666666666", ""},
      {"FLOAT x: 1.5\nDISPLAY[I3(1, 2, ARG(x))]\n", "", "c is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"BOOL t: TRUE\nBOOL u: FALSE\nDISPLAY[B2(ARG(t), ARG(u)), B2(ARG(u), ARG(t))]\nDISPLAY[I3(ARG(t), 1, 2)]\n",
       "TRUE FALSE", "a is INTEGER but got BOOL"},
      {"INTEGER n: 4\nFLOAT y: 0.5\nBOOL t: TRUE\nDISPLAY[A2(ARG(n), ARG(y)), A2(ARG(t), ARG(n))]\n",
       "[4, 0.5] [TRUE, 4]", ""},
      {"INTEGER n: 4\nDISPLAY[S1(ARG(n))]\n", "", "s is STRING but got INTEGER (use STRING(x) to convert)"},
      {"INTEGER z\nFLOAT w\nBOOL q\nDISPLAY[A2(ARG(z), ARG(w)), B2(ARG(q), ARG(q))]\n", "[0, 0.0] FALSE", ""},
      {"DISPLAY[Pass(3)]\n", "", "c is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"INTEGER n: 20\nINTEGER k: 5\nDISPLAY[Down(ARG(n), ARG(k))]\nn: 100000\nDISPLAY[Down(ARG(n), ARG(k))]\n",
       "25", "too much recursion"},
      {"INTEGER a: 1\nFLOAT b: 2.5\nBOOL c: TRUE\nINTEGER d: 4\n"
       "DISPLAY[Six(ARG(a), ARG(b), ARG(c), ARG(d), ARG(a), 6)]\n"
       "DISPLAY[Six(ARG(a), ARG(a), ARG(c), ARG(d), ARG(a), ARG(d))]\n"
       "DISPLAY[Six(ARG(a), ARG(b), ARG(b), ARG(d), ARG(a), 6)]\n",
       "14\n11", "c is BOOL but got FLOAT"},
      {"INTEGER i: 2\nFLOAT h: 1.5\nINDEX os: [NEW P(), NEW Q(), NEW P()]\n"
       "GRAB k IN os [ DISPLAY[k.M(ARG(i), ARG(i))] ]\nGRAB k IN os [ DISPLAY[k.M(ARG(i), ARG(h))] ]\n",
       "7\n4\n7\n6", "b is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"INTEGER a: 1\nBOOL t: TRUE\nIF (B2(ARG(t), ARG(t)))[ DISPLAY[\"yes\"] ] ELSE [ DISPLAY[\"no\"] ]\n"
       "LOOP (B2(ARG(t), FALSE) AND a < 3)[ a: a + 1 ]\nDISPLAY[a]\nShow(ARG(a), ARG(t))\nShow(ARG(t), ARG(a))\n",
       "no\n3\n3 TRUE", "a is INTEGER but got BOOL"},
      {"P p: NEW P()\nDISPLAY[p.Twice(3)]\n", "12", ""},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    // Run in a function, so its names are locals.
    const std::string text = lead + "CREATE Main()[\n" + c.call + "]\nMain()\n";
    const std::string general = padded(marked(text, "ARG", "[", "][0]"), 0);
    for (int locals : {0, 10, 30}) {
      const std::string plain = padded(marked(text, "ARG", "", ""), locals);
      expect_same_at_every_budget(plain, general);
      expect_run_frees_all(c.call, plain, c.message, c.out);
    }
  }
}

// `GIVE x` of a local declared INTEGER, FLOAT or BOOL, or of a constant of
// those kinds, is `GIVE [x][0]`, the
// general GIVE: the result's check, its widening and its errors, into every
// kind of place a call fills (a temporary, a local, a slot that held a list).
TEST(Calls, AGivenLocalOfOneWordIsTheGeneralGive) {
  const std::string lead =
      "INTEGER CREATE I(INTEGER n)[\n PAD\n INTEGER k: n * 2\n GIVE ARG(k)\n]\n"
      "FLOAT CREATE Wide(INTEGER n)[\n PAD\n GIVE ARG(n)\n]\n"
      "INTEGER CREATE Narrow(FLOAT x)[\n PAD\n GIVE ARG(x)\n]\n"
      "BOOL CREATE B(INTEGER n)[\n PAD\n BOOL b: n > 2\n GIVE ARG(b)\n]\n"
      "ANY CREATE A(FLOAT x)[\n PAD\n GIVE ARG(x)\n]\n"
      "STRING CREATE S(INTEGER n)[\n PAD\n GIVE ARG(n)\n]\n"
      "CREATE V(INTEGER n)[\n PAD\n GIVE ARG(n)\n]\n"
      "INTEGER CREATE Sum(INTEGER n)[\n PAD\n INTEGER s: 0\n GRAB i IN n [\n  IF (i == 5)[ GIVE ARG(s) ]\n"
      "  s: s + i\n ]\n LOOP (s > 0)[\n  s: s - 4\n  IF (s < 3)[ GIVE ARG(s) ]\n ]\n GIVE ARG(s)\n]\n"
      "INTEGER CREATE Down(INTEGER n)[\n PAD\n IF (n <= 0)[ GIVE ARG(n) ]\n INTEGER m: Down(n - 1) + 1\n"
      " GIVE ARG(m)\n]\n"
      "CREATE P[\n FLOAT v: 1.5\n FLOAT CREATE Get(FLOAT by)[\n  PAD\n  FLOAT r: v + by\n  GIVE ARG(r)\n ]\n]\n"
      "FLOAT CREATE C1(INTEGER n)[\n PAD\n IF (n > 0)[ GIVE ARG(2) ]\n GIVE ARG(0.5)\n]\n"
      "INTEGER CREATE C2()[\n PAD\n GIVE ARG(1.5)\n]\n"
      "BOOL CREATE C3(INTEGER n)[\n PAD\n IF (n > 0)[ GIVE ARG(TRUE) ]\n GIVE ARG(FALSE)\n]\n"
      "CREATE C4()[\n PAD\n GIVE ARG(7)\n]\nANY CREATE C5()[\n PAD\n GIVE ARG(3)\n]\n";
  const struct {
    const char* call;
    const char* out;
    const char* message;
  } calls[] = {
      {"DISPLAY[I(3), I(-4) + I(1)]\nINTEGER a: I(5)\nANY h: [1]\nh: I(2)\nDISPLAY[a, h]\n", "6 -6\n10 4", ""},
      {"DISPLAY[Wide(3)]\nDISPLAY[Narrow(2.0)]\n", "3.0",
       "return value is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"DISPLAY[B(1), B(3), A(0.5)]\nIF (B(4))[ DISPLAY[\"yes\"] ]\nDISPLAY[S(1)]\n", "FALSE TRUE 0.5\nyes",
       "return value is STRING but got INTEGER (use STRING(x) to convert)"},
      {"V(0)\n", "", "VOID function `V` cannot GIVE a value"},
      {"DISPLAY[Sum(3), Sum(9), Sum(20)]\n", "-1 10 10", ""},
      {"DISPLAY[Down(30)]\nDISPLAY[Down(100000)]\n", "30", "too much recursion"},
      {"P p: NEW P()\nFLOAT t: p.Get(1.0) + p.Get(2)\nDISPLAY[t]\n", "6.0", ""},
      {"DISPLAY[C1(1), C1(0), C3(1), C3(0), C5()]\nANY h: [1]\nh: C1(1)\nDISPLAY[h]\nDISPLAY[C2()]\n",
       "2.0 0.5 TRUE FALSE 3\n2.0", "return value is INTEGER but got FLOAT (use INTEGER(x) to convert)"},
      {"C4()\n", "", "VOID function `C4` cannot GIVE a value"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    const std::string text = lead + "CREATE Main()[\n" + c.call + "]\nMain()\n";
    const std::string general = padded(marked(text, "ARG", "[", "][0]"), 0);
    for (int locals : {0, 30}) {
      const std::string word = padded(marked(text, "ARG", "", ""), locals);
      expect_same_at_every_budget(word, general);
      expect_run_frees_all(c.call, word, c.message, c.out);
    }
  }
}

// A frame of every size up to the machine stack's: the slots after the
// arguments start null, so lists a frame held in the same place (still held
// elsewhere) are not let go of again by a callee whose declarations did not
// run (an early GIVE). The same with a frame too large
// for the machine stack (PAD of 30).
TEST(Calls, EveryLocalOfAFrameStartsNull) {
  for (int k = 0; k <= 15; ++k) {
    SCOPED_TRACE(k);
    std::string texts, skipped, sum = "0";
    for (int i = 0; i < k; ++i) {
      const std::string n = std::to_string(i);
      texts += " INDEX s" + n + ": [n + " + n + "]\n keep.Add(s" + n + ")\n";
      skipped += i % 2 ? " INDEX u" + n + ": [n]\n" : " STRING u" + n + ": STRING(n)\n";
      sum += " + s" + n + "[0]";
    }
    const std::string text = "INDEX keep: []\nINTEGER CREATE Fill(INTEGER n)[\n PAD\n" + texts + " GIVE " + sum +
                             "\n]\nSTRING CREATE Skip(INTEGER n)[\n PAD\n IF (n >= 0)[ GIVE \"skip\" ]\n" +
                             skipped + " GIVE \"no\"\n]\nCREATE Main()[\n GRAB i IN 3 [\n  INTEGER a: Fill(i)\n  STRING b: Skip(i)\n  DISPLAY[a, b]\n ]\n]\n"
                             "Main()\nDISPLAY[keep]\n";
    std::string out, kept;
    for (int i = 0; i < 3; ++i) {
      int sum = 0;
      for (int j = 0; j < k; ++j) {
        sum += i + j;
        kept += std::string(kept.empty() ? "" : ", ") + "[" + std::to_string(i + j) + "]";
      }
      out += std::to_string(sum) + " skip\n";
    }
    out += "[" + kept + "]";
    expect_same_at_every_budget(padded(text, 0), padded(text, 30));
    expect_run_frees_all("frame", padded(text, 0), "", out);
  }
}

// A declared class takes NULL as it is, an instance of it or of a class that
// rides it, and nothing else: as a parameter, a local, a result and a field.
TEST(Calls, AClassTypeTakesNullAndItsInstances) {
  const struct {
    const char* value;
    const char* out;
    const char* message;
  } rows[] = {
      {"NULL", "TRUE\nTRUE", ""},
      {"NEW A()", "FALSE\nFALSE", ""},
      {"NEW B()", "FALSE\nFALSE", ""},
      {"NEW C()", "", "p is A but got C"},
      {"{k: 1}", "", "p is A but got OBJECT"},
      {"3", "", "p is A but got INTEGER"},
      {"Back(NEW C())", "", "return value is A but got C"},
  };
  for (const auto& r : rows) {
    const std::string source = std::string(
                                   "CREATE A[\n INTEGER k: 1\n]\nCREATE B RIDE A[\n INTEGER j: 2\n]\nCREATE C[\n"
                                   " INTEGER k: 1\n]\nA CREATE Pass(A p)[\n A mine: p\n GIVE mine\n]\n"
                                   "A CREATE Back(ANY v)[ GIVE v ]\nCREATE Box[\n A Held\n]\nBox b: NEW Box()\n"
                                   "GRAB i IN 2 [\n b.Held: Pass(") +
                               r.value + ")\n DISPLAY[b.Held == NULL]\n]\n";
    expect_run_frees_all(r.value, source, r.message, r.out);
  }
}

// `NEW C(...)` and a call of the class by name make their arguments in the
// constructor's frame; a constructor with a frame too large for that takes
// the general way. Both give the same, with the fields' initial values
// (which may run code) set after the arguments are made and the
// constructor's checks made after those.
TEST(Calls, NewMakesWhatTheGeneralWayMakes) {
  const std::string classes =
      "INTEGER CREATE Note(INTEGER v)[\n DISPLAY[\"note\", v]\n GIVE v\n]\n"
      "INTEGER CREATE Fail(INTEGER v)[ GIVE v / 0 ]\n"
      "CREATE P[\n INTEGER k: Note(1)\n FLOAT y: 0.0\n INDEX l\n CREATE New(FLOAT b, INDEX l2)[\n  PAD\n  y: b\n"
      "  l: l2\n  l2.Add(k)\n ]\n]\n"
      "CREATE Q[\n INTEGER k: Fail(1)\n CREATE New(INTEGER a)[ PAD ]\n]\n"
      "CREATE E[\n INTEGER k: 2\n]\n"
      "CREATE R[\n INTEGER d\n R next\n CREATE New(INTEGER n, R after)[\n  PAD\n  d: n\n  next: after\n"
      "  IF (n > 0)[ next: MAKE R(n - 1, NULL) ]\n ]\n]\n";
  const char* makes[] = {
      "INDEX l: []\nP p: MAKE P(2, l)\nDISPLAY[p.y, p.l, l]\n",
      "INDEX l: []\nP p: MAKE P(Note(3), l)\nP q: MAKE P(1.5, l)\nDISPLAY[q.y, l]\n",
      "P p: MAKE P(\"x\", [])\n",
      "P p: MAKE P(1)\n",
      "P p: MAKE P(Fail(2), [])\n",
      "Q q: MAKE Q(1)\n",
      "E e: MAKE E()\nDISPLAY[e.k]\nE x: MAKE E(1)\n",
      "R r: MAKE R(3, NULL)\nDISPLAY[r.next.next.next.d, r.next.next.next.next == NULL]\n",
      "R r: MAKE R(3, MAKE R(0, NULL))\nDISPLAY[r.d]\nR deep: MAKE R(250, NULL)\n",
  };
  for (const char* make : makes)
    for (const char* by : {"NEW ", ""})
      for (int locals : {0, 10}) {
        SCOPED_TRACE(make);
        const std::string text = with(classes + make, "MAKE ", by);
        expect_same_at_every_budget(padded(text, locals), padded(text, 30));
      }
}

// A coroutine's body calls functions of every frame size between its waits.
TEST(Calls, ACoroutineCallsFramesOfEverySize) {
  const std::string source =
      "INTEGER CREATE Small(INTEGER n)[ GIVE n + 1 ]\n"
      "INDEX CREATE Mid(INDEX l, INTEGER n)[\n PAD10\n l.Add(Small(n))\n GIVE l\n]\n"
      "INDEX CREATE Big(INDEX l, INTEGER n)[\n PAD30\n GIVE Mid(Mid(l, n), n * 2)\n]\n"
      "CREATE Player[\n"
      " CREATE Run(INTEGER rounds)[\n"
      "  INDEX l: []\n"
      "  GRAB i IN rounds [\n"
      "   l: Big(l, i)\n"
      "   WAIT 1\n"
      "   DISPLAY[l]\n"
      "  ]\n"
      " ]\n"
      "]\n";
  std::string text = source;
  for (auto [mark, locals] : {std::pair{"PAD10", 10}, std::pair{"PAD30", 30}})
    text.replace(text.find(mark), std::string_view(mark).size(), padded("PAD", locals));
  auto program = parse_program(text);
  ASSERT_TRUE(program) << program.error().message;
  TestHost host;
  Interpreter interp("co.zx");
  ASSERT_TRUE(interp.run_program(*program, host));
  auto self = interp.instantiate_by_name("Player", {}, host);
  ASSERT_TRUE(self) << self.error().message;
  auto co = interp.start_coroutine(&*self, "Run", {XValue::integer(3)}, host);
  ASSERT_TRUE(co) << co.error().message;
  for (int round = 0; round < 4; ++round) {
    auto r = interp.resume_coroutine(*co, host);
    ASSERT_TRUE(r) << r.error().message;
  }
  EXPECT_EQ(host.lines, (std::vector<std::string>{"[1, 1]", "[1, 1, 2, 3]", "[1, 1, 2, 3, 3, 5]"}));
}

// A method of THIS called by its name alone, and a method called on a
// receiver that is not a local (`THIS.M(..)`, `l[0].M(..)`), give what the
// general call of the same method gives (`[M][0](..)`, a bound method), at
// every budget and every argument count, wherever the call stands: as a
// value, a statement, both sides of a GIVE, recursion; with arguments of the
// wrong kind or count. So do calls of a global by name, first and later,
// the global holding a function or not.
TEST(Calls, AMethodOfThisOrOfAValueIsTheGeneralCall) {
  const char* pieces[] = {"n", "3", "n - 1", "l.Length()", "v", "n * 2", "7", "l[0].v"};
  const struct {
    const char* name;
    const char* run;
    const char* message;  // null: the wrong argument's, which depends on the count
  } runs[] = {
      {"plain", "b.Run(3, l)\nb.Run(1, l)\n", ""},
      {"too deep", "b.Run(300, l)\n", "too much recursion"},
      {"wrong argument", "b.Bad(l)\n", nullptr},
  };
  for (size_t k : {0, 1, 2, 3, 5, 6, 8}) {
    std::string params, sum = "v * 10", args, bad;
    for (size_t i = 0; i < k; ++i) {
      const std::string a = "a" + std::to_string(i);
      params += (i ? ", INTEGER " : "INTEGER ") + a;
      sum += " + " + a + " * " + std::to_string(i + 1);
      args += (i ? ", " : "") + std::string(pieces[i]);
      bad += (i ? ", " : "") + std::string(i + 1 == k ? "\"x\"" : pieces[i]);
    }
    if (k == 0) bad = "1";
    const std::string lead =
        "CREATE Box[\n INTEGER v: 1\n INTEGER CREATE M(" + params + ")[\n  v: v + 1\n  GIVE " + sum + "\n ]\n"
        " INTEGER CREATE Two(INTEGER n, INDEX l)[\n  GIVE CALLEE(M)(" + args + ") + CALLEE(M)(" + args + ")\n ]\n"
        " INTEGER CREATE Down(INTEGER n, INDEX l)[\n  IF (n == 0)[ GIVE CALLEE(M)(" + args + ") ]\n"
        "  GIVE CALLEE(Down)(n - 1, l) + 1\n ]\n"
        " CREATE Run(INTEGER n, INDEX l)[\n  INTEGER s: CALLEE(M)(" + args + ")\n  CALLEE(M)(" + args + ")\n"
        "  s: s + CALLEE(THIS.M)(" + args + ")\n  CALLEE(THIS.M)(" + args + ")\n"
        "  s: s + CALLEE(l[0].M)(" + args + ")\n  CALLEE(l[0].M)(" + args + ")\n"
        "  DISPLAY[s, CALLEE(Two)(n, l), CALLEE(Down)(n, l), v, l[0].v]\n ]\n"
        " CREATE Bad(INDEX l)[\n  INTEGER n: 2\n  DISPLAY[CALLEE(l[0].M)(" + args + ")]\n"
        "  DISPLAY[CALLEE(M)(" + bad + ")]\n ]\n]\n"
        "Box b: NEW Box()\nINDEX l: [NEW Box()]\n";
    for (const auto& r : runs) {
      SCOPED_TRACE(std::to_string(k) + " " + r.name);
      const std::string text = lead + r.run;
      const std::string plain = marked(text, "CALLEE", "", "");
      expect_same_at_every_budget(plain, marked(text, "CALLEE", "[", "][0]"));
      ScriptRun run(plain);
      std::string message = r.message ? r.message : "`M` expects 0 argument(s), got 1";
      if (!r.message && k) message = "a" + std::to_string(k - 1) + " is INTEGER but got STRING";
      EXPECT_EQ(run.message(), message);
    }
  }
  const std::string globals =
      "INTEGER CREATE Sq(INTEGER n)[ GIVE n * n ]\nANY h: 5\n"
      "GRAB i IN 2 [ DISPLAY[CALLEE(Sq)(i + 2)] ]\nh: Sq\nGRAB i IN 2 [ DISPLAY[CALLEE(h)(i + 4)] ]\n"
      "h: 5\nDISPLAY[CALLEE(h)(1)]\n";
  expect_same_at_every_budget(marked(globals, "CALLEE", "", ""), marked(globals, "CALLEE", "[", "][0]"));
  ScriptRun run(marked(globals, "CALLEE", "", ""));
  EXPECT_EQ(run.out(), "4\n9\n16\n25");
  EXPECT_NE(run.message(), "");
}

// A built-in method called on a receiver in a local or a computed one
// (`[r][0]`) gives what the same call at the end of a chain long enough to be
// walked link by link (the general member call) gives, at every budget: every
// kind with built-ins and the kinds without, methods of each with right and
// wrong arguments, an OBJECT's own entry of the method's name, arguments that
// run code and change the receiver, and work the budget stops.
TEST(Calls, ABuiltinMethodCallIsTheGeneralCall) {
  const std::string lead =
      "CREATE Bag[\n INDEX items\n CREATE New()[ items: [] ]\n"
      " INTEGER CREATE Add(INTEGER v)[\n  items.Add(v)\n  GIVE items.Length()\n ]\n"
      " INTEGER CREATE Find(INTEGER v)[ GIVE v * 2 ]\n STRING CREATE Trim()[ GIVE \"bag\" ]\n]\n"
      "INTEGER CREATE Tw(INTEGER n)[ GIVE n * 2 ]\n"
      "INDEX CREATE Grow(INDEX l)[\n l.Add(9)\n GIVE l\n]\n"
      "STRING CREATE Cut(INDEX l)[\n l.Clear()\n GIVE \",\"\n]\n";
  const char* calls[] = {
      "STRING t: \" a-b-c \"\nDISPLAY[RECV(t).Trim(), RECV(t).Upper(), RECV(t).Lower(), RECV(t).Length()]\n"
      "DISPLAY[RECV(t).Split(\"-\"), RECV(t).Replace(\"-\", \"+\"), RECV(t).Contains(\"b\"), RECV(t).StartsWith(\" a\")]\n"
      "DISPLAY[RECV(t).Replace(\"\", \".\"), RECV(t).Split(\"\"), RECV(t).Contains(\"\"), RECV(t).StartsWith(\"\")]\n",
      "STRING t: \"x\"\nDISPLAY[RECV(t).Find(\"x\")]\n",
      "STRING t: \"Straße\"\nDISPLAY[RECV(t).Upper(), RECV(t).Length(), RECV(t).Replace(\"ß\", 7), RECV(t).Split(1)]\n",
      "STRING t: \"x\"\nDISPLAY[RECV(t).Replace(\"x\")]\n",
      "STRING t: \"x\"\nDISPLAY[RECV(t).Split()]\n",
      "STRING t: \"x\"\nDISPLAY[RECV(t).Contains(\"x\", 1)]\n",
      "STRING t: \"x\"\nDISPLAY[RECV(t).Pop()]\n",
      "STRING t: \"x\"\nDISPLAY[RECV(t).Replace([1, [2]], {k: 1})]\n",
      "INDEX l: [3, 1, 2]\nDISPLAY[RECV(l).Find(2), RECV(l).Contains(5), RECV(l).Join(\"-\"), RECV(l).Copy()]\n"
      "RECV(l).Insert(1, 8)\nRECV(l).Reverse()\nDISPLAY[l, RECV(l).Pop(), RECV(l).Remove(0), l]\n"
      "RECV(l).Clear()\nDISPLAY[l, RECV(l).Pop(), RECV(l).Join()]\n",
      "INDEX l: [1]\nDISPLAY[RECV(l).Insert(5, 1)]\n",
      "INDEX l: [1]\nDISPLAY[RECV(l).Insert(\"a\", 1)]\n",
      "INDEX l: [1]\nDISPLAY[RECV(l).Split(\",\")]\n",
      "INDEX l: [1, 2]\nDISPLAY[RECV(l).Find(Grow(l).Length()), l]\nDISPLAY[RECV(l).Join(Cut(l)), l]\n",
      "INDEX l: [1, 2]\nDISPLAY[RECV(l).Insert(Grow(l).Length() - 3, Cut(l)), l]\n",
      "VECTOR v: VECTOR(3, 4, 0)\nVECTOR w: VECTOR(1, 0, 0)\n"
      "DISPLAY[RECV(v).Normalize(), RECV(v).Dot(w), RECV(v).Cross(w), RECV(v).Distance(w)]\n"
      "DISPLAY[RECV(v).Dot(1)]\n",
      "VECTOR v: VECTOR(0, 0, 0)\nDISPLAY[RECV(v).Normalize(), RECV(v).Trim()]\n",
      "OBJECT o: {b: 2, a: 1}\nDISPLAY[RECV(o).Keys(), RECV(o).Has(\"a\"), RECV(o).Remove(\"b\"), o, RECV(o).Length()]\n"
      "DISPLAY[RECV(o).Remove(\"zz\"), RECV(o).Remove(1), RECV(o).Trim()]\n",
      "OBJECT o: {Keys: Tw, Find: 3, Split: \"no\"}\nDISPLAY[RECV(o).Keys(4)]\nDISPLAY[RECV(o).Split(\",\")]\n"
      "DISPLAY[RECV(o).Find(1)]\n",
      "OBJECT o: {k: 1}\nINDEX seen: []\nGRAB i IN 3 [\n IF (i == 1)[ o[\"Keys\"]: Tw ]\n"
      " seen.Add(RECV(o).Keys(i))\n]\nDISPLAY[seen]\n",
      "Bag b: NEW Bag()\nDISPLAY[RECV(b).Find(4), RECV(b).Trim(), RECV(b).Add(1)]\nDISPLAY[RECV(b).Split(\",\")]\n",
      "INDEX l: [NEW Bag(), \" x \", NEW Bag(), \"y \", {Trim: 1}]\nGRAB r IN l [ DISPLAY[RECV(r).Trim()] ]\n",
      "INDEX l: [[5, 6], NEW Bag()]\nGRAB r IN l [ DISPLAY[RECV(r).Find(6)] ]\n",
      "ANY r: 7\nDISPLAY[RECV(r).Trim()]\n",
      "ANY r: NULL\nDISPLAY[RECV(r).Contains(1)]\n",
      "OBJECT h: {v: \" a,b \", l: [3, 4], p: VECTOR(1, 2, 2)}\nSTRING sep: \",\"\n"
      "DISPLAY[RECV(h.v).Split(sep), RECV(h.v).Trim(), RECV(h.l).Find(4), RECV(h.l).Join(sep), RECV(h.p).Normalize()]\n"
      "DISPLAY[RECV(h.l).Pop(), h, RECV(h.l).Insert(0, sep), h, RECV(h.l).Clear(), h]\n"
      "DISPLAY[RECV(h.x).Trim()]\n",
      "INDEX g: [[1, 2], \"a2\", [2], \"b\", {k: 2}, VECTOR(2, 0, 0)]\nGRAB k IN 6 [ DISPLAY[RECV(g[k]).Contains(2)] ]\n",
      "STRING G: \"hello\"\nOBJECT K: {a: \"x\"}\nINDEX CREATE Use(STRING by)[ GIVE [RECV(G).Replace(\"l\", by), RECV(K.a).Upper()] ]\n"
      "DISPLAY[Use(\"L\")]\nG: \"\"\nDISPLAY[Use(\"\")]\nK: {}\nDISPLAY[Use(\"\")]\n",
      "CREATE Named[\n STRING name: \"ab\"\n INDEX CREATE Of(STRING p)[ GIVE [RECV(name).StartsWith(p), RECV(name).Split(p)] ]\n]\n"
      "Named m: NEW Named()\nDISPLAY[m.Of(\"a\"), m.Of(\"b\")]\n",
      "STRING t: \"ab\"\nGRAB i IN 7 [ t: RECV(t).Replace(\"b\", \"bb\") + RECV(t) ]\n"
      "DISPLAY[RECV(t).Length(), RECV(t).Split(\"b\").Length(), RECV(t).Contains(\"ba\")]\n",
  };
  // Past this many links a chain is walked link by link, the call on its end the general one.
  const int links = 24;
  std::string open, close;
  for (int i = 0; i < links; ++i) {
    open += "[";
    close += "]";
  }
  for (int i = 0; i < links; ++i) close += "[0]";
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    const std::string text = lead + call;
    const std::string general = marked(text, "RECV", open, close);
    expect_same_at_every_budget(marked(text, "RECV", "", ""), general);
    expect_same_at_every_budget(marked(text, "RECV", "[", "][0]"), general);
  }
}

}  // namespace
}  // namespace zub::x::test
