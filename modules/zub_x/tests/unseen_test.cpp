// An INTEGER stored where a FLOAT is declared (a local, by its declaration or
// a later store, a parameter, a result, a field) is its float on every path
// that stores it: an operator's own, a join of links, a value read in place,
// a flat loop's short way and the general one. The errors stay the general
// path's.

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `body` (lines joined by `;;`) in a function of locals a = 7, b = 4, l = [1, 2]
// and o = {n: 3}.
std::string float_program(std::string body) {
  return "FLOAT CREATE Half(FLOAT v)[ GIVE v / 2 ]\n"
         "FLOAT CREATE Triple(INTEGER v)[ GIVE v * 3 ]\n"
         "CREATE P[\n  FLOAT X\n]\n"
         "VOID CREATE Go(INTEGER a, INTEGER b, INDEX l, OBJECT o)[\n  " +
         with(std::move(body), ";;", "\n  ") +
         "\n]\n"
         "Go(7, 4, [1, 2], {n: 3})\n";
}

TEST(IntegerIntoFloat, EveryPathStoresTheFloat) {
  struct Row {
    const char* body;
    const char* out;
    const char* error;
  } rows[] = {
      // An operator's result: halved, a float shows it is one.
      {"FLOAT d: a - b;; DISPLAY[d / 2]", "1.5", ""},
      {"FLOAT d: a * 3;; DISPLAY[d / 2]", "10.5", ""},
      // The INTEGER quotient and remainder, made floats after.
      {"FLOAT d: a / b;; DISPLAY[d / 2]", "0.5", ""},
      {"FLOAT d: a % b;; DISPLAY[d / 2]", "1.5", ""},
      {"FLOAT d: a - o.n;; DISPLAY[d / 2]", "2.0", ""},
      {"FLOAT d: l[1] + a;; DISPLAY[d / 2]", "4.5", ""},
      {"FLOAT d: a + b + a;; DISPLAY[d / 2]", "9.0", ""},
      {"FLOAT d: 1.5;; d: a - b;; DISPLAY[d / 2]", "1.5", ""},
      {"FLOAT d: 1.5;; d: a + b + 1;; DISPLAY[d / 2]", "6.0", ""},
      // A value read in place.
      {"FLOAT d: a;; DISPLAY[d / 2]", "3.5", ""},
      {"FLOAT d: 5;; DISPLAY[d / 2]", "2.5", ""},
      {"FLOAT d: l[0];; DISPLAY[d / 2]", "0.5", ""},
      {"FLOAT d: o.n;; DISPLAY[d / 2]", "1.5", ""},
      // In loop bodies, flat and not.
      {"FLOAT d: 0.5;; GRAB i IN 3 [ d: i ];; DISPLAY[d / 4]", "0.5", ""},
      {"FLOAT d: 0.5;; GRAB i IN 3 [ d: i + a ];; DISPLAY[d / 4]", "2.25", ""},
      {"INTEGER i: 0;; FLOAT d: 0.5;; LOOP (i < 3)[;; d: i;; i: i + 1;; ];; DISPLAY[d / 4]", "0.5", ""},
      {"INTEGER i: 0;; FLOAT d: 0.5;; LOOP (i < 3)[;; d: i * b;; i: i + 1;; ];; DISPLAY[d / 3]",
       "2.6666666666666665", ""},
      // Parameters, results and fields.
      {"DISPLAY[Half(a), Half(3), Triple(a) / 2]", "3.5 1.5 10.5", ""},
      {"FLOAT d: Triple(a);; FLOAT e: Half(b);; DISPLAY[d / 2, e]", "10.5 2.0", ""},
      {"P p: NEW P;; p.X: a - b;; DISPLAY[p.X / 2]", "1.5", ""},
      // The INTEGER wraps first, as it does anywhere.
      {"FLOAT d: 9223372036854775807 + a;; DISPLAY[d]", "-9223372036854776000", ""},
      // Other types keep their INTEGER; a FLOAT operand gives a FLOAT anyway.
      {"INTEGER n: a - b;; DISPLAY[n / 2]", "1", ""},
      {"ANY d: a - b;; DISPLAY[d / 2]", "1", ""},
      {"FLOAT d: a * 0.5;; DISPLAY[d]", "3.5", ""},
      // The general path's errors.
      {"FLOAT d: a / 0", "", "division by zero"},
      {"FLOAT d: a % 0", "", "division by zero"},
      {"FLOAT d: a < b", "", "d is FLOAT but got BOOL"},
      {"FLOAT d: 1.5;; d: a == b", "", "d is FLOAT but got BOOL"},
  };
  for (const Row& r : rows) {
    const std::string source = float_program(r.body);
    ScriptRun run(source);
    EXPECT_EQ(run.message(), r.error) << source;
    EXPECT_EQ(run.out(), r.out) << source;
  }
}

TEST(IntegerIntoFloat, StopsWhereTheFloatFormDoes) {
  // The same loop with each value made a FLOAT by the operator itself: the same
  // lines, steps and stops at every budget.
  const std::string body =
      "FLOAT d: 0.0;; FLOAT s: 0.0;; INTEGER i: 0;; LOOP (i < 4)[;; d: i * b;; FLOAT e: a - i;; s: s + d + e / 2;; "
      "i: i + 1;; ];; DISPLAY[d / 8, s, Half(i)]";
  expect_same_at_every_budget(float_program(body),
                              float_program(with(with(body, "i * b", "i * b * 1.0"), "a - i", "(a - i) * 1.0")));
}

}  // namespace
}  // namespace zub::x::test
