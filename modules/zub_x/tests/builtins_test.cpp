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

}  // namespace
}  // namespace zub::x::test
