/*
 * Tests the package download against a local HTTP server. A download takes two requests: the first
 * asks the API for a JSON link with an address and a size, the second fetches the package from
 * that address. The tests swap the link reply to reach each case: the size limit, the token, bad
 * links and progress reports. The last test checks the cache file name alone and needs no server.
 */
#include "zub/torvel/download.hpp"

#include <gtest/gtest.h>

#include "test_registry.hpp"

using namespace zub;
using namespace zub::torvel;
using http::test::Reply;

namespace {

Reply json_reply(std::string body) {
  Reply r;
  r.body = std::move(body);
  r.headers = {{"content-type", "application/json"}};
  return r;
}

// Collects progress reports in the order they come. The callback holds a pointer to this object,
// so it must stay in place and outlive the DownloadProgress it hands out.
struct Events {
  std::vector<std::pair<std::string, float>> seen;
  DownloadProgress progress(std::string name = "Shader FX", std::string version = "1.0.0") {
    DownloadProgress p;
    p.report = [this](std::string message, float fraction) { seen.emplace_back(std::move(message), fraction); };
    p.name = std::move(name);
    p.version = std::move(version);
    return p;
  }
};

// Routes are registered without a query, while the client asks with ?format=json, as the check on
// the first request's target shows.
const std::string link_path = "/api/v1/torvels/acme.fx/releases/1.0.0/download";

TEST(Download, ALinkOverTheLimitIsRefusedBeforeThePackageIsAsked) {
  http::test::TestServer server;
  server.serve("GET", "/pkg", Reply{});
  auto client = torvel_http_agent(server.url("/api/v1"), "tok");
  Events events;
  auto progress = events.progress();

  // One byte over the limit is enough. The size is the one stated in the link; /pkg itself has an
  // empty body.
  server.serve("GET", link_path, json_reply(test::TestRegistry::link_json(server.url("/pkg"), MAX_PACKAGE_BYTES + 1)));
  auto big = download_torvel_package(client, "acme.fx", "1.0.0", progress);
  ASSERT_FALSE(big);
  // The status is 0 because no HTTP reply failed: the refusal comes from the stated size.
  EXPECT_EQ(big.error(), (RegistryError{"too_large", "The package is larger than Zub allows.", 0}));
  EXPECT_EQ(server.count("/pkg"), 0u);

  // Exactly the limit passes; the byte count is compared later, by the package check.
  Reply small;
  small.body = "0123456789";
  server.serve("GET", "/pkg", small);
  // Serving the same path again replaces the earlier link. It now states the limit itself while
  // the body has 10 bytes, and the download still succeeds.
  server.serve("GET", link_path, json_reply(test::TestRegistry::link_json(server.url("/pkg"), MAX_PACKAGE_BYTES)));
  auto exact = download_torvel_package(client, "acme.fx", "1.0.0", progress);
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->size(), 10u);
  EXPECT_EQ(server.requests()[0].target, "/api/v1/torvels/acme.fx/releases/1.0.0/download?format=json");
}

// The token belongs to the API. The package address comes out of a reply and may be on another
// host, so the second request must go without it.
TEST(Download, ThePackageAddressNeverGetsTheToken) {
  test::TestRegistry registry;
  auto key = test::make_test_key("k1");
  std::string package = test::write_tar_gz({test::file("torvel.toml", test::torvel_toml("acme.fx", "1.0.0"))});
  registry.publish_torvel(test::make_release("acme.fx", "1.0.0", package, &key), package, {key.publisher_key()});
  auto client = torvel_http_agent(registry.base(), "tok");
  Events events;
  auto progress = events.progress();
  auto bytes = download_torvel_package(client, "acme.fx", "1.0.0", progress);
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), package);
  auto seen = registry.server().requests();
  // Exactly two requests, in this order: seen[0] is the link and seen[1] the package. The checks
  // by index below rest on that.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(seen[1].target, registry.package_path("acme.fx", "1.0.0"));
  EXPECT_EQ(seen[1].header("authorization"), std::nullopt);
}

TEST(Download, Failures) {
  http::test::TestServer server;
  auto client = torvel_http_agent(server.url("/api/v1"), std::nullopt);
  struct Row {
    std::string link;
    RegistryError error;  // message compared by prefix when the code is "network"
  };
  Reply missing;
  missing.status = 404;
  server.serve("GET", "/missing", missing);
  // The first row's link is good but its package answers 404, so the status is passed on. The
  // others fail on the link itself: two schemes other than http, a url without a size, a size
  // without a url, and size given twice. These give "network" with status 0.
  const Row rows[] = {
      {test::TestRegistry::link_json(server.url("/missing"), 5), {"download", "The download failed (404).", 404}},
      {test::TestRegistry::link_json("file:///etc/passwd", 5), {"network", "Couldn't reach the Torvel API: ", 0}},
      {test::TestRegistry::link_json("ftp://127.0.0.1/x", 5), {"network", "Couldn't reach the Torvel API: ", 0}},
      {R"({"url":"http://127.0.0.1/x"})", {"network", "Couldn't reach the Torvel API: ", 0}},
      {R"({"size":5})", {"network", "Couldn't reach the Torvel API: ", 0}},
      {R"({"url":"http://127.0.0.1/x","size":5,"size":6})", {"network", "Couldn't reach the Torvel API: ", 0}},
  };
  for (const Row& row : rows) {
    server.serve("GET", "/api/v1/hook/h/versions/2.0.0/download", json_reply(row.link));
    Events events;
    auto progress = events.progress();
    auto r = download_hook_package(client, "h", "2.0.0", progress);
    ASSERT_FALSE(r) << row.link;
    EXPECT_EQ(r.error().code, row.error.code) << row.link;
    EXPECT_EQ(r.error().status, row.error.status) << row.link;
    // The text after the prefix depends on the cause, so it is left open here.
    EXPECT_TRUE(r.error().message.starts_with(row.error.message)) << r.error().message;
  }
  // The non-http links were never fetched.
  EXPECT_EQ(server.count("/x"), 0u);
  Reply refused;
  refused.status = 401;
  server.serve("GET", "/api/v1/hook/h/versions/2.0.0/download", refused);
  Events events;
  auto progress = events.progress();
  // Here the link request itself is refused, and its status must reach the caller, who can tell a
  // missing sign-in from other failures by it.
  EXPECT_EQ(download_hook_package(client, "h", "2.0.0", progress).error().status, 401);
}

// Steps of two percent over a whole download make at most 50 reports. The lower bound of 40 leaves
// room for reads that pass more than one step at once.
TEST(Download, ProgressEveryTwoPercent) {
  http::test::TestServer server;
  auto client = torvel_http_agent(server.url("/api/v1"), std::nullopt);
  Reply body;
  body.body = std::string(10'485'760, 'p');
  server.serve("GET", "/pkg", body);
  server.serve("GET", link_path, json_reply(test::TestRegistry::link_json(server.url("/pkg"), body.body.size())));
  Events events;
  auto progress = events.progress();
  auto bytes = download_torvel_package(client, "acme.fx", "1.0.0", progress);
  ASSERT_TRUE(bytes);
  ASSERT_GE(events.seen.size(), 40u);
  EXPECT_LE(events.seen.size(), 50u);
  // Starting from 0 with a strict comparison means that a report of 0 fails the test, as does a
  // fraction that repeats or goes back.
  float last = 0;
  for (const auto& [message, fraction] : events.seen) {
    EXPECT_EQ(message, "Downloading Shader FX 1.0.0");
    EXPECT_GT(fraction, last);
    last = fraction;
  }
  // The reports end at 0.8, not 1: the download fills the first four fifths of the bar. With 50
  // steps each is 0.016, so the step before the last stands at 0.784 and still passes the lower
  // bound.
  EXPECT_GT(last, 0.78f);
  EXPECT_LE(last, 0.8f);

  // Size 0: read whole, no events; a Hook's message ends in "…".
  server.serve("GET", "/api/v1/hook/h/versions/1.0.0/download", json_reply(test::TestRegistry::link_json(server.url("/pkg"), 0)));
  // With a stated size of 0 there is no total to take a fraction of, though the body still has its
  // 10485760 bytes.
  Events none;
  auto quiet = none.progress();
  ASSERT_TRUE(download_hook_package(client, "h", "1.0.0", quiet));
  EXPECT_TRUE(none.seen.empty());
  server.serve("GET", "/api/v1/hook/h/versions/1.0.0/download",
               json_reply(test::TestRegistry::link_json(server.url("/pkg"), body.body.size())));
  Events hook;
  auto hook_progress = hook.progress("Steam", "1.0.0");
  ASSERT_TRUE(download_hook_package(client, "h", "1.0.0", hook_progress));
  ASSERT_FALSE(hook.seen.empty());
  EXPECT_EQ(hook.seen.back().first, "Downloading Steam 1.0.0…");
}

TEST(PackageCache, NamedOnlyByAWellFormedDigest) {
  const std::string digest(64, 'a');
  // A digest is 64 hex digits of either case. The lengths 63 and 65 sit on both sides of that, and
  // "g" is the first letter past the hex digits. The path row is 16 characters plus 48, so its
  // length is right and it must fail on its characters; otherwise the name could lead out of the
  // cache folder.
  const std::pair<std::string, bool> rows[] = {
      {digest, true},
      {std::string(64, 'F'), true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {"../../../../etc/" + std::string(48, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {"", false},
  };
  for (const auto& [sha, named] : rows) {
    auto file = package_cache_file("/cache", sha);
    EXPECT_EQ(file.has_value(), named) << sha;
    if (file) {
      // The digest goes into the name as given, so upper-case digits stay upper-case.
      EXPECT_EQ(*file, std::filesystem::path("/cache") / (sha + ".zubtorvel"));
    }
  }
}

}  // namespace
