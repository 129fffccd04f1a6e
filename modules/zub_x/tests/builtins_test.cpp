// Built-in reads that a site takes a short way through give what the general
// way gives: the same lines, the same steps, and where the step budget runs
// out or an error is made, the same message at the same line.

#include <string>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// A cell read through a name (`G[y][x]`, G a global or a field of THIS) is
// found with its row in place; the same read through a list made on the spot
// (`[G][0][y][x]`) takes the general way. Rows of every kind, indexes of every
// shape, a name that holds no list, a global replaced between rounds, and the
// errors of both levels.
TEST(Builtins, ACellReadThroughANameIsWhatTheGeneralWayGives) {
  const char* cells[] = {
      "@G[y][x]",         "@G[y + 1][x + 1]", "@G[y + 1][2]",  "@G[y + 1][x + 2]", "@G[y + 3][k]",
      "@G[y + 3][\"no\"]", "@G[2][x]",         "@G[y + 4][0][y]", "@G[y - 1][0]",   "@G[y][x - 2]",
      "@G[y][x / y]",     "@G[k][0]",         "@G[y][f]",      "@G[y * 2 + 1][y]", "@H[0][x]",
      "@H[y][k]",
  };
  // What G holds from the third round on.
  const char* next[] = {"[[5, 6], [7]]", "\"abcd\"", "NULL", "{k: [1]}", "G"};
  // Where the cell is read: in a function, in a method of a class with no
  // field of that name, and one whose field G hides the global.
  const char* places[] = {
      "VOID CREATE Go(INTEGER y, INTEGER x, FLOAT f, STRING k)[\n@BODY]\n"
      "Go(0, 1, 1.0, \"k\")\n",
      "CREATE C[\n  INTEGER u\n  VOID CREATE Go(INTEGER y, INTEGER x, FLOAT f, STRING k)[\n@BODY  ]\n]\n"
      "C c: NEW C()\nc.Go(0, 1, 1.0, \"k\")\n",
      "CREATE C[\n  ANY G\n  CREATE New()[\n    G: [[0, 8], [1, 2, 3]]\n  ]\n"
      "  VOID CREATE Go(INTEGER y, INTEGER x, FLOAT f, STRING k)[\n@BODY  ]\n]\n"
      "C c: NEW C()\nc.Go(0, 1, 1.0, \"k\")\n",
  };
  const std::string lead =
      "ANY G: [[1, 2, 3], [4, 5], \"abc\", {k: 7}, [[8]]]\n"
      "ANY H: 5\n";
  const std::string body =
      "    INTEGER n: 0\n"
      "    LOOP (n < 4)[\n"
      "      DISPLAY[@CELL]\n"
      "      IF (n == 1)[ G: @NEXT ]\n"
      "      n: n + 1\n"
      "    ]\n";
  for (const char* place : places)
    for (const char* g : next)
      for (const char* cell : cells) {
        const std::string go = lead + with(with(place, "@BODY", with(body, "@NEXT", g)), "@CELL", cell);
        expect_same_at_every_budget(with(with(go, "@G", "G"), "@H", "H"),
                                    with(with(go, "@G", "[G][0]"), "@H", "[H][0]"));
      }
}

// A Math function that gives a FLOAT, called inside arithmetic, is worked out
// with the tree; the same with its operands read through lists made on the
// spot takes the general call. Both give the same value or the same error:
// arguments of every kind, INTEGERs, NaN and infinities, and a field of THIS
// named Math, which hides the module.
TEST(Builtins, AMathCallInArithmeticIsWhatTheGeneralCallGives) {
  const char* trees[] = {
      "Math.Sin($a) * $b + $c",
      "$b + Math.Sqrt($b * $c)",
      "Math.Pow($a, $b) - $c",
      "$a * Math.Pow($a, 2) + $a",
      "Math.Atan2($b, $c) * $a",
      "Math.Clamp($b, $c, $a) + $b",
      "Math.Clamp($w / 0.0, $c, $b) * $a",
      "Math.Clamp($b, $a, $w / 0.0) - $c",
      "Math.Sqrt($c) * $b",
      "Math.Sign($w / 0.0) + Math.Sign($c) * $b",
      "Math.Sqrt($k) + $b",
      "Math.Cos($z) * $b",
      "Math.Sin($v) + $b",
      "Math.Sin($l[0]) * $l[1]",
      "Math.Sqrt($o.x) + $o.n",
      "Math.Degrees($a) * Math.Radians($b) + Math.Tan($c)",
      "Math.Asin($b) + Math.Acos($b) * Math.Atan($w)",
  };
  const char* forms[] = {
      "DISPLAY[@E]",
      "FLOAT r: @E\n    DISPLAY[r]",
      "ANY r: @E\n    DISPLAY[r]",
      "INTEGER n: 0\n    LOOP (n < 12)[\n      IF (n == 10)[ w: 0.5 ]\n      DISPLAY[@E]\n      n: n + 1\n    ]",
  };
  const std::string body =
      "    INDEX l: [0.25, 3]\n"
      "    OBJECT o: {x: 0.75, n: 2}\n"
      "    ANY w: 2\n"
      "    @FORM\n";
  const std::string head = "VOID CREATE Go(INTEGER a, FLOAT b, FLOAT c, STRING k, VECTOR v, ANY z)[\n";
  const std::string args = "(3, 0.5, -2.25, \"k\", VECTOR(1, 2, 3), NULL)\n";
  const std::string places[] = {
      head + body + "]\nGo" + args,
      "CREATE C[\n  INTEGER u\n  " + head + body + "  ]\n]\nC c: NEW C()\nc.Go" + args,
      "CREATE C[\n  ANY Math\n  " + head + body + "  ]\n]\nC c: NEW C()\nc.Go" + args,
  };
  for (const std::string& place : places) expect_trees_as_wrapped(place, trees, forms);
}

}  // namespace
}  // namespace zub::x::test
