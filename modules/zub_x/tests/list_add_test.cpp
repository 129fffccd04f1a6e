// `Add` with one argument on every kind of receiver: lists take the item,
// anything else keeps its own meaning of the name.

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

TEST(ListAdd, EachReceiverKeepsItsMeaning) {
  struct Row {
    const char* body;  // runs inside a function
    const char* out;
    const char* error;
  } rows[] = {
      {"INDEX a: [1]\n  DISPLAY[a.Add(2), a]", "NULL [1, 2]", ""},
      // The receiver is read before the argument runs.
      {"INDEX a: [1, 2]\n  a.Add(a.Pop())\n  DISPLAY[a]", "[1, 2]", ""},
      {"INDEX a: [1]\n  INDEX b: a\n  b.Add([3])\n  DISPLAY[a]", "[1, [3]]", ""},
      {"OBJECT o: {Add: Twice}\n  DISPLAY[o.Add(4)]", "8", ""},
      {"Box b: NEW Box()\n  DISPLAY[b.Add(5)]", "15", ""},
      {"STRING s: \"ab\"\n  s.Add(1)", "", "STRING has no method `Add`"},
      {"INDEX a: []\n  a.Add(Missing)", "", "unknown name `Missing`"},
      // As a statement, the item a local plus a constant: worked out in line for an INTEGER only.
      {"INDEX a: []\n  INTEGER i: 9223372036854775807\n  a.Add(i + 1)\n  a.Add(i - 1)\n  DISPLAY[a]",
       "[-9223372036854775808, 9223372036854775806]", ""},
      {"INDEX a: []\n  FLOAT x: 0.5\n  a.Add(x + 1)\n  DISPLAY[a]", "[1.5]", ""},
      {"INDEX a: []\n  STRING t: \"n\"\n  a.Add(t + 1)\n  DISPLAY[a]", "[\"n1\"]", ""},
      {"INDEX a: [1]\n  a.Add(a)\n  DISPLAY[a.Length(), a[1].Length()]", "2 2", ""},
      {"INDEX a: NULL\n  a.Add(1)", "", "NULL has no member `Add`"},
      {"OBJECT o: {Add: Twice}\n  INTEGER i: 1\n  o.Add(i + 1)\n  DISPLAY[o.Add(i + 1)]", "4", ""},
  };
  for (const Row& r : rows) {
    std::string source = std::string(
                             "INTEGER CREATE Twice(INTEGER x)[ GIVE x * 2 ]\n"
                             "CREATE Box[\n"
                             "  INTEGER CREATE Add(INTEGER x)[ GIVE x + 10 ]\n"
                             "]\n"
                             "CREATE Go()[\n  ") +
                         r.body + "\n]\nGo()\n";
    ScriptRun run(source);
    if (*r.error == 0) {
      EXPECT_FALSE(run.error) << source << run.message();
      EXPECT_EQ(run.out(), r.out) << source;
    } else {
      ASSERT_TRUE(run.error) << source;
      EXPECT_EQ(run.error->message, r.error) << source;
    }
  }
}

// `local.Add(v)` as a statement, v a local or a constant, copies the item from
// where it lies; the same statement with v read from a global takes the
// general way. Both must add the same items, fail the same way on receivers
// that are not lists, and stop at the same step under every budget.
TEST(ListAdd, ItemInPlaceMatchesTheGeneralWay) {
  const char* receivers[] = {"[]", "[1]", "NULL", "{Add: Twice}", "\"s\""};
  const char* values[] = {"7", "2.5", "\"k\"", "TRUE", "NULL", "[1, 2]", "{n: 1}"};
  const auto program = [](const char* recv, const char* value, const std::string& item) {
    return std::string("ANY G: NULL\nANY H: NULL\n"
                       "INTEGER CREATE Twice(INTEGER x)[ GIVE x * 2 ]\n"
                       "CREATE Go(ANY r, ANY v)[\n"
                       "  ANY a: r\n  ANY l: v\n  G: v\n  H: a\n"
                       "  GRAB i IN 3 [ a.Add(") +
           item + ") ]\n  DISPLAY[a]\n]\nGo(" + recv + ", " + value + ")\nGo(" + recv + ", " + value + ")\n";
  };
  for (const char* recv : receivers)
    for (const char* value : values) {
      SCOPED_TRACE(std::string(recv) + " takes " + value);
      expect_same_at_every_budget(program(recv, value, "l"), program(recv, value, "G"));
      expect_same_at_every_budget(program(recv, value, value), program(recv, value, "G"));
      expect_same_at_every_budget(program(recv, value, "a"), program(recv, value, "H"));
    }
  // An item added from a local is the value the local held then: a list or an
  // object is shared, a number is not.
  ScriptRun run(
      "CREATE Go()[\n  INDEX a: []\n  INDEX b: [1]\n  INTEGER n: 1\n  OBJECT o: {n: 1}\n"
      "  a.Add(b)\n  a.Add(n)\n  a.Add(o)\n  a.Add(\"t\")\n"
      "  b.Add(2)\n  n: 5\n  o.n: 3\n  DISPLAY[a[0], a[1], a[2].n, a[3], a.Length()]\n]\nGo()\nGo()\n");
  EXPECT_FALSE(run.error) << run.message();
  EXPECT_EQ(run.out(), "[1, 2] 1 3 t 4\n[1, 2] 1 3 t 4");
}

// `Remove` with one argument on a receiver in a local gives what the same
// call on a computed receiver (`[r][0]`, the general way) gives, at every
// budget: lists at every kind of index, records by key, other kinds, an
// instance's own Remove, a record's entry named Remove, and an index whose
// evaluation changes the list.
TEST(ListRemove, ALocalsRemoveIsTheGeneralCall) {
  const std::string lead =
      "CREATE Bag[\n INDEX Items\n CREATE New()[ Items: [7, 8] ]\n"
      " INTEGER CREATE Remove(INTEGER i)[ GIVE Items.Remove(i) * 10 ]\n]\n"
      "INTEGER CREATE Cut(INDEX l)[ GIVE l.Remove(0) - 4 ]\n"
      "INTEGER CREATE Half(INTEGER n)[ GIVE n / 2 ]\n";
  const char* calls[] = {
      "INDEX l: [1, 2, 3, 4, 5]\nINDEX keep: l\nDISPLAY[RECV(l).Remove(0), RECV(l).Remove(3), l, keep]\n",
      "INDEX l: [1, 2, 3]\nDISPLAY[RECV(l).Remove(1), l]\nDISPLAY[RECV(l).Remove(-1), l]\n",
      "INDEX l: [1, 2, 3]\nDISPLAY[RECV(l).Remove(3)]\n",
      "INDEX l: [1, 2, 3]\nDISPLAY[RECV(l).Remove(1.0), l]\nDISPLAY[RECV(l).Remove(0.5)]\n",
      "INDEX l: [1, 2, 3]\nDISPLAY[RECV(l).Remove(\"1\")]\n",
      "INDEX l: [[1], \"t\", {k: 2}]\nANY got: RECV(l).Remove(2)\nDISPLAY[got, l]\ngot: RECV(l).Remove(0)\n"
      "got.Add(5)\nDISPLAY[got, l]\n",
      "INDEX l: []\nGRAB i IN 40 [ l.Add(i) ]\nINTEGER s: 0\nGRAB i IN 20 [ s: s + RECV(l).Remove(i % 3) ]\n"
      "DISPLAY[s, l.Length()]\n",
      "INDEX l: [5, 6, 7, 8]\nDISPLAY[RECV(l).Remove(Cut(l)), l]\n",
      "INDEX l: [5, 6, 7]\nDISPLAY[RECV(l).Remove(Half(3)), RECV(l).Remove(1 / 0)]\n",
      "OBJECT o: {a: 1, b: 2}\nDISPLAY[RECV(o).Remove(\"a\"), o]\nDISPLAY[RECV(o).Remove(\"z\"), o]\n"
      "DISPLAY[RECV(o).Remove(3)]\n",
      "OBJECT o: {Remove: Half, a: 1}\nDISPLAY[RECV(o).Remove(9), o]\n",
      "Bag b: NEW Bag()\nDISPLAY[RECV(b).Remove(1), b.Items]\n",
      "ANY r: \"text\"\nDISPLAY[RECV(r).Remove(0)]\n",
      "ANY r: NULL\nDISPLAY[RECV(r).Remove(0)]\n",
      "ANY r: 4\nDISPLAY[RECV(r).Remove(0)]\n",
  };
  expect_locals_as_computed(lead, calls);
}

}  // namespace
}  // namespace zub::x::test
