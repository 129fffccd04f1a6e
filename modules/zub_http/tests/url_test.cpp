/*
 * Checks percent encoding against a table of inputs, and origin comparison on pairs of parsed
 * URLs.
 */
#include "zub/http/url.hpp"

#include <gtest/gtest.h>

using namespace zub;

namespace {

TEST(PercentEncode, KeepsTheUnreservedBytesOnly) {
  // Encoding works byte by byte: "é" is two UTF-8 bytes and gives two escapes.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", ""},          {"shader fx", "shader%20fx"}, {"a/b", "a%2Fb"},     {"é", "%C3%A9"},
      {"A-z_0.9~", "A-z_0.9~"}, {"?&=#+", "%3F%26%3D%23%2B"}, {"%", "%25"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(http::percent_encode(in), out) << in;
}

TEST(SameOrigin, SchemeHostAndPort) {
  // The parse result is dereferenced unchecked, so every literal passed here must parse.
  auto u = [](std::string_view s) { return *http::parse_url(s); };
  EXPECT_TRUE(http::same_origin(u("https://a.b/x"), u("https://A.B:443/y")));
  EXPECT_FALSE(http::same_origin(u("https://a.b/x"), u("http://a.b/x")));
  EXPECT_FALSE(http::same_origin(u("https://a.b/x"), u("https://a.b:444/x")));
  EXPECT_FALSE(http::same_origin(u("https://a.b/x"), u("https://c.a.b/x")));
}

}  // namespace
