// Statements that run together in one handler (a swap of two list items)
// behave exactly as they do one by one: values, errors, their lines and the
// steps they take.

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

}  // namespace
}  // namespace zub::x::test
