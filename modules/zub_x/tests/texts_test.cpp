// Texts compared, used as keys and built piece by piece: however a text was
// made, equal bytes compare equal and find the same key, and a text built in
// place is the text, and costs the steps, of joining it.

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// Ways of making the text `w` (its halves `a` and `b`) at run time, each
// the body of a function that gives it.
const char* const kMakings[] = {
    "GIVE \"{w}\"",
    "GIVE \"{a}\" + \"{b}\"",
    "GIVE \"\" + \"{a}\" + \"\" + \"{b}\"",
    "GIVE [\"{a}\", \"{b}\"].Join(\"\")",
    "GIVE \"{W}\".Lower()",
    "GIVE \"  {w} \".Trim()",
    "GIVE \"{a}-{b}\".Replace(\"-\", \"\")",
    "GIVE (\"x,\" + \"{w}\").Split(\",\")[1]",
    "STRING t: \"\"\n  t: t + \"{a}\"\n  t: t + \"{b}\"\n  GIVE t",
    "STRING t: \"\"\n  t: t + \"{a}\" + \"{b}\"\n  GIVE t",
    "OBJECT o: {{{w}: 1}}\n  GIVE o.Keys()[0]",
    "STRING t: \"\"\n  GRAB i IN \"{w}\".Length() [ t: t + \"{w}\"[i] ]\n  GIVE t",
    "STRING t: \"\"\n  GRAB c IN \"{w}\" [ t: t + c ]\n  GIVE t",
    // Joins of a record's fields stored by a statement: into a local made or
    // set, and into a field.
    "OBJECT r: {{x: \"{a}\", y: \"{b}\"}}\n  STRING t: r.x + \"\" + r.y\n  GIVE t",
    "OBJECT r: {{x: \"{a}\", y: \"{b}\"}}\n  STRING t: \"\"\n  t: r.x + \"\" + r.y\n  GIVE t",
    "OBJECT r: {{x: \"{a}\", y: \"{b}\", z: 0}}\n  r.z: r.x + \"\" + r.y\n  GIVE r.z",
};

TEST(Texts, EqualTextsMadeDifferentWaysCompareAndFindKeysAlike) {
  // A short text, and one past the bytes a comparison does for free.
  std::string long_word;
  for (int i = 0; i < 14; ++i) long_word += "crate";
  for (const std::string& w : {std::string("crate"), long_word}) {
    const std::string near = w.substr(0, w.size() - 1) + "a";  // same length, last byte lower
    std::string upper = w;
    for (char& c : upper) c = char(c - 32);
    const std::string a = w.substr(0, 2), b = w.substr(2);
    for (const char* making : kMakings) {
      const std::string body = fmt::format(fmt::runtime(making), fmt::arg("w", w), fmt::arg("W", upper),
                                           fmt::arg("a", a), fmt::arg("b", b));
      SCOPED_TRACE(w.size() > 10 ? "long: " + body : body);
      const std::string source = fmt::format(
          "STRING CREATE Make()[\n  {body}\n]\n"
          "INTEGER CREATE Which(STRING s)[\n"
          "  IF (s == \"{near}\")[ GIVE 1 ] ELSE IF (s == \"{w}\")[ GIVE 2 ]\n"
          "  GIVE 3\n"
          "]\n"
          "STRING v: Make()\n"
          "OBJECT o: {{}}\n"
          "GRAB i IN 10 [ o[\"k\" + STRING(i)]: i ]\n"
          "o[\"{w}\"]: 0\n"
          "o[v]: o[v] + 1\n"
          "OBJECT small: {{{w}: 5}}\n"
          "DISPLAY[v == \"{w}\", \"{w}\" == v, v != \"{w}\", v == \"{near}\", v > \"{near}\", v < \"{w}z\"]\n"
          "DISPLAY[Which(v), Which(Make()), o[\"{w}\"], o.Length(), small[v], small.{w}]\n"
          "DISPLAY[[\"x\", \"{w}\"].Find(v), [v].Contains(\"{w}\"), [\"{near}\"].Contains(v)]\n",
          fmt::arg("body", body), fmt::arg("w", w), fmt::arg("near", near));
      ScriptRun run(source);
      EXPECT_EQ(run.message(), "");
      EXPECT_EQ(run.out(), "TRUE TRUE FALSE FALSE TRUE TRUE\n2 2 1 11 5 5\n1 TRUE FALSE");
    }
  }
}

// Pieces of every kind joined in one chain, the text growing as it goes,
// give each piece's display text; a key joined from numbers finds the key
// written out.
TEST(Texts, ChainsOfPiecesGiveEachPiecesText) {
  struct Row {
    const char* expr;
    const char* shown;
  } rows[] = {
      {"1 + \":\" + -2", "1:-2"},
      {"\"\" + 9223372036854775807 + (-9223372036854775807 - 1)", "9223372036854775807-9223372036854775808"},
      {"\"x\" + 2.0 + 3 + TRUE + NULL + [1, \"a\"] + {k: \"v\"} + 0.1", "x2.03TRUENULL[1, \"a\"]{\"k\": \"v\"}0.1"},
      {"STRING(12) + 3 + \"\" + 4", "1234"},
  };
  for (const Row& r : rows) {
    ScriptRun run(fmt::format("DISPLAY[{}]\n", r.expr));
    EXPECT_EQ(run.message(), "") << r.expr;
    EXPECT_EQ(run.out(), r.shown) << r.expr;
  }
  ScriptRun keys(
      "OBJECT grid: {}\nGRAB i IN 3 [ grid[i + \":\" + i * 2]: i ]\n"
      "DISPLAY[grid[\"2:4\"], grid[1 + \":\" + 2], grid.Length()]\n");
  EXPECT_EQ(keys.out(), "2 1 3");
}

// Keys joined again after thousands of other joins, some still held and some
// let go, each find their own entry; a joined key grown afterwards leaves the
// table's key as it was.
TEST(Texts, KeysJoinedAgainAmongManyOtherJoinsFindTheirEntries) {
  ScriptRun run("OBJECT t: {}\n"
                "INDEX held: []\n"
                "GRAB i IN 300 [ t[\"k\" + i + \":\" + (i % 7)]: i ]\n"
                "INTEGER junk: 0\n"
                "GRAB j IN 5000 [\n"
                "  STRING s: \"j\" + j + \".\"\n"
                "  IF (j % 9 == 0)[ held.Add(s) ]\n"
                "  junk: junk + s.Length()\n"
                "]\n"
                "INTEGER sum: 0\n"
                "GRAB i IN 300 [ IF (t.Has(\"k\" + i + \":\" + (i % 7)))[ sum: sum + t[\"k\" + i + \":\" + (i % 7)] ] ]\n"
                "STRING a: \"k\" + 5 + \":\" + 5\n"
                "a: a + \"x\"\n"
                "DISPLAY[sum, junk, held.Length(), held[2] == \"j\" + 18 + \".\", t.Has(\"k5:5\"), t.Has(a), a, t.Keys()[5]]\n");
  EXPECT_EQ(run.message(), "");
  EXPECT_EQ(run.out(), "44850 28890 556 TRUE TRUE FALSE k5:5x k5:5");
}

// A short text joined at run time is shared with the next join that makes
// the same text: adding to it in a local, by one piece, by a chain of them or
// at the head of a long chain, or after it became a key, leaves the text the
// join makes again, and the key, as they were.
TEST(Texts, TextsJoinedAgainStayWhatTheyWere) {
  std::string long_chain = "Key(1)";
  for (int i = 0; i < 20; ++i) long_chain += " + \"a\"";
  ScriptRun run("STRING CREATE Key(INTEGER n)[ GIVE \"k\" + n + \":\" ]\n"
                "VOID CREATE Go()[\n"
                "  STRING a: Key(1)\n  a: a + \"x\"\n"
                "  STRING b: Key(1)\n  b: b + \"y\" + \"z\"\n"
                "  STRING c: Key(1)\n  OBJECT o: {}\n  o[c]: 7\n  c: c + \"!\"\n"
                "  STRING d: " + long_chain + "\n"
                "  DISPLAY[a, b, c, d.Length(), Key(1), o.Keys(), o[Key(1)], Key(1) == \"k1:\"]\n"
                "]\nGo()\nGo()\n");
  EXPECT_EQ(run.message(), "");
  const std::string line = "k1:x k1:yz k1:! 23 k1: [\"k1:\"] 7 TRUE";
  EXPECT_EQ(run.out(), line + "\n" + line);
}

// A character read by position or taken by GRAB is a text of its own: adding
// to it leaves the same character read again, and the literal, as they were.
TEST(Texts, CharactersReadByPositionStayThemselves) {
  ScriptRun run(
      "STRING CREATE F()[\n  STRING c: \"abc\"[1]\n  c: c + \"x\"\n  c: c + \"y\" + \"z\"\n  GIVE c\n]\n"
      "STRING CREATE G()[\n  STRING s: \"\"\n  GRAB c IN \"ab\" [\n    c: c + \"!\"\n    s: s + c\n  ]\n  GIVE s\n]\n"
      "DISPLAY[F(), \"abc\"[1], \"abc\"[1] == \"b\", \"b\", F(), \"\u00e9t\u00e9\"[2], G(), G(), \"ab\"[0]]\n");
  EXPECT_EQ(run.message(), "");
  EXPECT_EQ(run.out(), "bxyz b TRUE b bxyz \u00e9 a!b! a!b! a");
}

// Upper, Lower and Trim of a text in a place make each short text once; on
// a place or not (a call result, a computed list's item), with arguments or
// none, a result made again is the same text, adding to one leaves the next
// and the receiver as they were, and it finds the key it was stored under.
// Texts over the bounds of the made ones (41 bytes) and characters outside
// ASCII convert as they always have.
TEST(Texts, CasesAndTrimsMadeAgainStayWhatTheyWere) {
  const std::string a38(38, 'a'), b39(39, 'b'), a40(40, 'a');
  struct Row {
    std::string text, upper, lower, trim;  // as the script writes them
  } rows[] = {
      {"w", "W", "w", "w"},
      {"Ab c", "AB C", "ab c", "Ab c"},
      {"", "", "", ""},
      {"  pad me  ", "  PAD ME  ", "  pad me  ", "pad me"},
      {"\\t x \\n", "\\t X \\n", "\\t x \\n", "x"},
      {"\u00df", "SS", "\u00df", "\u00df"},
      {"\u00c9T\u00c9", "\u00c9T\u00c9", "\u00e9t\u00e9", "\u00c9T\u00c9"},
      {a38 + " B", std::string(38, 'A') + " B", a38 + " b", a38 + " B"},
      {" " + b39 + "c", " " + std::string(39, 'B') + "C", " " + b39 + "c", b39 + "c"},
      {a40 + "B", std::string(40, 'A') + "B", a40 + "b", a40 + "B"},
  };
  auto bytes = [](std::string t) { return with(with(std::move(t), "\\t", "\t"), "\\n", "\n"); };
  for (const Row& r : rows) {
    for (const auto& [call, made] : {std::pair{"s.Upper()", r.upper}, std::pair{"s.Lower()", r.lower},
                                     std::pair{"s.Trim()", r.trim}, std::pair{"rec.t.Upper()", r.upper},
                                     std::pair{"l[0].Lower()", r.lower}, std::pair{"g.Trim()", r.trim},
                                     std::pair{"s.Upper", r.upper}, std::pair{"[s][0].Lower(1)", r.lower},
                                     std::pair{"(s + \"\").Trim()", r.trim}}) {
      const std::string source = fmt::format(
          "STRING g: \"\"\n"
          "VOID CREATE Go(STRING s)[\n  OBJECT o: {{}}\n  OBJECT rec: {{t: s}}\n  INDEX l: [s]\n  g: s\n"
          "  GRAB i IN 3 [\n    STRING u: {0}\n    o[{0}]: i\n"
          "    DISPLAY[u]\n    u: u + \"|\"\n    DISPLAY[u, o[\"{1}\"], o.Length()]\n  ]\n  DISPLAY[s]\n]\n"
          "Go(\"{2}\")\n",
          call, made, r.text);
      const std::string once = bytes(made) + "\n" + bytes(made) + "| ";
      ScriptRun run(source);
      EXPECT_EQ(run.message(), "") << source;
      EXPECT_EQ(run.out(), once + "0 1\n" + once + "1 1\n" + once + "2 1\n" + bytes(r.text)) << source;
    }
  }
  // Stopped by the budget where the general path (`[t][0]`, no place) stops.
  const std::string budgeted =
      "VOID CREATE Go()[\n  OBJECT o: {}\n  GRAB t IN [\"w\", \" Ab \", \"\u00df\", \"" + a40 + "B\"] [\n"
      "    STRING u: RECV(t).Upper() + RECV(t).Lower() + RECV(t).Trim()\n    o[RECV(t).Lower()]: u\n"
      "    DISPLAY[u, o.Length()]\n  ]\n]\nGo()\n";
  expect_same_at_every_budget(marked(budgeted, "RECV", "", ""), marked(budgeted, "RECV", "[", "][0]"));
  // A site whose receiver stops being a text calls what the receiver has.
  ScriptRun mixed(
      "CREATE P[\n  STRING CREATE Upper()[ GIVE \"mine\" ]\n]\n"
      "VOID CREATE Go()[\n  P p: NEW P\n  ANY q: \" ab \"\n  OBJECT rec: {t: q}\n  GRAB i IN 3 [\n"
      "    DISPLAY[q.Upper(), rec.t.Upper()]\n    DISPLAY[q.Trim()]\n    q: p\n    rec.t: p\n  ]\n]\nGo()\n");
  EXPECT_EQ(mixed.message(), "`P` has no method `Trim`");
  EXPECT_EQ(mixed.out(), " AB   AB \nab\nmine mine");
  // Receivers with no such method fail as they did.
  EXPECT_EQ(ScriptRun("INTEGER n: 5\nDISPLAY[n.Upper()]\n").message(), "INTEGER has no member `Upper`");
  EXPECT_EQ(ScriptRun("INDEX l: [1]\nDISPLAY[l.Trim()]\n").message(), "INDEX has no method `Trim`");
  EXPECT_EQ(ScriptRun("OBJECT o: {Upper: 3}\nDISPLAY[o.Upper()]\n").message(), "OBJECT has no method `Upper`");
}

// `t: t + ...` on a local that nothing else holds adds to the text in place;
// `keep` holding it makes every round join a new text. Both give the same
// text, and a chain of pieces costs the same steps and stops at the same
// point of the budget either way.
TEST(Texts, TextsBuiltInPlaceAreTheTextsJoinedAndCostTheirSteps) {
  struct Row {
    const char* statement;
    bool same_steps;  // one piece costs only what it adds, in place
  } rows[] = {
      {"t: t + \"ab\"", false},
      {"t: t + i", false},
      {"t: t + \"<\" + i + \">\"", true},
      {"t: t + i + [i, \"q\"] + {k: i} + NULL", true},
      {"t: t + \"(\" + t.Length() + \")\"", true},  // reads the text being added to
      {"t: t + \"-\" + t", true},
      {"t: t + STRING(i % 7) + \",\" + \"\"", true},
  };
  const char* program =
      "STRING CREATE Build(INTEGER n, BOOL share)[\n"
      "  STRING t: \"x\"\n"
      "  STRING keep: \"\"\n"
      "  INTEGER i: 0\n"
      "  LOOP (i < n)[\n"
      "    IF (share)[ keep: t ] ELSE [ keep: \"\" ]\n"
      "    {}\n"
      "    i: i + 1\n"
      "  ]\n"
      "  GIVE t\n"
      "]\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.statement);
    auto parsed = parse_program(fmt::format(fmt::runtime(program), r.statement));
    ASSERT_TRUE(parsed) << parsed.error().message;
    auto build = [&](int64_t n, bool share, uint64_t start_steps, uint64_t& steps) {
      TestHost host;
      Interpreter interp("texts.zx");
      EXPECT_TRUE(interp.run_program(*parsed, host));
      interp.set_steps(start_steps);
      auto t = interp.call_function("Build", {XValue::integer(n), XValue::boolean(share)}, host);
      steps = interp.steps();
      return t ? fmt_x_value(*t) : "error: " + t.error().message;
    };
    const int64_t rounds = std::string_view(r.statement).find("t: t + \"-\" + t") == 0 ? 12 : 1000;
    uint64_t in_place = 0, joined = 0;
    const std::string built = build(rounds, false, 0, in_place);
    EXPECT_FALSE(built.starts_with("error")) << built;
    EXPECT_EQ(built, build(rounds, true, 0, joined));
    if (r.same_steps) EXPECT_EQ(in_place, joined);
    // Run into the budget: the same message, naming the same steps, either way.
    const uint64_t start = Interpreter::kStepBudget - 20000;
    const std::string stopped = build(1 << 30, false, start, in_place);
    EXPECT_TRUE(stopped.starts_with("error: " + std::string(kStepBudgetMessage))) << stopped;
    if (r.same_steps) EXPECT_EQ(stopped, build(1 << 30, true, start, joined));
  }
}

// A join is built one way while it stays under a step's bytes and another
// past them, and a short one is looked up among the texts made before. At
// every length around those bounds, from pieces held in locals, read where
// they lie (a global, a record's field, a list's item, a table's entry under
// a text key) or given by calls, the join is its pieces' text, finds the key
// it makes and costs the steps of its links: each piece after the first that
// leaves the whole at 64 bytes or more costs a step for every 64 bytes.
TEST(Texts, JoinsAroundTheirLengthBoundsGiveTheirTextKeyAndSteps) {
  const char* const makings[] = {
      "p + q + i + \":\"",
      "g + xs[0] + r.i + \":\"",
      "r.p + t[k] + i + \":\"",
      "t[\"p\"] + r.q + t.i + \":\"",
      "P() + Q() + I() + \":\"",  // calls: their own statements cost steps too
  };
  for (size_t len : {1, 2, 36, 37, 38, 39, 40, 60, 61, 62, 63, 64, 65, 100}) {
    // Two-byte characters at both ends: bytes, not characters, are counted.
    std::string p = len < 4 ? std::string(len, 'a') : "\u00e9" + std::string(len - 4, 'a') + "\u00e9";
    ASSERT_EQ(p.size(), len);
    const std::string joined = p + "-7:";
    uint64_t extra = 0, have = len;
    for (size_t piece : {1, 1, 1})
      if ((have += piece) >= 64) extra += have / 64;
    std::optional<uint64_t> steps;
    for (size_t m = 0; m < std::size(makings); ++m) {
      SCOPED_TRACE(fmt::format("{} bytes: {}", len, makings[m]));
      const std::string source = fmt::format(
          "OBJECT r: {{p: \"{p}\", q: \"-\", i: 7}}\n"
          "OBJECT t: {{p: \"{p}\", q: \"-\", i: 7}}\n"
          "INDEX xs: [\"-\"]\n"
          "STRING k: \"q\"\n"
          "STRING g: \"{p}\"\n"
          "STRING CREATE P()[ GIVE g ]\n"
          "STRING CREATE Q()[ GIVE \"-\" ]\n"
          "INTEGER CREATE I()[ GIVE 7 ]\n"
          "STRING CREATE Join(STRING p, STRING q, INTEGER i)[ GIVE {making} ]\n"
          "STRING CREATE Short(STRING p, STRING q, INTEGER i)[ GIVE \"\" ]\n"
          "OBJECT keys: {{}}\n"
          "GRAB n IN 20 [ keys[\"n\" + n]: n ]\n"
          "keys[Join(g, \"-\", 7)]: 1\n"
          "keys[Join(g, \"-\", 7)]: keys[Join(g, \"-\", 7)] + 1\n"
          "DISPLAY[Join(g, \"-\", 7), keys[g + \"-7:\"], keys.Has(g + \"-\" + 7 + \":\"), keys.Length(),\n"
          "        Join(g, \"-\", 7) == g + \"-7:\", Join(g, \"-\", 7) != g + \"-7;\"]\n",
          fmt::arg("p", p), fmt::arg("making", makings[m]));
      ScriptRun run(source);
      ASSERT_EQ(run.message(), "");
      EXPECT_EQ(run.out(), joined + " 2 TRUE 21 TRUE TRUE");
      if (m + 1 == std::size(makings)) continue;
      auto cost = [&](const char* fn) {
        run.interp.set_steps(0);
        auto v = run.interp.call_function(fn, {XValue::string(p), XValue::string("-"), XValue::integer(7)}, run.host);
        EXPECT_TRUE(v.has_value());
        return run.interp.steps();
      };
      const uint64_t spent = cost("Join") - cost("Short");
      EXPECT_EQ(spent, extra);
      if (steps) EXPECT_EQ(spent, *steps);
      steps = spent;
    }
  }
}

// An entry under a text key compared where it lies, in a condition and in a
// value: present, absent, removed, given another value and given its own
// again, of another kind, and under keys of non-ASCII bytes.
TEST(Texts, EntriesUnderTextKeysCompareInPlaceAsTheyWouldAnywhere) {
  ScriptRun run(
      "OBJECT t: {}\n"
      "GRAB i IN 12 [ t[\"k\" + i]: \"v\" + i ]\n"
      "STRING k: \"k3\"\n"
      "STRING v: \"v3\"\n"
      "STRING CREATE Is()[\n"
      "  IF (t[k] != v)[ GIVE \"differs\" ]\n"
      "  IF (t[k] == v)[ GIVE \"same\" ]\n"
      "  GIVE \"neither\"\n"
      "]\n"
      "INDEX seen: []\n"
      "seen.Add([Is(), t[k] == v, t[k] != v, t[k] < \"v4\", t[k] >= \"v3\"])\n"
      "t.Remove(k)\n"
      "seen.Add([Is(), t[k] == v, t[k] != v, t[k] == NULL])\n"
      "t[k]: \"w\"\n"
      "seen.Add([Is(), t[k] == v, t[k] != v, t[k] > v])\n"
      "t[k]: v\n"
      "seen.Add([Is(), t[k] == v, t[k] != v])\n"
      "t[k]: 3\n"
      "seen.Add([Is(), t[k] == v, t[k] != v])\n"
      "STRING e: \"\\u00e9t\\u00e9\"\n"
      "t[e + k]: e\n"
      "STRING ek: \"\\u00e9t\\u00e9k3\"\n"
      "seen.Add([t[ek] == e, t[ek] != e, t[ek] == \"\\u00e9t\", t[ek] > \"\\u00e9t\"])\n"
      "DISPLAY[seen]\n");
  EXPECT_EQ(run.message(), "");
  EXPECT_EQ(run.out(),
            "[[\"same\", TRUE, FALSE, TRUE, TRUE], [\"differs\", FALSE, TRUE, TRUE], "
            "[\"differs\", FALSE, TRUE, TRUE], [\"same\", TRUE, FALSE], [\"differs\", FALSE, TRUE], "
            "[TRUE, FALSE, FALSE, TRUE]]");
}

// A table's index and the made texts pick a slot by a hash's low bits: for
// keys of the shapes scripts make, those bits take about as many values as
// random ones would (a bit set in every hash would leave half the slots
// unused), and no hash is 0, which stands for one not worked out yet.
TEST(Texts, HashesOfKeysSpreadOverTheLowBits) {
  std::vector<std::vector<std::string>> shapes(4);
  for (int i = 0; i < 1000; ++i) {
    shapes[0].push_back("k" + std::to_string(i));
    shapes[1].push_back(std::to_string(i % 40) + "," + std::to_string(i / 40));
    shapes[2].push_back("hero" + std::to_string(i / 5) + "@" + std::vector<std::string>{"guard", "thieves", "mages", "orcs", "merchants"}[i % 5]);
    shapes[3].push_back("an item of the inventory, number " + std::to_string(i) + ", \u00e9");
  }
  for (const auto& keys : shapes) {
    SCOPED_TRACE(keys[1]);
    std::set<size_t> slots;
    for (const std::string& k : keys) {
      const size_t h = XString::hash_text(k);
      EXPECT_NE(h, 0u);
      slots.insert(h & 1023);
    }
    // 1000 random hashes take about 640 of 1024 values; with one bit fixed, at most 512.
    EXPECT_GT(slots.size(), 560u);
  }
  EXPECT_NE(XString::hash_text(""), 0u);
}

}  // namespace
}  // namespace zub::x::test
