// Objects keep their entries in the room made with them, and instances their
// field slots in their own block: entries that outgrow the room move out with
// their order and values intact, removal and re-adding work in the room and out
// of it, the bytes charged follow the room, and a half-built instance or a
// dropped record frees everything it made.

#include <string>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `{k0: 0, k1: 1, ..., k<n-1>: n-1}`
std::string literal_of(int n) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? ", k" : "k") + std::to_string(i) + ": " + std::to_string(i);
  return s + "}";
}

TEST(Storage, ObjectEntriesInAndOutOfTheirRoom) {
  struct Row {
    const char* name;
    std::string source;
    const char* out;
  } rows[] = {
      {"a record grown past its literal keeps order and values",
       "OBJECT o: {a: 1, b: 2}\nGRAB i IN 12 [ o[\"n\" + i]: i * 10 ]\no.a: 7\n"
       "DISPLAY[o.Length(), o.a, o.b, o.n0, o.n11, o.Keys()[2], o.Keys()[13]]\n",
       "14 7 2 0 110 n0 n11"},
      {"an empty literal grows by adding", "OBJECT o: {}\nGRAB i IN 9 [ o[\"k\" + i]: i ]\nDISPLAY[o]\n",
       "{\"k0\": 0, \"k1\": 1, \"k2\": 2, \"k3\": 3, \"k4\": 4, \"k5\": 5, \"k6\": 6, \"k7\": 7, \"k8\": 8}"},
      {"a literal with more keys than the room",
       "OBJECT o: " + literal_of(40) + "\nDISPLAY[o.Length(), o.k0, o.k31, o.k32, o.k39, o.Has(\"k40\")]\n",
       "40 0 31 32 39 FALSE"},
      {"removal from the room, then a new key at the end",
       "OBJECT o: {a: 1, b: 2, c: 3}\nDISPLAY[o.Remove(\"b\")]\no.d: 4\no.b: 5\nDISPLAY[o]\n",
       "2\n{\"a\": 1, \"c\": 3, \"d\": 4, \"b\": 5}"},
      {"removing most keys of a grown table and adding them again",
       "OBJECT o: {x: 0}\nGRAB i IN 30 [ o[\"k\" + i]: i ]\nGRAB i IN 25 [ o.Remove(\"k\" + i) ]\n"
       "DISPLAY[o.Length(), o.Has(\"k3\"), o.k27]\nGRAB i IN 3 [ o[\"k\" + i]: 100 + i ]\n"
       "DISPLAY[o.Length(), o.k1, o.Keys()[0], o.Keys()[6], o.Keys()[8]]\n",
       "6 FALSE 27\n9 101 x k0 k2"},
      {"a key repeated in an indexed literal: each removal uncovers the next",
       "OBJECT o: {a: 1, b: 2, a: 3, c: 4, d: 5, e: 6, a: 7, f: 8, g: 9, h: 10}\nDISPLAY[o.a, o.Length()]\n"
       "DISPLAY[o.Remove(\"a\"), o.a]\nDISPLAY[o.Remove(\"a\"), o.a]\nDISPLAY[o.Remove(\"a\"), o.Has(\"a\"), o]\n"
       "GRAB i IN 20 [ o[\"k\" + i]: i ]\no.a: 99\nDISPLAY[o.a, o.k19, o.Length()]\n",
       "1 10\n1 3\n3 7\n7 FALSE {\"b\": 2, \"c\": 4, \"d\": 5, \"e\": 6, \"f\": 8, \"g\": 9, \"h\": 10}\n99 19 28"},
      {"records made and dropped in turn do not mix their fields",
       "INTEGER t: 0\nGRAB i IN 2000 [\n  OBJECT a: {v: i, w: i * 2}\n  OBJECT b: {v: 0 - i, w: 1, z: 3}\n"
       "  IF (i % 3 == 0)[ a.extra: b ]\n  t: t + a.v + a.w + b.v + b.w + b.z\n]\nDISPLAY[t]\n",
       "4006000"},
  };
  for (const Row& row : rows) expect_run_frees_all(row.name, row.source, "", row.out);
}

TEST(Storage, HeldBytesFollowTheEntriesRoom) {
  const size_t before = x_held_bytes();
  const size_t entry = sizeof(ObjectEntry);
  {
    Ref<XString> keys[] = {make_text("a"), make_text("b"), make_text("c"), make_text("d"),
                           make_text("e"), make_text("f"), make_text("g")};
    // The first object makes the layouts (charged once); the second is charged
    // for its entries alone: the room of its literal, then twice the entries
    // each time they are full.
    auto build = [&keys](std::vector<size_t>& charged) {
      Ref<XObject> o = XObject::make(3);
      size_t at = x_held_bytes();
      for (size_t i = 0; i < 7; ++i) {
        o->add(keys[i], XValue::integer(int64_t(i)));
        charged.push_back(x_held_bytes() - at);
      }
      return o;
    };
    std::vector<size_t> first, second;
    Ref<XObject> one = build(first);
    Ref<XObject> two = build(second);
    EXPECT_EQ(second, (std::vector<size_t>{3 * entry, 3 * entry, 3 * entry, 6 * entry, 6 * entry, 6 * entry,
                                          12 * entry}));
    EXPECT_EQ(two->find("g")->value.as_int(), 6);
    EXPECT_EQ(two->find("a")->value.as_int(), 0);
  }
  EXPECT_EQ(x_held_bytes(), before);
  {
    std::vector<std::pair<std::string, XValue>> many;
    for (int i = 0; i < 40; ++i) many.emplace_back("k" + std::to_string(i), XValue::integer(i));
    XValue o = x_value_object(std::move(many));
    EXPECT_EQ(o.as_object().size(), 40u);
    EXPECT_EQ(o.as_object().find("k39")->value.as_int(), 39);
  }
  EXPECT_EQ(x_held_bytes(), before);
}

// Blocks freed and taken again by the next value of their size: a program
// that makes and drops records, maps, lists, instances and texts per call
// gives at every step budget, and at a small limit of held memory, what it
// gives with every block made fresh: the same lines, steps, message and line,
// the same bytes held where it stops, and all of them let go after.
TEST(Storage, BlocksTakenAgainAreWhatFreshBlocksAre) {
  const char* lead =
      "CREATE Unit[\n  INTEGER Hp\n  STRING Name\n  INDEX Tags\n"
      "  CREATE New(INTEGER hp, STRING name)[\n    Hp: hp\n    Name: name\n    Tags: [name]\n  ]\n]\n"
      "OBJECT CREATE Count(INDEX xs)[\n  OBJECT by: {}\n"
      "  GRAB x IN xs [ IF (by.Has(\"k\" + x))[ by[\"k\" + x]: by[\"k\" + x] + 1 ] ELSE [ by[\"k\" + x]: 1 ] ]\n"
      "  GIVE by\n]\n";
  const char* bodies[] = {
      // Maps keyed at run time, their keys' lists, a missing key, a removed one.
      "INTEGER t: 0\nGRAB r IN 40 [\n  OBJECT m: Count([r % 3, r % 5, r % 3, r % 7, 1])\n"
      "  GRAB k IN m.Keys() [ t: t * 3 + m[k] ]\n  IF (m.Has(\"k9\"))[ t: t + 1000 ]\n"
      "  m.Remove(\"k1\")\n  t: (t + m.Length()) % 1000003\n]\nDISPLAY[t]\n",
      // Records of several sizes from literals, grown, read by missing fields.
      "INTEGER t: 0\nGRAB r IN 60 [\n  OBJECT a: {x: r, y: r * 2}\n  OBJECT b: {x: 1, y: 2, z: 3, w: 4, v: 5}\n"
      "  IF (r % 2 == 0)[ a.z: b ]\n  IF (r % 3 == 0)[ b.u: r ]\n  t: t + a.x + b.w\n"
      "  IF (a.Has(\"z\"))[ t: t + a.z.v ]\n  IF (b.Has(\"u\"))[ t: t + b.u ]\n]\nDISPLAY[t]\n",
      // Lists grown by Add and Insert, nested, and dropped whole.
      "INDEX keep: []\nGRAB r IN 50 [\n  INDEX l: []\n  GRAB i IN r % 11 [ l.Insert(0, [i, r]) ]\n  l.Add(r)\n"
      "  IF (r % 10 == 0)[ keep.Add(l) ]\n]\nDISPLAY[keep.Length(), keep[2].Length(), keep[4][0][1]]\n",
      // Instances with slots, their lists, texts joined and dropped.
      "STRING s: \"\"\nGRAB r IN 40 [\n  Unit u: NEW Unit(r, \"u\" + r)\n  u.Tags.Add(u.Name + \"!\")\n"
      "  IF (r % 8 == 0)[ s: s + u.Tags[1] ]\n]\nDISPLAY[s]\n",
      // What a record held is not seen by the next record made in its block.
      "GRAB r IN 30 [\n  OBJECT a: {p: r, q: \"t\" + r}\n  OBJECT b: {p: r}\n  IF (b.Has(\"q\"))[ DISPLAY[\"stale\", b.q] ]\n"
      "  INDEX l: [r]\n  IF (l.Length() != 1)[ DISPLAY[\"stale list\"] ]\n]\nDISPLAY[\"clean\"]\n",
  };
  struct Ran {
    std::vector<std::string> lines;
    uint64_t steps;
    std::string message;
    uint32_t line;
    size_t held;
    bool operator==(const Ran&) const = default;
  };
  auto run = [](const Program& program, uint64_t allowed, bool keep) {
    x_pool_keep(keep);
    TestHost host;
    Interpreter interp("test.zx");
    if (allowed) interp.set_steps(Interpreter::kStepBudget - allowed);
    auto r = interp.run_program(program, host);
    Ran ran{host.lines, interp.steps(), r ? "" : r.error().message, r ? 0 : r.error().line, x_held_bytes()};
    return ran;
  };
  const size_t before = x_held_bytes();
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto program = parse_program(std::string(lead) + body);
    ASSERT_TRUE(program);
    for (uint64_t allowed = 1;; ++allowed) {
      const Ran fresh = run(*program, allowed, false);
      const Ran again = run(*program, allowed, true);
      ASSERT_EQ(again, fresh) << allowed;
      EXPECT_EQ(x_held_bytes(), before) << allowed;
      if (fresh.message.find("too long") == std::string::npos) break;
    }
  }
  // Past a small limit of held memory (no step budget): the same stop, with the same bytes held.
  x_set_held_limit(size_t(1) << 16);
  for (const char* body : {"INDEX all: []\nGRAB r IN 100000 [ all.Add({a: r, b: [r], c: \"t\" + r}) ]\n",
                           "OBJECT all: {}\nGRAB r IN 100000 [ all[\"k\" + r]: Count([r, r + 1]) ]\n"}) {
    auto program = parse_program(std::string(lead) + body);
    ASSERT_TRUE(program);
    const Ran fresh = run(*program, 0, false);
    const Ran again = run(*program, 0, true);
    EXPECT_NE(fresh.message.find("too much memory"), std::string::npos) << body;
    EXPECT_EQ(again, fresh) << body;
  }
  x_set_held_limit(kDefaultHeldLimit);
  x_pool_keep(true);
  EXPECT_EQ(x_held_bytes(), before);
}

TEST(Storage, InstancesStoppedWhileBeingBuiltFreeTheirSlots) {
  const char* budget = "script ran too long without returning (infinite LOOP?)";
  struct Row {
    const char* name;
    const char* source;
    const char* message;
    const char* out;
  } rows[] = {
      {"a field's value fails after the first slots are made",
       "CREATE C[\n  INDEX a: [1, 2]\n  OBJECT b: {x: 1}\n  INTEGER c: 1 / 0\n  INDEX d: []\n]\nC k: NEW C\n",
       "division by zero", ""},
      {"the budget runs out in a field's value",
       "INTEGER CREATE Spin()[\n  LOOP(TRUE)[ ]\n  GIVE 0\n]\n"
       "CREATE C[\n  INDEX a: [1]\n  INTEGER b: Spin()\n]\nDISPLAY[\"before\"]\nC k: NEW C\n",
       budget, "before"},
      {"instances that hold each other through their slots",
       "CREATE C[\n  ANY other\n  INDEX items: []\n]\nGRAB i IN 500 [\n  C a: NEW C\n  C b: NEW C\n"
       "  a.other: b\n  b.other: a\n  a.items.Add(b)\n]\nDISPLAY[\"done\"]\n",
       "", "done"},
  };
  for (const Row& row : rows) expect_run_frees_all(row.name, row.source, row.message, row.out);
}

}  // namespace
}  // namespace zub::x::test
