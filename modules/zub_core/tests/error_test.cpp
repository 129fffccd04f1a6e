#include "zub/core/error.hpp"

#include <gtest/gtest.h>

namespace {

zub::Result<int> parse_positive(int v) {
  if (v <= 0) return zub::fail("value {} is not positive", v);
  return v;
}

TEST(Error, ContextBuildsAOneLineChain) {
  auto r = parse_positive(-3).context("reading count").context("loading scene");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain(), "loading scene: reading count: value -3 is not positive");
  EXPECT_EQ(r.error().message(), "loading scene");
  EXPECT_EQ(r.error().root_cause().message(), "value -3 is not positive");
  EXPECT_EQ(fmt::format("{}", r.error()), r.error().chain());
}

TEST(Error, ContextLeavesSuccessAlone) {
  auto r = parse_positive(4).context("unused");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 4);
  zub::Result<void> ok{};
  EXPECT_TRUE(std::move(ok).context("x"));
}

}  // namespace
