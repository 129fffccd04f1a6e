// Members of OBJECT records read and written through a site, and trees of
// INTEGER arithmetic worked out with no value per operator, give what the
// general way gives: the same lines, the same steps, and where the step
// budget runs out or an error is made, the same message at the same line.

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `text` with every member of `p` or `q` (`p.x`, not a method call) read and
// written by its key instead (`p["x"]`), which no site serves.
std::string by_key(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool receiver = (text[i] == 'p' || text[i] == 'q') && i + 1 < text.size() && text[i + 1] == '.' &&
                          (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
    if (!receiver) {
      out += text[i];
      continue;
    }
    size_t end = i + 2;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    if (end < text.size() && text[end] == '(') {  // a method call stays one
      out += text[i];
      continue;
    }
    out += text[i] + std::string("[\"") + text.substr(i + 2, end - i - 2) + "\"]";
    i = end - 1;
  }
  return out;
}

// Records of many layouts (a table among them) through one site, each round
// the next: members missing from some, changing kind, removed and added, the
// same record on both sides of a store (`q` is `p` when @SAME is 0), read as
// operands, FLOAT trees, conditions and stores of every kind.
TEST(Records, AMemberThroughASiteIsWhatTheKeyedReadGives) {
  std::string table = "{";
  for (int k = 0; k < 40; ++k) table += "t" + std::to_string(k) + ": " + std::to_string(k) + ", ";
  table += "x: 2.5, y: -1.0, vx: 3}";
  const std::string pools[] = {
      "{x: 1.5, y: 2.0, vx: 0.5}, {y: 1.0, x: -3.0, vx: 2}, {x: 4, y: 0.25, vx: -1.5}, " + table,
      "{x: 1.5, y: 2.0, vx: 0.5}, {x: 2.5, y: 1.0, vx: 1.0}",
      "{x: 1.5, y: 2.0, vx: 0.5}, {x: 1, y: 2}, {vx: 1.0, x: 0.5, y: 3}",
  };
  const char* const bodies[] = {
      "p.x: p.x + p.vx * dt",
      "p.y: p.y - p.vx * dt * 2.0\n    p.vx: p.vx * 0.5",
      "p.y: p.y - 1",
      "IF (p.x < 0.0 OR p.x > 3.0)[ p.vx: -p.vx ]\n    p.x: p.x + p.vx",
      "IF (p.vx * p.vx + p.y * p.y < 9.0 AND p.y > 0.5)[ p.y: p.y * 2 ]",
      "q.x: p.x\n    q.y: p.y + q.x",
      "p.x: p.x * q.x + q.y\n    q.y: p.y * p.y - q.x",
      "p.x: p.y\n    p.y: p.x + p.y",
      "IF (n % 3 == 1)[ p.x: \"s\" ]\n    p.y: p.x + p.y",
      "IF (n % 3 == 2)[ p.x: 7 ]\n    p.x: p.x * dt + p.vx",
      "IF (n == 3)[ p.Remove(\"y\") ]\n    DISPLAY[p.y]\n    p.vx: p.vx + 1",
      "p.z: p.x * 2.0\n    p.x: p.z - p.vx",
      "DISPLAY[p.none]\n    p.none: p.x",
      "p.x: p.none * 2.0 + p.x",
      "p.vx: p.vx - dt * p.vy",
  };
  const std::string lead =
      "VOID CREATE Go()[\n"
      "  INDEX pool: [@POOL]\n"
      "  FLOAT dt: 0.5\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 12)[\n"
      "    OBJECT p: pool[n % pool.Length()]\n"
      "    OBJECT q: pool[(n + @SAME) % pool.Length()]\n"
      "    @BODY\n"
      "    DISPLAY[p, q]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  for (const std::string& pool : pools)
    for (const char* body : bodies)
      for (const char* same : {"0", "1"}) {
        const std::string fast = with(with(with(lead, "@POOL", pool), "@BODY", body), "@SAME", same);
        expect_same_at_every_budget(fast, by_key(fast));
      }
}

// A record of one layout stored into and read in every round while another
// of that layout loses a key and gains it back: a site that learnt the
// layout serves the first, and the other, now a table, is found by its key.
TEST(Records, ARecordLeavingItsLayoutIsNotReadThroughTheSite) {
  const std::string fast =
      "VOID CREATE Go()[\n"
      "  OBJECT a: {x: 1, y: 2}\n"
      "  OBJECT b: {x: 10, y: 20}\n"
      "  INDEX both: [a, b]\n"
      "  INTEGER n: 0\n"
      "  LOOP (n < 10)[\n"
      "    OBJECT p: both[n % 2]\n"
      "    IF (n == 3)[ b.Remove(\"x\") ]\n"
      "    IF (n == 5)[ b.x: 5 ]\n"
      "    p.y: p.y + 1\n"
      "    DISPLAY[p.x, p.y, p]\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go()\n";
  ScriptRun run(fast);
  EXPECT_EQ(run.message(), "");
  ASSERT_EQ(run.host.lines.size(), 10u);
  EXPECT_EQ(run.host.lines[3], "NULL 22 {\"y\": 22}") << run.out();
  EXPECT_EQ(run.host.lines[9], "5 25 {\"y\": 25, \"x\": 5}") << run.out();
  expect_same_at_every_budget(fast, by_key(fast));
}

// Trees of INTEGER arithmetic over locals, constants, members and items: the
// same with every operand read through a list made on the spot (`[v][0]`)
// takes each operator's general way. Both give the same value, or the same
// error at the same line: overflow wraps, a division by zero fails, the
// lowest value divided by -1 wraps, and an operand of another kind (which
// may change from round to round) takes the general operator.
TEST(Records, AnIntegerTreeIsWhatTheGeneralOperatorsGive) {
  // `$` marks an operand: left as it is on the fast side, wrapped on the other.
  const char* trees[] = {
      "($a * 1274126177 + 12345) % 2147483648",
      "($a * 374761393 + $b * 668265263 + $c * 144665) % 2147483648",
      "($m * $b + $a) % 7 - $m * $m",
      "($a + $b) / $z + 1",
      "($a - $b) % $z * 2",
      "$lo / $neg + $a * $b",
      "$lo % $neg - ($b - $a)",
      "($a * $b - $c) / ($b - 5) + $a",
      "($a + $f) * $b - $c",
      "($a + $s) * 2 + $b",
      "($o.n * $a + $l[1]) % 5 - $o.n",
      "($o.none + $a) * 2 - $b",
      "($l[9] + 1) * $a - $b",
      "($w * $a + 1) % 3 + $w",
      "($w + $a) * ($w - $b) / ($a - $w)",
      "$a - $b - $c - $a * $b",
      "($c / $a) % ($b * $neg) + $c % $a",
  };
  const char* forms[] = {
      "DISPLAY[@E]",
      "INTEGER r: @E\n    DISPLAY[r]",
      "ANY r: @E\n    DISPLAY[r]",
      "FLOAT r: @E\n    DISPLAY[r]",
      "t: @E\n    DISPLAY[t]",
      "o.n: @E\n    DISPLAY[o]",
      "l[0]: @E\n    DISPLAY[l]",
      "IF (@E == 1)[ DISPLAY[\"one\"] ]",
      "DISPLAY[Give(a, b, c, m, z, neg, lo, f, s, o, l, w)]",
  };
  const std::string lead =
      "ANY CREATE Give(INTEGER a, INTEGER b, INTEGER c, INTEGER m, INTEGER z, INTEGER neg, INTEGER lo, FLOAT f,\n"
      "                STRING s, OBJECT o, INDEX l, ANY w)[\n"
      "  GIVE @E\n"
      "]\n"
      "VOID CREATE Go(INTEGER a, INTEGER b, INTEGER c)[\n"
      "  INTEGER m: 9223372036854775807\n"
      "  INTEGER z: 0\n"
      "  INTEGER neg: -1\n"
      "  INTEGER lo: -9223372036854775807 - 1\n"
      "  FLOAT f: 0.5\n"
      "  STRING s: \"s\"\n"
      "  OBJECT o: {n: 4, x: 0.5}\n"
      "  INDEX l: [2, 6, 1.5]\n"
      "  ANY w: 2\n"
      "  INTEGER t: 0\n"
      "  INTEGER n: 0\n"
      // INTEGERs, then FLOATs for more rounds than a tree asks, then INTEGERs again.
      "  LOOP (n < 16)[\n"
      "    IF (n == 3)[ w: 0.5 ]\n"
      "    IF (n == 13)[ w: 3 ]\n"
      "    @FORM\n"
      "    n: n + 1\n"
      "  ]\n"
      "]\n"
      "Go(3, 5, -11)\n";
  expect_trees_as_wrapped(lead, trees, forms);
}

}  // namespace
}  // namespace zub::x::test
