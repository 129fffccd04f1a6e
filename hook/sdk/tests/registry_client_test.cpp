/*
 * Asks a test server for a Hook's versions and checks that the JSON reply becomes typed entries.
 */
#include "zub/hook/registry_client.hpp"

#include <gtest/gtest.h>

#include "test_server.hpp"

using namespace zub;

namespace {

TEST(HookVersions, ReadFromTheRegistry) {
  http::test::TestServer server;
  http::test::Reply reply;
  reply.body = R"({"releases":[{"version":"1.0.0","zub":">=0.1","platforms":["windows"],"published_at":3,)"
               R"("release":{"manifest":{"id":"steam"},"package":{"file":"s.tar.gz","sha256":"ab","size":3}}}]})";
  // The path is registered with `%2F`, so the slash in `steam/x` must be sent escaped.
  server.serve("GET", "/api/v1/hook/steam%2Fx/versions", reply);
  auto client = torvel::torvel_http_agent(server.url("/api/v1"), std::nullopt);
  auto versions = hook::list_hook_versions(client, "steam/x");
  ASSERT_TRUE(versions) << versions.error().message;
  ASSERT_EQ(versions->size(), 1u);
  EXPECT_EQ((*versions)[0].summary.version, "1.0.0");
  EXPECT_EQ((*versions)[0].release.manifest.id, "steam");
  // Nothing is served for this id, so the HTTP status becomes the error code.
  EXPECT_EQ(hook::list_hook_versions(client, "none").error().code, "http_404");
}

}  // namespace
