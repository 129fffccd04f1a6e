// Statements that run together in one handler (a swap of two list items, a
// loop that scans a list) behave exactly as they do one by one: values,
// errors, their lines and the steps they take.

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// A swap in a function body, of `a[i]` and `a[j]` through a local of type `T`.
std::string swap_program(const char* type, const char* call) {
  return std::string("CREATE Go(INDEX a, INTEGER i, INTEGER j)[\n  ") + type +
         " t: a[i]\n"
         "  a[i]: a[j]\n"
         "  a[j]: t\n"
         "  DISPLAY[a, t]\n"
         "]\n" +
         call + "\n";
}

TEST(JoinedStatements, SwapMatchesTheStatementsOneByOne) {
  struct Row {
    const char* type;
    const char* call;
    const char* out;
    const char* error;
    uint32_t line;
  } rows[] = {
      {"INTEGER", "Go([1, 2, 3], 0, 2)", "[3, 2, 1] 1", "", 0},
      {"INTEGER", "Go([1, 2], 1, 1)", "[1, 2] 2", "", 0},
      {"STRING", "Go([\"x\", \"y\", \"z\"], 2, 1)", "[\"x\", \"z\", \"y\"] z", "", 0},
      {"INDEX", "Go([[1], [2]], 0, 1)", "[[2], [1]] [1]", "", 0},
      // Items that are held by count trade places; one with itself stays.
      {"INDEX", "Go([[1], [2]], 1, 1)", "[[1], [2]] [2]", "", 0},
      {"STRING", "Go([\"x\", \"y\"], 0, 0)", "[\"x\", \"y\"] x", "", 0},
      {"INDEX", "Go([[1], 5, [3]], 0, 1)", "[5, [1], [3]] [1]", "", 0},
      {"INDEX", "Go([[1], [2, [3]]], 1, -2)", "[[2, [3]], [1]] [2, [3]]", "", 0},
      // The first item is not what the local takes: the declaration fails.
      {"INTEGER", "Go([\"p\", 2], 0, 1)", "", "t is INTEGER but got STRING", 2},
      // Out of range: the local is set, then the item store fails.
      {"INTEGER", "Go([1, 2], 0, 5)", "", "", 3},
      // A negative index counts from the end.
      {"INTEGER", "Go([1, 2], -1, 0)", "[2, 1] 2", "", 0},
  };
  for (const Row& r : rows) {
    std::string source = swap_program(r.type, r.call);
    ScriptRun run(source);
    if (r.line == 0) {
      EXPECT_FALSE(run.error) << source << run.message();
      EXPECT_EQ(run.out(), r.out) << source;
      continue;
    }
    ASSERT_TRUE(run.error) << source;
    EXPECT_EQ(run.error->line, r.line) << source;
    if (*r.error != 0) {
      EXPECT_EQ(run.error->message, r.error) << source;
    }
  }
}

TEST(JoinedStatements, SwapAfterAShadowingDeclarationUsesTheNewLocal) {
  // `INTEGER i: a[i]` declares the index it then stores at.
  ScriptRun run(
      "CREATE Go(INDEX a)[\n"
      "  INTEGER i: 1\n"
      "  IF (TRUE)[\n"
      "    INTEGER i: a[i]\n"
      "    a[i]: a[0]\n"
      "    a[0]: i\n"
      "  ]\n"
      "  DISPLAY[a]\n"
      "]\n"
      "Go([5, 2, 7])\n");
  EXPECT_FALSE(run.error) << run.message();
  EXPECT_EQ(run.out(), "[2, 2, 5]");
}

TEST(JoinedStatements, SwapCountsAStepPerStatement) {
  // Steps: the list, the call, then one per statement of the swap.
  const char* source =
      "CREATE Go(INDEX a)[\n"
      "  INTEGER t: a[0]\n"
      "  a[0]: a[1]\n"
      "  a[1]: t\n"
      "]\n"
      "INDEX L: [1, 2]\n"
      "Go(L)\n";
  auto program = parse_program(source);
  ASSERT_TRUE(program);
  struct Row {
    uint64_t allowed;
    uint32_t line;  // 0: runs to the end
    const char* items;
  } rows[] = {{2, 2, "[1, 2]"}, {3, 3, "[1, 2]"}, {4, 4, "[2, 2]"}, {5, 0, "[2, 1]"}};
  for (const Row& r : rows) {
    TestHost host;
    Interpreter interp("test.zx");
    interp.set_steps(Interpreter::kStepBudget - r.allowed);
    auto ran = interp.run_program(*program, host);
    if (r.line == 0) {
      EXPECT_TRUE(ran) << r.allowed;
      EXPECT_EQ(interp.steps(), Interpreter::kStepBudget);
    } else {
      ASSERT_FALSE(ran) << r.allowed;
      EXPECT_EQ(ran.error().line, r.line) << r.allowed;
    }
    ASSERT_TRUE(interp.global("L"));
    EXPECT_EQ(fmt_x_value(*interp.global("L")), r.items) << r.allowed;
  }
}

// `c[i]: c[i] OP v` over locals, which updates the item in place, against the same statement
// with the index spelt so that it takes the general way (`i + 0`, `i + ""`):
// output, error message and line, and steps must be the same.
TEST(JoinedStatements, ItemUpdatedInPlaceMatchesTheGeneralWay) {
  struct Row {
    const char* container;
    const char* index;  // declaration of i
    const char* same;   // i spelt another way
    const char* update; // OP v
  } rows[] = {
      {"OBJECT c: {a: 1, b: 2}", "STRING i: \"b\"", "i + \"\"", "+ 40"},
      {"OBJECT c: {a: 1.5}", "STRING i: \"a\"", "i + \"\"", "* 2.0"},
      {"OBJECT c: {a: 1}", "STRING i: \"a\"", "i + \"\"", "+ 0.5"},              // mixed numbers
      {"OBJECT c: {a: \"s\"}", "STRING i: \"a\"", "i + \"\"", "+ 1"},            // text joining
      {"OBJECT c: {a: 1}", "STRING i: \"z\"", "i + \"\"", "+ 1"},                // no such key
      {"OBJECT c: {a: 9223372036854775807}", "STRING i: \"a\"", "i + \"\"", "+ 1"},  // wraps
      {"OBJECT c: {a: NULL}", "STRING i: \"a\"", "i + \"\"", "- 1"},
      {"INDEX c: [1, 2, 3]", "INTEGER i: 2", "i + 0", "- 5"},
      {"INDEX c: [1, 2, 3]", "INTEGER i: 3", "i + 0", "+ 1"},                     // out of range
      {"INDEX c: [1, 2, 3]", "INTEGER i: -1", "i + 0", "+ 1"},                    // from the end
      {"INDEX c: [[1]]", "INTEGER i: 0", "i + 0", "+ 1"},
      {"OBJECT c: {a: 1}", "INTEGER i: 0", "i + 0", "+ 1"},                       // wrong key kind
  };
  for (const Row& r : rows) {
    for (const char* v : {"", "INTEGER v: 3\n"}) {
      auto program = [&](const char* index) {
        std::string update = *v ? std::string(r.update).substr(0, 2) + "v" : r.update;
        return std::string("VOID CREATE Go()[\n") + r.container + "\n" + r.index + "\n" + v + "c[i]: c[" + index +
               "] " + update + "\nDISPLAY[c]\n]\nGo()\n";
      };
      const std::string fused = program("i"), general = program(r.same);
      ScriptRun a(fused), b(general);
      EXPECT_EQ(a.out(), b.out()) << fused;
      EXPECT_EQ(a.message(), b.message()) << fused;
      EXPECT_EQ(a.error ? a.error->line : 0, b.error ? b.error->line : 0) << fused;
      EXPECT_EQ(a.interp.steps(), b.interp.steps()) << fused;
    }
  }
}

// `LOOP (a[i] OP v)[ i: i + k ]`, which scans the list in one handler, against
// the same loop with the item spelt so that it takes the general way
// (`a[i + 0]`), with the bound a constant or a local: output, error message
// and line, and steps must be the same, also with the step budget ending at
// any step of the scan.
TEST(JoinedStatements, ScanMatchesTheGeneralLoop) {
  struct Row {
    const char* list;
    const char* start;
    const char* op;
    const char* bound;
    const char* type;  // of the bound as a local
    const char* step;
  } rows[] = {
      {"[1, 2, 3, 9, 4]", "0", "<", "5", "INTEGER", "+ 1"},
      {"[1, 2, 3]", "0", "<", "5", "INTEGER", "+ 1"},          // runs off the end
      {"[1, 2, 3.5, 9]", "0", "<", "5", "INTEGER", "+ 1"},     // a float item
      {"[1, \"x\", 9]", "0", "<", "5", "INTEGER", "+ 1"},     // a text item
      {"[5, 6, 7, 1]", "3", "<=", "7", "INTEGER", "- 1"},      // on from the end, then out of range
      {"[1, 2, 3]", "0", "<", "2.5", "FLOAT", "+ 1"},          // a float bound
      {"[1, 5, 3, 7]", "0", "!=", "7", "INTEGER", "+ 2"},
      {"[4, 4, 4, 5]", "0", "==", "4", "INTEGER", "+ 1"},
      {"[9, 8, 1]", "0", ">", "1", "INTEGER", "+ 1"},
      {"[9, 8, 1]", "0", ">=", "8", "INTEGER", "+ 1"},
      {"[1, 2]", "0", "<", "NULL", "INDEX", "+ 1"},            // no order with NULL
      {"[1, 2, 3]", "9", "<", "5", "INTEGER", "- 3"},          // starts out of range
  };
  for (const Row& r : rows) {
    for (bool local : {false, true}) {
      auto program = [&](const char* item) {
        std::string decl = local ? std::string(r.type) + " v: " + r.bound + "\n" : "";
        return std::string("VOID CREATE Go()[\nINDEX a: ") + r.list + "\nINTEGER i: " + r.start + "\n" + decl +
               "LOOP (a[" + item + "] " + r.op + " " + (local ? "v" : r.bound) + ")[ i: i " + r.step +
               " ]\nDISPLAY[i]\n]\nGo()\n";
      };
      expect_same_at_every_budget(program("i"), program("i + 0"));
    }
  }
}

// `LOOP (c)[ i: i + 1 ]` (or minus) over a condition whose handler the LOOP
// takes in (an AND, an OR, a comparison of sums), the step run in line,
// against the same loop stepping by a local, which runs its statement by its
// handler: for INTEGER, FLOAT and other values of i, a step that wraps, and
// the step budget ending at any step.
TEST(JoinedStatements, AStepBodyUnderAnyConditionMatchesTheGeneralLoop) {
  const char* conds[] = {"i < n AND a[i] == 3", "i < 5 AND a[i] != 0", "i + 1 < n AND i >= 0", "i - 1 >= 0 AND a[i] > 0",
                         "i > n OR a[i] == 3", "i < n AND a[i] == 3 AND n > 0", "i <= n AND g[1][i] == 3"};
  const struct Row {
    const char* start;
    const char* step;  // the operator of the step
  } rows[] = {
      {"0", "+"}, {"5", "-"}, {"0.5", "+"}, {"\"s\"", "+"}, {"9223372036854775807", "+"}, {"1", "-"},
  };
  for (const char* cond : conds)
    for (const Row& r : rows) {
      auto program = [&](const char* k) {
        return std::string("VOID CREATE Go()[\nINDEX a: [3, 3, 3, 1, 0, 2]\nINDEX g: [a, a]\nANY i: ") + r.start +
               "\nINTEGER n: 6\nINTEGER k: 1\nLOOP (" + cond + ")[ i: i " + r.step + " " + k +
               " ]\nDISPLAY[i]\n]\nGo()\n";
      };
      expect_same_at_every_budget(program("1"), program("k"));
    }
}

// `IF (a OP b)[ GIVE v ]` and the statement after it, run in one handler,
// against the same IF with its bound read from a global so that it takes
// the general way: for values that take the fast test and values that do not.
TEST(JoinedStatements, GuardedGiveMatchesTheStatementsOneByOne) {
  struct Row {
    const char* op;
    const char* arg;
  } rows[] = {{"<", "1"},   {"<", "5"},     {"<=", "2"},      {">", "2.5"},       {">=", "\"x\""},
              {"==", "2"}, {"!=", "2"},    {"==", "NULL"},   {"<", "NULL"},      {"<", "[1]"}};
  const char* bounds[][2] = {{"INTEGER", "2"}, {"FLOAT", "2.0"}, {"INDEX", "NULL"}};
  for (const Row& r : rows) {
    for (const auto& [type, bound] : bounds) {
      auto program = [&](const std::string& b) {
        return std::string(type) + " B: " + bound + "\nCREATE F(n)[\n  IF (n " + r.op + " " + b +
               ")[ GIVE n ]\n  DISPLAY[\"past\"]\n  GIVE 7\n]\nDISPLAY[F(" + r.arg + ")]\n";
      };
      expect_same_at_every_budget(program(bound), program("B"));
    }
  }
}

// IFs comparing two values in place compare texts for equality in line where
// that needs no call and hand the rest of two texts to a function of their
// own: against the same IFs spelt `NOT NOT (...)`, which take the general
// way, for short, middling and long texts (a long one costs steps), equal and
// not, of one length and of two, a text against a number, and for
// an IF joined with the statement after it, one whose branch is one GIVE and
// one whose branch is another statement.
TEST(JoinedStatements, IfOverTwoTextsMatchesTheGeneralWay) {
  const std::string long_a(70, 'a'), long_b = std::string(69, 'a') + "b";
  const std::string mid_a(20, 'm'), mid_b = std::string(19, 'm') + "n";
  const std::string args[][2] = {{"\"abc\"", "\"abd\""},
                                 {"\"" + mid_a + "\"", "\"" + mid_b + "\""},
                                 {"\"" + mid_a + "\"", "\"" + mid_a + "\""},
                                 {"\"abc\"", "\"abcd\""},
                                 {"\"abd\"", "\"abc\""},
                                 {"\"abc\"", "\"abc\""},
                                 {"\"\"", "\"a\""},
                                 {"\"" + long_a + "\"", "\"" + long_b + "\""},
                                 {"\"" + long_a + "\"", "\"" + long_a + "\""},
                                 {"\"abc\"", "3"}};
  const char* ops[] = {"<", ">", "<=", ">=", "==", "!="};
  for (const char* op : ops) {
    for (const auto& [x, y] : args) {
      auto program = [&](bool general) {
        auto cond = [&](const std::string& a, const std::string& b) {
          const std::string c = a + " " + op + " " + b;
          return general ? "NOT NOT (" + c + ")" : c;
        };
        return "INTEGER CREATE F(a, b)[\n  IF (" + cond("a", "b") + ")[ GIVE 1 ]\n  IF (" + cond("b", "a") +
               ")[ GIVE 2 ]\n  IF (" + cond("a", "\"abc\"") + ")[ DISPLAY[\"k\"] ]\n  GIVE 3\n]\n" +
               "DISPLAY[F(" + x + ", " + y + "), F(" + y + ", " + x + ")]\n";
      };
      expect_same_at_every_budget(program(false), program(true));
    }
  }
}

// `IF (a AND b ...)` and `IF (a OR b ...)` with one branch, whose operands are
// tested in the IF's own handler (and, when the branch gives a local or
// constant, with the statement after it), against the same IF with its
// condition spelt `NOT NOT (...)` so that it takes the general way: for
// operands that hold and fail, that are not BOOLs and that fail, with the
// branch a GIVE of a local, of a constant or of a computed value, or another
// statement, and with the IF last in its block.
TEST(JoinedStatements, IfOverAChainMatchesTheGeneralWay) {
  const char* conditions[] = {
      "n > 1 AND n < 5",   "n == 2 OR n == 3",   "n > 0 AND n < 9 AND n != 4", "n < 0 OR n > 8 OR n == 3",
      "n AND s",           "s OR NULL",          "l AND n",                    "NULL OR n * 0",
      "n > 0 AND Missing", "n < 0 OR n / 0 == 1", "Missing OR n > 0",          "n > 0 AND (n < 5 OR s)",
  };
  const char* branches[] = {"GIVE n", "GIVE 7", "GIVE n * 2", "DISPLAY[\"in\", n]"};
  const char* args[] = {"2", "4", "0", "3.5", "\"x\""};
  for (const char* c : conditions)
    for (const char* branch : branches)
      for (bool last : {false, true})
        for (const char* arg : args) {
          auto program = [&](const std::string& cond) {
            return std::string("CREATE F(n)[\n  STRING s: \"s\"\n  INDEX l: []\n  IF (") + cond + ")[ " + branch +
                   " ]\n" + (last ? "" : "  DISPLAY[\"past\"]\n  GIVE 1\n") + "]\nDISPLAY[F(" + arg + ")]\n";
          };
          expect_same_at_every_budget(program(c), program(std::string("NOT NOT (") + c + ")"));
        }
}

// A LOOP over a comparison whose body is flat (assignments to locals of
// locals and constants), whose round's steps are counted at once, against
// the same loop with its condition spelt `NOT NOT (...)` so that it takes the
// general way, every statement counted by itself: with the budget ending at
// every step, at the end of a round and past the run; with values that take
// the short ways and values that need the statements' handlers (a text, a
// float, a wrong type, a division by zero) in the middle of a round; with
// a condition that is not tested in line or fails; and with the loop run
// again and again from an outer one.
TEST(JoinedStatements, FlatLoopMatchesTheGeneralWay) {
  struct Row {
    const char* before;  // declarations in the function, before the loop
    const char* cond;
    const char* body;
    const char* after;  // after the loop, in the function
    const char* call;   // F(n, t)
  } rows[] = {
      {"INTEGER total: 0\nINTEGER i: 0", "i < n", "total: total + i\ni: i + 1", "DISPLAY[total]", "F(4, 0)"},
      {"INTEGER p: 1\nINTEGER d: 0\nINTEGER i: 0", "i <= n", "p: p * 3\nd: i - p\ni: i + 1", "DISPLAY[p, d]",
       "F(3, 0)"},
      // Wraps as the general way does.
      {"INTEGER p: 3037000500\nINTEGER i: 0", "i < n", "p: p * p\ni: i + 1", "DISPLAY[p]", "F(3, 0)"},
      {"FLOAT x: 0.5\nINTEGER i: 0", "i < n", "x: x * 1.5\ni: i + 1\nx: x - i", "DISPLAY[x]", "F(3, 0)"},
      {"INTEGER j: 0\nBOOL b: FALSE\nINTEGER i: 0", "i != n", "j: i\nb: i < 2\ni: i + 1\nj: 7",
       "DISPLAY[j, b]", "F(3, 0)"},
      // A division by zero in the middle of the third round.
      {"INTEGER q: 0\nINTEGER i: 2", "i > -2", "i: i - 1\nq: 6 / i\nq: q + i", "DISPLAY[q]", "F(0, 0)"},
      // t a text: joined by the general way, its steps counted as they go.
      {"INTEGER i: 0", "i < n", "t: t + i\ni: i + 1", "DISPLAY[t]", "F(3, \"x\")"},
      {"INTEGER i: 0", "i < n", "t: t + i\ni: i + 1", "DISPLAY[t]", "F(3, 10)"},
      {"INTEGER i: 0", "i < n", "t: t + i\ni: i + 1", "DISPLAY[t]", "F(3, 0.5)"},
      // A FLOAT for an INTEGER local in the second round.
      {"INTEGER k: 0\nINTEGER i: 0", "i < n", "i: i + 1\nk: k + t", "DISPLAY[k]", "F(3, 0)"},
      {"INTEGER k: 0\nINTEGER i: 0", "i < n", "i: i + 1\nk: k + t\nt: 0.5", "DISPLAY[k]", "F(3, 2)"},
      // A list let go of when t is set.
      {"INTEGER i: 0", "i < n", "t: i\ni: i + 1", "DISPLAY[t]", "F(2, [1, 2])"},
      // Conditions not tested in line, and one that fails.
      {"INTEGER i: 0", "i < n", "i: i + 1", "DISPLAY[i]", "F(2.5, 0)"},
      {"INTEGER i: 0\nINTEGER k: 0", "i < n", "i: i + 1\nk: k - 1", "DISPLAY[i]", "F(NULL, 0)"},
      {"INDEX a: [3, 3, 1]\nINTEGER k: 0\nINTEGER total: 0", "k < a[k]", "total: total + k\nk: k + 1",
       "DISPLAY[total]", "F(0, 0)"},
      {"INDEX a: [5, 5]\nINTEGER k: 0\nINTEGER total: 0", "k < a[k]", "total: total + k\nk: k + 1",
       "DISPLAY[total]", "F(0, 0)"},
      {"INTEGER i: 5", "i < n", "i: i + 1", "DISPLAY[i]", "F(2, 0)"},  // no round
      // Entered again by an outer loop, each time with a new count.
      {"INTEGER total: 0\nINTEGER j: 0\nLOOP (j < n)[\nINTEGER i: 0", "i < j", "total: total + i\ni: i + 1",
       "j: j + 1\n]\nDISPLAY[total]", "F(4, 0)"},
  };
  for (const Row& r : rows) {
    auto program = [&](const std::string& cond) {
      return std::string("CREATE F(n, t)[\n") + r.before + "\nLOOP (" + cond + ")[\n" + r.body + "\n]\n" +
             r.after + "\n]\n" + r.call + "\n";
    };
    expect_same_at_every_budget(program(r.cond), program(std::string("NOT NOT (") + r.cond + ")"));
  }
}

// Loops whose rounds count their steps together (a step of a local, a scan,
// a flat body) stop where the general way stops when the memory the values
// hold is past its limit at the start of a round: the same line and message,
// and the same steps.
TEST(JoinedStatements, LoopsStopAtTheMemoryLimitAsTheGeneralWay) {
  x_set_held_limit(size_t(1) << 20);
  const char* loops[][2] = {
      {"i < n", "i: i + 1"},
      {"n > i", "n: n - 1"},
      {"i < n", "i: i + 1\nk: k * 2"},
      {"a[i] < n", "i: i + 1"},
  };
  for (const auto& [cond, body] : loops) {
    auto program = [&](const std::string& c) {
      return std::string("CREATE F(n)[\n  INDEX a: RANGE(100000)\n  INTEGER i: 0\n  INTEGER k: 1\n  LOOP (") + c +
             ")[\n" + body + "\n]\n]\nF(3)\n";
    };
    ScriptRun a(program(cond)), b(program(std::string("NOT NOT (") + cond + ")"));
    ASSERT_TRUE(a.error && b.error) << program(cond);
    EXPECT_TRUE(a.message().starts_with("script holds too much memory")) << a.message();
    EXPECT_EQ(a.message(), b.message()) << program(cond);
    EXPECT_EQ(a.error->line, b.error->line) << program(cond);
    EXPECT_EQ(a.interp.steps(), b.interp.steps()) << program(cond);
  }
  x_set_held_limit(kDefaultHeldLimit);
}

// `GIVE F(a) OP G(b)`, whose two calls run in the GIVE's own handler, against
// the same GIVE with G called through a parameter (which takes the general
// way): values of several kinds, results that fail their type, and failures
// in either call.
TEST(JoinedStatements, GiveOfTwoCallsMatchesTheGeneralWay) {
  struct Row {
    const char* op;
    const char* ta;  // result type of F
    const char* a;
    const char* tb;  // result type of G
    const char* b;
  } rows[] = {
      {"+", "INTEGER", "1", "INTEGER", "2"},
      {"-", "FLOAT", "1.5", "INTEGER", "2"},
      {"*", "INTEGER", "3", "FLOAT", "2.5"},
      {"+", "STRING", "\"a\"", "STRING", "\"b\""},
      {"*", "STRING", "\"ab\"", "INTEGER", "2"},
      {"-", "INDEX", "[1]", "INTEGER", "1"},
      {"+", "INTEGER", "9223372036854775807", "INTEGER", "1"},
      {"+", "INTEGER", "1", "INTEGER", "\"no\""},
      {"+", "INTEGER", "\"no\"", "INTEGER", "1"},
      {"+", "INTEGER", "1", "INTEGER", "Missing()"},
  };
  for (const Row& r : rows) {
    auto program = [&](const char* second) {
      return std::string(r.ta) + " CREATE F(x)[ GIVE x ]\n" + r.tb +
             " CREATE G(x)[ GIVE x ]\n" + r.ta + " CREATE Go(a, b, g)[\n  GIVE F(a) " + r.op + " " + second +
             "\n]\nDISPLAY[Go(" + r.a + ", " + r.b + ", G)]\n";
    };
    expect_same_at_every_budget(program("G(b)"), program("g(b)"));
  }
}

// Conditions read where their values lie: a call of a name (its result,
// BOOL or not, tested where it returns, under NOT too), NOT of a list item
// or a global, an AND whose first operand compares locals, constants or
// sums of them, and a LOOP over a constant. Each is run against a spelling that takes the
// general way: the function called through a local that holds it, the item
// under `(... OR FALSE)`, the comparison's bound in a global (or the
// comparison under NOT NOT) and the constant in a local, with the step budget ending at every step: results
// of every kind, errors inside the callee, in the item's read and in the
// comparison, at every place in the loop.
TEST(JoinedStatements, ConditionsReadInPlaceMatchTheGeneralWay) {
  const struct Row {
    const char* fast;
    const char* general;
  } rows[] = {
      {"Yes(n)", "y(n)"},
      {"NOT Yes(n)", "NOT y(n)"},
      {"Num(n)", "num(n)"},
      {"NOT Num(n)", "NOT num(n)"},
      {"Txt(n)", "txt(n)"},
      {"NOT Nothing(n)", "NOT nothing(n)"},
      {"Bad(n)", "bad(n)"},
      {"NOT Two(n, l[n])", "NOT two(n, l[n])"},
      {"NOT Yes(\"s\")", "NOT y(\"s\")"},
      {"n > 1 AND Yes(n)", "n > B1 AND y(n)"},
      {"i < n AND NOT Yes(n) AND n != 4", "NOT NOT (i < n) AND NOT y(n) AND n != 4"},
      {"n <= 3 AND l[n]", "n <= B3 AND (l[n] OR FALSE)"},
      {"f < n AND n > 0", "NOT NOT (f < n) AND n > 0"},
      {"k < n AND n > 0", "NOT NOT (k < n) AND n > 0"},
      {"n + 1 > 3 AND Yes(n)", "NOT NOT (n + 1 > 3) AND y(n)"},
      {"i > n - 1 AND NOT Yes(n)", "NOT NOT (i > n - 1) AND NOT y(n)"},
      {"n * i >= 4 AND n < 5", "NOT NOT (n * i >= 4) AND n < 5"},
      {"i < n * 2 - 1 AND NOT l[n]", "NOT NOT (i < n * 2 - 1) AND NOT (l[n] OR FALSE)"},
      {"n % 3 == i - 1 AND n < 5", "NOT NOT (n % 3 == i - 1) AND n < 5"},
      {"n / (i - 2) > 0 AND n < 5", "NOT NOT (n / (i - 2) > 0) AND n < 5"},
      {"f + n < 4 AND n > 0", "NOT NOT (f + n < 4) AND n > 0"},
      {"k + n < 4 AND n > 0", "NOT NOT (k + n < 4) AND n > 0"},
      // Two sums of two locals each, and a local against a local plus or
      // minus a constant, first in an AND: every operator on each side,
      // FLOAT, text and BOOL operands.
      {"n + i < i * n AND n < 6", "NOT NOT (n + i < i * n) AND n < 6"},
      {"n - i >= i - n AND NOT l[n]", "NOT NOT (n - i >= i - n) AND NOT l[n]"},
      {"n * i != i + n AND n < 6", "NOT NOT (n * i != i + n) AND n < 6"},
      {"i * i == n * n AND i > 0", "NOT NOT (i * i == n * n) AND i > 0"},
      {"n - i <= i * i AND n < 6", "NOT NOT (n - i <= i * i) AND n < 6"},
      {"i + i > n - i AND n < 6", "NOT NOT (i + i > n - i) AND n < 6"},
      {"f + n < n * i AND n < 6", "NOT NOT (f + n < n * i) AND n < 6"},
      {"n + i < k + n AND n < 6", "NOT NOT (n + i < k + n) AND n < 6"},
      {"n - yes < n + i AND n < 6", "NOT NOT (n - yes < n + i) AND n < 6"},
      {"n + i > i * f AND n < 6", "NOT NOT (n + i > i * f) AND n < 6"},
      {"i - n != n + k AND n < 6", "NOT NOT (i - n != n + k) AND n < 6"},
      {"i - n == n - yes AND n < 6", "NOT NOT (i - n == n - yes) AND n < 6"},
      {"i < n - 1 AND n < 6", "NOT NOT (i < n - 1) AND n < 6"},
      {"n + 1 <= i AND n < 6", "NOT NOT (n + 1 <= i) AND n < 6"},
      {"n - 2 == i AND NOT l[n]", "NOT NOT (n - 2 == i) AND NOT l[n]"},
      {"i != n + 1 AND i > 0", "NOT NOT (i != n + 1) AND i > 0"},
      {"f < n - 1 AND n < 6", "NOT NOT (f < n - 1) AND n < 6"},
      {"n + 1 > f AND n < 6", "NOT NOT (n + 1 > f) AND n < 6"},
      {"k < n + 1 AND n < 6", "NOT NOT (k < n + 1) AND n < 6"},
      {"yes >= n - 1 AND n < 6", "NOT NOT (yes >= n - 1) AND n < 6"},
      {"NOT l[n]", "NOT (l[n] OR FALSE)"},
      {"NOT l[n - 1]", "NOT (l[n - 1] OR FALSE)"},
      {"NOT l[2]", "NOT (l[2] OR FALSE)"},
      {"NOT l[n + 2 * 1]", "NOT (l[n + 2 * 1] OR FALSE)"},
      {"NOT Flag", "NOT (Flag OR FALSE)"},
      {"NOT o[\"a\"]", "NOT (o[\"a\"] OR FALSE)"},
      {"NOT k[n]", "NOT (k[n] OR FALSE)"},
      {"0 OR NOT l[n]", "zero OR NOT (l[n] OR FALSE)"},
      {"NULL OR n > 2", "nul OR n > 2"},
      {"\"\" OR Yes(n)", "empty OR y(n)"},
      {"2.5 AND NOT Yes(n)", "half AND NOT y(n)"},
      // Comparisons a LOOP or a one-branch IF tests through the handler it
      // was compiled with; `NOT NOT` hides it from them.
      {"n % 3 == 1", "NOT NOT (n % 3 == 1)"},
      {"i < n - 1", "NOT NOT (i < n - 1)"},
      {"n + i >= 5", "NOT NOT (n + i >= 5)"},
      {"n * 2 > i + 3", "NOT NOT (n * 2 > i + 3)"},
      {"f * n < 4", "NOT NOT (f * n < 4)"},
      {"n / (i - 2) > 0", "NOT NOT (n / (i - 2) > 0)"},
      {"n < l.Length()", "NOT NOT (n < l.Length())"},
      {"l.Length() != n", "NOT NOT (l.Length() != n)"},
      {"n < k.Length()", "NOT NOT (n < k.Length())"},
      {"n < 4 AND NOT l[n]", "NOT NOT (n < 4) AND NOT l[n]"},
      // A LOOP over two comparisons of locals and constants: INTEGERs of each
      // operator, a FLOAT, a text, NULL, and INTEGERs past 2^53 that are equal
      // as floats.
      {"n < 6 AND i >= 0", "NOT NOT (n < 6) AND i >= 0"},
      {"i != n AND n <= 5", "NOT NOT (i != n) AND n <= 5"},
      {"n == n AND 4 > n", "NOT NOT (n == n) AND 4 > n"},
      {"n >= 2 AND i <= 2", "NOT NOT (n >= 2) AND i <= 2"},
      {"n > 2 AND 2 == i", "NOT NOT (n > 2) AND 2 == i"},
      {"f < n AND n < 6", "NOT NOT (f < n) AND n < 6"},
      {"n < 6 AND k != \"kk\"", "NOT NOT (n < 6) AND k != \"kk\""},
      {"n < 6 AND nul != 0", "NOT NOT (n < 6) AND nul != 0"},
      {"big == big0 AND n < 6", "NOT NOT (big == big0) AND n < 6"},
      {"n < 6 AND big != big0", "NOT NOT (n < 6) AND big != big0"},
      // An OR led by a comparison of locals or constants.
      {"i < n OR Yes(n)", "NOT NOT (i < n) OR y(n)"},
      {"i <= 3 OR NOT l[n]", "NOT NOT (i <= 3) OR NOT (l[n] OR FALSE)"},
      {"i < f OR n > 2", "NOT NOT (i < f) OR n > 2"},
      {"i < 3 OR Bad(n + i) OR n == 1", "NOT NOT (i < 3) OR bad(n + i) OR n == 1"},
      // A computed value against a local or constant; the general way has the
      // other side in a global or worked out.
      {"Num(n) == 1", "Num(n) == B1"},
      {"Num(n) != i", "Num(n) != i + 0"},
      {"Num(n) < 1.5", "Num(n) < Half"},
      {"Num(n) * 0.5 > f", "Num(n) * 0.5 > f + 0.0"},
      {"Txt(n) == \"t\"", "Txt(n) == Tee"},
      {"Nothing(n) == NULL", "Nothing(n) == Nul"},
      {"Bad(n) == TRUE", "Bad(n) == T"},
      {"Num(n) == 1 AND n < 5", "Num(n) == B1 AND n < 5"},
      // An item at the sum or difference of two locals against a constant or
      // a local: out of range past the end and below zero, a FLOAT or text
      // index, a BOOL one, items of every kind.
      {"l[n + i] == 256", "l[n + i] == B256"},
      {"l[n - i] != i", "l[n - i] != i + 0"},
      {"l[i - n] < 1.5", "l[i - n] < Half"},
      {"l[n + f] == 256", "l[n + f] == B256"},
      {"l[k - n] == 256", "l[k - n] == B256"},
      {"l[n + yes] == 256", "l[n + yes] == B256"},
      {"l[yes - n] == 256", "l[yes - n] == B256"},
      {"l[n + i] == 256 AND n < 5", "l[n + i] == B256 AND n < 5"},
      {"n > 0 AND l[n - i] < i AND NOT l[n - i]", "n > 0 AND l[n - i] < i + 0 AND NOT l[n - i]"},
      // NOT of an item at the sum, difference or product of two locals: past
      // the end, below zero, a FLOAT, text or BOOL index, first in an AND.
      {"NOT l[n + i]", "NOT (l[n + i] OR FALSE)"},
      {"NOT l[n - i]", "NOT (l[n - i] OR FALSE)"},
      {"NOT l[i - n]", "NOT (l[i - n] OR FALSE)"},
      {"NOT l[n * i]", "NOT (l[n * i] OR FALSE)"},
      {"NOT l[n + 1]", "NOT (l[n + 1] OR FALSE)"},
      {"NOT l[n + f]", "NOT (l[n + f] OR FALSE)"},
      {"NOT l[k - n]", "NOT (l[k - n] OR FALSE)"},
      {"NOT l[n + yes]", "NOT (l[n + yes] OR FALSE)"},
      {"NOT l[yes - n]", "NOT (l[yes - n] OR FALSE)"},
      {"NOT l[n - i] AND n < 5", "NOT (l[n - i] OR FALSE) AND n < 5"},
      {"n < 6 AND NOT l[n + i]", "n < 6 AND NOT (l[n + i] OR FALSE)"},
      // Text items against a text: equal and ordered, short and long (whose
      // compare counts steps), against other kinds, at each index shape.
      {"tx[n] == \"\"", "tx[n] == Blank"},
      {"tx[n + i] != \"t\"", "tx[n + i] != Tee"},
      {"tx[n - 1] < \"t\"", "tx[n - 1] < Tee"},
      {"tx[n] >= k", "tx[n] >= k + \"\""},
      {"tx[i - n] <= \"u\"", "tx[i - n] <= U"},
      {"tx[n - i] > \"t\"", "tx[n - i] > Tee"},
      {"tx[n] == lg", "tx[n] == Long"},
      {"tx[n + 1] < lg AND n < 6", "tx[n + 1] < Long AND n < 6"},
      // NOT of a member: a BOOL, another kind, a missing entry.
      {"NOT o.a", "NOT (o.a OR FALSE)"},
      {"NOT o.b", "NOT (o.b OR FALSE)"},
      {"NOT o.c", "NOT (o.c OR FALSE)"},
  };
  // B1 and B3 hold what the loop's counter is compared with.
  const std::string lead =
      "BOOL Flag: FALSE\n"
      "BOOL CREATE Yes(INTEGER n)[ GIVE n % 2 == 0 ]\n"
      "INTEGER CREATE Num(INTEGER n)[ GIVE n % 3 ]\n"
      "STRING CREATE Txt(INTEGER n)[\n  IF (n == 2)[ GIVE \"\" ]\n  GIVE \"t\"\n]\n"
      "VOID CREATE Nothing(INTEGER n)[ DISPLAY[\"side\", n] ]\n"
      "BOOL CREATE Bad(INTEGER n)[ GIVE 6 / (4 - n) > 1 ]\n"
      "BOOL CREATE Two(INTEGER n, ANY v)[ GIVE v == TRUE OR n == 1 ]\n"
      "INTEGER CREATE Go(INTEGER n, INTEGER i, FLOAT f, STRING k)[\n"
      "  @LOCALS"
      "  IF (@COND)[ DISPLAY[\"in \" + n] ] ELSE [ DISPLAY[\"out \" + n] ]\n"
      "  IF (@COND)[ DISPLAY[\"one \" + n] ]\n"
      "  LOOP (@COND AND i < 3)[ i: i + 1 ]\n"
      "  IF (@COND)[ GIVE n + i ]\n"
      "  GIVE -1\n"
      "]\n"
      // The condition alone over rounds that change it, each declaring.
      "INTEGER CREATE Rounds(INTEGER n, INTEGER i, FLOAT f, STRING k)[\n"
      "  @LOCALS"
      "  LOOP (@COND)[\n"
      "    INTEGER d: n * 10 + i\n"
      "    DISPLAY[\"round \" + d]\n"
      "    n: n + 1\n"
      "    IF (n > 7)[ EXIT ]\n"
      "  ]\n"
      "  GIVE n\n"
      "]\n"
      "INTEGER B1: 1\nINTEGER B3: 3\nINTEGER B256: 256\nBOOL T: TRUE\nFLOAT Half: 1.5\nSTRING Tee: \"t\"\nSTRING U: \"u\"\nSTRING Blank: \"\"\nANY Nul: NULL\n"
      "STRING Long: \"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789\"\n"
      "INTEGER n: 0\n"
      "LOOP (@ALWAYS)[\n"
      "  IF (n > 5)[ EXIT ]\n"
      "  DISPLAY[Go(n, 2, 3.5, \"k\")]\n"
      "  DISPLAY[Rounds(n, 2, 0.5, \"kk\")]\n"
      "  Flag: NOT Flag\n"
      "  n: n + 1\n"
      "]\n";
  const auto program = [&](const char* cond, const char* always) {
    std::string t = lead;
    const std::string locals =
        "ANY y: Yes\n  ANY num: Num\n  ANY txt: Txt\n  ANY nothing: Nothing\n  ANY bad: Bad\n  ANY two: Two\n"
        "  INDEX l: [TRUE, FALSE, 256, NULL, \"\", 0.5, FALSE]\n"
        "  STRING lg: Long\n  INDEX tx: [\"\", \"t\", Long, \"u\", 1, NULL, Long + \"\", \"s\"]\n"
        "  OBJECT o: {a: TRUE, b: 0}\n"
        "  ANY zero: 0\n  ANY nul: NULL\n  ANY empty: \"\"\n  ANY half: 2.5\n  ANY yes: TRUE\n"
        "  INTEGER big: 9007199254740993\n  INTEGER big0: 9007199254740992\n";
    for (const auto& [mark, by] : {std::pair<std::string, std::string>{"@LOCALS", locals}, {"@COND", cond},
                                   {"@ALWAYS", always}})
      for (size_t at = t.find(mark); at != std::string::npos; at = t.find(mark, at + by.size()))
        t.replace(at, mark.size(), by);
    return t;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fast);
    expect_same_at_every_budget(program(r.fast, "TRUE"), program(r.general, "T"));
    expect_same_at_every_budget(program(r.fast, "1"), program(r.general, "T"));
  }
}

// Arithmetic links over a computed value, each with a local or constant on
// its right, are applied in one loop; with the right sides in globals each
// link runs by its own handler. Values of each kind, a text, a division by
// zero and NULL go through both. (The chain sits in a list: an assignment
// applies its own outer operator.)
TEST(JoinedStatements, ArithmeticLinksMatchTheGeneralWay) {
  const struct Row {
    const char* fast;
    const char* general;
  } rows[] = {
      {"o.v - 1 - b + c", "o.v - 1 - B + C"},
      {"o.v * b + 1 - c", "o.v * B + 1 - C"},
      {"o.v / b % c + 2", "o.v / B % C + 2"},
      {"o.v - b - c - 2", "o.v - B - C - 2"},
      {"o.v * 0.5 + b - c", "o.v * 0.5 + B - C"},
      {"o.w + b - c", "o.w + B - C"},
      {"o.v % b * c / 2", "o.v % B * C / 2"},
      // Over links: the ring-index shape.
      {"(o.v - 1 - b + c) % c", "(o.v - 1 - B + C) % C"},
      // Bases read in place: a list's item, a name, a missing member, a text.
      {"l[0] * b - c + 1", "l[0] * B - C + 1"},
      {"A * b - c + 1", "A * B - C + 1"},
      {"o.z + 1 - b + c", "o.z + 1 - B + C"},
      {"o.w + 1 - b + c", "o.w + 1 - B + C"},
      {"o.v % b + c", "o.v % B + C"},
  };
  const char* args[] = {"7, 2, 3", "-7, 2, -3", "7.5, 2, 3", "7.5, 2.5, 0.5", "7, 0, 3", "7, 2, 0", "7, 2.5, 3", "7, -1, 3",
                        "7, \"t\", 3", "NULL, 2, 3", "9223372036854775807, -1, 1"};
  // The links in a list literal, and into a local of each type, declared
  // and assigned.
  const auto program = [](const char* e, const char* with, const char* type) {
    return std::string("ANY A: NULL\nANY B: NULL\nANY C: NULL\n"
                       "ANY CREATE Go(ANY a, ANY b, ANY c)[\n"
                       "  A: a\n  B: b\n  C: c\n"
                       "  OBJECT o: {v: a, w: \"s\"}\n"
                       "  INDEX l: [a]\n"
                       "  INDEX r: [") +
           e + "]\n  " + type + " t: " + e + "\n  t: " + e +
           "\n  GIVE [r[0], t]\n"
           "]\n"
           "DISPLAY[Go(" +
           with + ")]\nDISPLAY[Go(" + with + ")]\n";
  };
  for (const Row& r : rows)
    for (const char* with : args)
      for (const char* type : {"ANY", "INTEGER", "FLOAT"}) {
        SCOPED_TRACE(std::string(r.fast) + " with " + with + " into " + type);
        expect_same_at_every_budget(program(r.fast, with, type), program(r.general, with, type));
      }
}

}  // namespace
}  // namespace zub::x::test
