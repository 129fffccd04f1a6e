/*
 * Checks the parsing, printing and ordering of version strings. Every check goes through
 * parse_semver, which gives an optional, and the ordering tests compare the parsed values. Two
 * orders are involved: semver_precedence ignores build metadata, while the comparison operators
 * use it to break ties.
 */
#include "zub/editor/semver.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

TEST(SemVer, ParsesStrictly) {
  // Leading zeros are refused in the three core numbers and in numeric pre-release parts, but
  // allowed in build parts such as 001. The largest accepted number is 2^64 - 1; one more
  // overflows and fails the parse.
  struct Case {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"1.2.3", true},        {"0.0.0", true},          {"1.2.3-rc.1", true},   {"1.2.3+build.5", true},
      {"1.2.3-alpha-1+001", true}, {"1.0.0-0A.is.legal", true}, {"18446744073709551615.0.0", true},
      {"1.2", false},         {"1.2.3.4", false},       {"v1.2.3", false},      {"01.2.3", false},
      {"1.02.3", false},      {"1.2.3-", false},        {"1.2.3+", false},      {"1.2.3-01", false},
      {"1.2.3-a..b", false},  {"1.2.3-a_b", false},     {" 1.2.3", false},      {"1.2.3 ", false},
      {"", false},            {"dev", false},           {"18446744073709551616.0.0", false}, {"1.-2.3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
  auto v = parse_semver("1.2.3-rc.1+b.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v), "1.2.3-rc.1+b.7");
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  // Text that does not parse falls back to a default SemVer instead of an error.
  EXPECT_EQ(semver_or_zero("dev"), SemVer{});
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
  // Each row is strictly less than the next.
  const char* ascending[] = {
      "0.0.0",          "1.0.0-alpha",    "1.0.0-alpha.1",  "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2",   "1.0.0-beta.11",  "1.0.0-rc.1",     "1.0.0",            "1.0.0+build.1",
      "1.0.0+build.2",  "1.0.0+build.10", "1.0.0+build.x",  "1.2.0",            "1.10.0",
      "2.0.0-rc.1",     "2.0.0",          "18446744073709551615.0.0",
  };
  // Comparing neighbours is enough to walk the whole chain. Numeric parts compare by value, so
  // beta.2 is below beta.11 and 1.2.0 below 1.10.0.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SemVer a = *parse_semver(ascending[i]), b = *parse_semver(ascending[i + 1]);
    EXPECT_LT(a, b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(b, a);
  }
  SemVer a = *parse_semver("1.0.0+a"), b = *parse_semver("1.0.0+b");
  EXPECT_EQ(semver_precedence(a, b), std::strong_ordering::equal);
  EXPECT_LT(a, b);
  // Build numbers written with leading zeros are still ordered and never equal.
  EXPECT_LT(*parse_semver("1.0.0+1"), *parse_semver("1.0.0+01"));
  // Value decides first and the leading zero only breaks a tie, hence 1 < 01 < 2.
  EXPECT_LT(*parse_semver("1.0.0+01"), *parse_semver("1.0.0+2"));
  EXPECT_EQ(*parse_semver("1.0.0-rc.1"), *parse_semver("1.0.0-rc.1"));
}

}  // namespace
}  // namespace zub::editor
