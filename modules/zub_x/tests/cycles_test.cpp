// Values that refer to themselves, directly or through each other, are freed
// once nothing outside the cycle holds them; what is still held stays intact.

#include <algorithm>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

const char* kNodeClass =
    "CREATE Node[\n"
    "  ANY Next\n"
    "  ANY Call\n"
    "  VOID CREATE New()[ Next: THIS ]\n"
    "  INTEGER CREATE Ping()[ GIVE 1 ]\n"
    "]\n";

TEST(Cycles, ProgramsThatBuildCyclesLeaveNothingBehind) {
  struct Row {
    const char* name;
    std::string source;
    const char* out;
  } rows[] = {
      {"object holding itself", "OBJECT O: {}\nO.m: O\nDISPLAY[O]\n", "{\"m\": {...}}"},
      {"list holding itself", "INDEX L: []\nL.Add(L)\nDISPLAY[LENGTH(L)]\n", "1"},
      {"instance holding itself", std::string(kNodeClass) + "Node n: NEW Node\nDISPLAY[n.Next == n]\n", "TRUE"},
      {"instance holding its own method",
       std::string(kNodeClass) + "Node n: NEW Node\nn.Call: n.Ping\nDISPLAY[n.Call()]\n", "1"},
      {"ring through every kind",
       std::string(kNodeClass) +
           "Node n: NEW Node\nINDEX L: [n]\nOBJECT O: {l: L}\nn.Next: O\nL.Add([O, L])\nDISPLAY[LENGTH(L)]\n",
       "2"},
      // Built and dropped in a loop: collections run while the script runs.
      {"cycles built in a loop",
       "GRAB i IN 30000 [\n  OBJECT O: {n: i}\n  O.me: O\n  INDEX L: [O]\n  L.Add(L)\n]\nDISPLAY[\"done\"]\n", "done"},
      {"cycles made and left in a function",
       "INTEGER CREATE Make(INTEGER n)[\n  OBJECT a: {}\n  OBJECT b: {a: a}\n  a.b: b\n  GIVE n\n]\n"
       "INTEGER t: 0\nGRAB i IN 25000 [ t: t + Make(i) ]\nDISPLAY[t]\n",
       "312487500"},
  };
  for (const Row& row : rows) expect_run_frees_all(row.name, row.source, "", row.out);
}

TEST(Cycles, CollectionDuringARunKeepsWhatIsStillHeld) {
  const size_t before = x_live_objects();
  {
    // Each round leaves a dead ring behind; the rings still held by the
    // global list and by the object `keep` must come through every
    // collection unchanged.
    ScriptRun run(
        "INDEX Kept: []\n"
        "OBJECT keep: {name: \"kept\"}\n"
        "keep.self: keep\n"
        "GRAB i IN 40000 [\n"
        "  OBJECT dead: {other: keep}\n"
        "  dead.me: dead\n"
        "  IF (i % 1000 == 0)[\n"
        "    OBJECT live: {n: i}\n"
        "    live.me: live\n"
        "    Kept.Add(live)\n"
        "  ]\n"
        "]\n"
        "INTEGER sum: 0\n"
        "GRAB k IN Kept [ sum: sum + k.me.me.n ]\n"
        "DISPLAY[LENGTH(Kept), sum, keep.self.self.name]\n");
    EXPECT_EQ(run.message(), "");
    EXPECT_EQ(run.out(), "40 780000 kept");
    // The dead rings went while the script ran, not only at its end.
    EXPECT_LT(x_live_objects() - before, size_t(20000));
  }
  EXPECT_EQ(x_live_objects(), before);
}

TEST(Cycles, ValuesHeldByTheHostSurviveACollection) {
  const size_t before = x_live_objects();
  {
    XValue list = x_value_list({XValue::integer(7)});
    list.as_list().items.push_back(list);
    XValue copy = list;
    copy = XValue::null();  // the count falls: the list is a candidate
    EXPECT_GE(x_cycle_candidates(), size_t(1));
    x_collect_cycles();
    ASSERT_EQ(list.as_list().items.size(), 2u);
    EXPECT_EQ(list.as_list().items[0].as_int(), 7);
    EXPECT_EQ(list.as_list().items[1].heap(), list.heap());
  }
  x_collect_cycles();
  EXPECT_EQ(x_live_objects(), before);
  EXPECT_EQ(x_cycle_candidates(), 0u);
}

// A release that leaves a count above zero lists a container once, and
// never an object that holds no values, whatever kind it is.
TEST(Cycles, OnlyContainersAreListedWhenTheirCountFalls) {
  x_collect_cycles();
  ASSERT_EQ(x_cycle_candidates(), 0u);
  const Ref<Class> cls = make_ref<Class>();
  const Ref<XFunction> fn = make_ref<XFunction>(nullptr);
  struct Case {
    const char* what;
    XValue value;
    bool container;
  };
  const Case cases[] = {
      {"string", XValue::string("text"), false},
      {"feature", x_value_feature("f", 3), false},
      {"function", XValue::object(fn), false},
      {"class", XValue::object(cls), false},
      {"list", x_value_list({XValue::integer(1)}), true},
      {"object", x_value_object({{"a", XValue::integer(1)}}), true},
      {"instance", XValue::object(Instance::make(cls, 0)), true},
      {"bound method", XValue::object(make_ref<XBoundMethod>(Instance::make(cls, 0), fn)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 2; ++round) {
      XValue copy = c.value;
      copy = XValue::null();
      // Listed by the first fall only: it stays listed until a collection.
      EXPECT_EQ(x_cycle_candidates(), c.container ? 1u : 0u);
    }
    x_collect_cycles();
    EXPECT_EQ(x_cycle_candidates(), 0u);
    // After a collection a container is listed again.
    XValue copy = c.value;
    copy = XValue::null();
    EXPECT_EQ(x_cycle_candidates(), c.container ? 1u : 0u);
    x_collect_cycles();
  }
}

// A live graph larger than the first collection's threshold, read over and
// over (every count it holds falls and rises), while each round leaves a
// dead ring: the graph comes through whole, and the rings go while the
// script runs, so what is left stays within a few times the live graph.
TEST(Cycles, RingsGoWhileALargeLiveGraphIsReadOver) {
  const size_t before = x_live_objects();
  TestHost host;
  size_t most = 0;
  host.member = [&](std::string_view, std::string_view, std::span<XValue>) -> HostResult {
    most = std::max(most, x_live_objects() - before);
    return XValue::null();
  };
  {
    ScriptRun run(
        "TAKE Debug\n"
        "INDEX Tree: []\n"
        "GRAB i IN 12000 [ Tree.Add({n: i}) ]\n"
        "INTEGER sum: 0\n"
        "GRAB round IN 90000 [\n"
        "  OBJECT dead: {}\n"
        "  dead.me: dead\n"
        "  IF (round % 3000 == 0)[\n"
        "    GRAB t IN Tree [ sum: sum + t.n % 7 ]\n"
        "    Debug.Probe()\n"
        "  ]\n"
        "]\n"
        "DISPLAY[sum, LENGTH(Tree)]\n",
        host);
    EXPECT_EQ(run.message(), "");
    EXPECT_EQ(run.out(), "1079850 12000");
  }
  // Never collected, the rings alone would be 90000.
  EXPECT_LT(most, size_t(60000));
  EXPECT_EQ(x_live_objects(), before);
}

}  // namespace
}  // namespace zub::x::test
