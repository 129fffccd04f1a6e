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

}  // namespace
}  // namespace zub::x::test
