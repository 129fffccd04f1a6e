#include "zub/core/error_naming.hpp"
#include "zub/core/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A caller whose line names a file leaves out the links that only name it again.
TEST(Error, AContextNamingTheFileLeavesOutLinksThatOnlyNameIt) {
  const struct {
    std::vector<std::string> links;  // outermost first
    const char* expected;
  } cases[] = {
      {{"decoding image sprites/a.png", "not a PNG"}, "sprites/a.png: not a PNG"},
      {{"reading sprites/a.png", "decoding image sprites/a.png", "not a PNG"}, "sprites/a.png: not a PNG"},
      {{"sprites/a.png", "\"..\" would leave the project folder"}, "sprites/a.png: \"..\" would leave the project folder"},
      // A reader's line that begins with the name says it once.
      {{"sprites/a.png: not a PNG"}, "sprites/a.png: not a PNG"},
      {{"reading sprites/a.png", "sprites/a.png: bad header", "byte 3"}, "sprites/a.png: bad header: byte 3"},
      {{"sprites/a.png.bak: not a PNG"}, "sprites/a.png: sprites/a.png.bak: not a PNG"},
      // Another file, or a name that only ends the same way, stays.
      {{"reading sprites/b.png", "no such file"}, "sprites/a.png: reading sprites/b.png: no such file"},
      {{"reading old-sprites/a.png", "no such file"}, "sprites/a.png: reading old-sprites/a.png: no such file"},
      // The last link is the reason, whatever it says.
      {{"sprites/a.png"}, "sprites/a.png: sprites/a.png"},
      {{"no such file"}, "sprites/a.png: no such file"},
  };
  for (const auto& c : cases) {
    zub::Error e(c.links.back());
    for (auto it = c.links.rbegin() + 1; it != c.links.rend(); ++it) e = e.context(*it);
    EXPECT_EQ(context_naming(e, "sprites/a.png", "sprites/a.png").chain(), c.expected) << e.chain();
  }
}

}  // namespace
