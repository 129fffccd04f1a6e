/*
 * Checks the registry client from three sides: the paths, addresses and JSON bodies it builds, the
 * requests a local server receives, and how answers become results or errors. The tests with a
 * server give it a reply for a method and path, make an agent from its address and an optional
 * token, run the call, then check the result or the recorded requests. That record grows through a
 * test, so indexes into it depend on the order of the calls.
 */
#include "zub/torvel/registry_client.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "scoped_env.hpp"
#include "test_registry.hpp"
#include "test_server.hpp"

using namespace zub;
using namespace zub::torvel;
using http::test::Reply;

namespace {

Reply json_reply(unsigned status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = {{"content-type", "application/json"}};
  return r;
}

const std::string empty_page = R"({"torvels":[],"total":0,"page":1,"per_page":50})";

TEST(RegistryAddress, ListingQueries) {
  struct Row {
    ListQuery query;
    std::string torvels;
    std::string hooks;
  };
  auto q = [](std::string text, std::uint32_t page, bool official, std::optional<std::string> platform) {
    ListQuery query;
    query.q = std::move(text);
    query.page = page;
    query.official = official;
    query.platform = std::move(platform);
    return query;
  };
  // Blank text leaves out `q`, but an empty platform is still sent as `platform=`, since being set
  // is what counts there. Page 0 becomes 1. In `  shader fx ` the outer spaces go and the inner
  // one becomes `%20`; `é/x` is encoded by its UTF-8 bytes, `%C3%A9`, then `%2F`. `official` is
  // left out of the hook path.
  const Row rows[] = {
      {q("  shader fx ", 0, true, std::nullopt), "/torvels?page=1&per_page=50&q=shader%20fx&official=1",
       "/hook?page=1&per_page=50&q=shader%20fx"},
      {q("", 7, false, std::nullopt), "/torvels?page=7&per_page=50", "/hook?page=7&per_page=50"},
      {q(" \t ", 1, false, ""), "/torvels?page=1&per_page=50&platform=", "/hook?page=1&per_page=50&platform="},
      {q("é/x", 2, true, "windows"), "/torvels?page=2&per_page=50&q=%C3%A9%2Fx&official=1&platform=windows",
       "/hook?page=2&per_page=50&q=%C3%A9%2Fx&platform=windows"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(torvel_listing_path(r.query), r.torvels);
    EXPECT_EQ(hook_listing_path(r.query), r.hooks);
  }
}

TEST(RegistryAddress, BaseFromTheEnvironment) {
  // A value that is unset, empty or only white space gives the default base. Trimming serves that
  // test alone: a value with other content is kept, leading space included.
  const std::pair<std::optional<std::string>, std::string> rows[] = {
      {std::nullopt, std::string(default_registry_base)},
      {"", std::string(default_registry_base)},
      {"  \t", std::string(default_registry_base)},
      {"http://127.0.0.1:9/api/v1", "http://127.0.0.1:9/api/v1"},
      {" http://x/api", " http://x/api"},  // used as given
  };
  {
    zub::test_support::ScopedEnv env;
    for (const auto& [value, expected] : rows) {
      env.set("ZUB_TORVEL_API", value);
      EXPECT_EQ(registry_base_url(), expected) << value.value_or("(unset)");
    }
  }

  // All trailing slashes go, so that the paths appended later, which begin with `/`, do not
  // produce a double one. A base of slashes alone becomes empty.
  EXPECT_EQ(torvel_http_agent("https://h/api/v1//", std::nullopt).base, "https://h/api/v1");
  EXPECT_EQ(torvel_http_agent("///", std::nullopt).base, "");
  auto client = torvel_http_agent("https://h/api/v1/", "t");
  EXPECT_EQ(client.agent.user_agent, "Zub/0.1.5 zub_torvel");
  EXPECT_EQ(client.agent.timeout, std::chrono::seconds(600));
  EXPECT_EQ(client.agent.connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(client.agent.max_redirects, 10);
  // Id and version are each encoded as one path segment: the slash in `a/b` becomes `%2F`, the `+`
  // becomes `%2B` and the space `%20`. Left raw, the slash would split the id into two segments.
  EXPECT_EQ(torvel_download_url(client, "a/b", "1.0.0+x y"), "https://h/api/v1/torvels/a%2Fb/releases/1.0.0%2Bx%20y/download");
  EXPECT_EQ(hook_download_url(client, "h", "2.0.0"), "https://h/api/v1/hook/h/versions/2.0.0/download");
}

TEST(RegistryClient, TheListingRequestAsTheRegistrySeesIt) {
  http::test::TestServer server;
  server.serve("GET", "/api/v1/torvels", json_reply(200, empty_page));
  ListQuery query;
  query.q = "  shader fx ";
  query.official = true;
  auto page = list_torvels(torvel_http_agent(server.url("/api/v1/"), std::nullopt), query);
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->per_page, 50u);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/v1/torvels?page=1&per_page=50&q=shader%20fx&official=1");
  EXPECT_EQ(seen[0].header("authorization"), std::nullopt);
  EXPECT_EQ(seen[0].header("user-agent"), "Zub/0.1.5 zub_torvel");

  // With a token, every registry request carries it (this registry is on this machine).
  auto signed_in = torvel_http_agent(server.url("/api/v1"), "zub_token");
  ASSERT_TRUE(list_torvels(signed_in, query));
  // No hook listing is served here, so the answer is 404. The request is still recorded, and its
  // token and path are what the checks below need.
  ASSERT_TRUE(list_hooks(signed_in, query).error().status == 404);
  // `seen` is a copy taken after the first call, so it is fetched again. The record is cumulative,
  // which puts the two new requests at 1 and 2.
  seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].header("authorization"), "Bearer zub_token");
  EXPECT_EQ(seen[2].header("authorization"), "Bearer zub_token");
  EXPECT_EQ(seen[2].target, "/api/v1/hook?page=1&per_page=50&q=shader%20fx");
}

// A listing body that does not decode names the reader: "json: " and its message with
// the line and column, whether the body was read whole or as it arrived.
TEST(RegistryClient, AnAnswerThatDoesNotDecodeSaysItIsJson) {
  http::test::TestServer server;
  // `chunked` chooses between a body with a declared length and one without. The bodies fail in
  // different ways: a number in place of a list, text cut off after `[`, no JSON at all, and a
  // numeric `id` in a hook.
  const struct {
    std::string path, body;
    bool chunked;
  } rows[] = {
      {"/api/v1/torvels", R"({"torvels":5,"total":0,"page":1,"per_page":50})", false},
      {"/api/v1/torvels", R"({"torvels":5,"total":0,"page":1,"per_page":50})", true},
      {"/api/v1/torvels/b/releases", R"({"releases":5})", false},
      {"/api/v1/torvels/b/releases", "{\"releases\":[", true},
      {"/api/v1/hook", "not json", false},
      {"/api/v1/hook", R"({"hooks":[{"id":1}],"total":1,"page":1,"per_page":50})", true},
  };
  auto client = torvel_http_agent(server.url("/api/v1"), std::nullopt);
  for (const auto& r : rows) {
    Reply reply = json_reply(200, r.body);
    reply.chunked = r.chunked;
    server.serve("GET", r.path, reply);
    RegistryError error;
    if (r.path == "/api/v1/torvels") error = list_torvels(client, {}).error();
    else if (r.path == "/api/v1/hook") error = list_hooks(client, {}).error();
    else error = list_torvel_releases(client, "b").error();
    // The status was 200, yet the code is `network`: an answer that cannot be decoded is reported
    // like one that did not arrive.
    EXPECT_EQ(error.code, "network") << r.path;
    EXPECT_TRUE(error.message.starts_with("Couldn't reach the Torvel API: json: ")) << error.message;
    EXPECT_NE(error.message.find("line 1 column"), std::string::npos) << error.message;
  }
}

TEST(RegistryClient, ErrorAnswers) {
  http::test::TestServer server;
  // An error answer keeps its own code and message when its body decodes as the registry's error
  // object. HTML, or a `code` that is a number, falls back to a code made from the status, such as
  // `http_404` or `http_500`, with a general message.
  Reply html;
  html.status = 404;
  html.body = "<html>no</html>";
  html.headers = {{"content-type", "text/html"}};
  server.serve("GET", "/api/v1/torvels", html);
  server.serve("GET", "/api/v1/hook", json_reply(404, R"({"error":{"code":"no_hooks","message":"No Hooks here."}})"));
  server.serve("GET", "/api/v1/torvels/a/releases", json_reply(401, R"({"error":{"code":"unauthorized","message":"Sign in."}})"));
  server.serve("GET", "/api/v1/torvels/b/releases", json_reply(200, R"({"releases":5})"));
  server.serve("GET", "/api/v1/torvels/c/releases", json_reply(500, R"({"error":{"code":1}})"));
  auto client = torvel_http_agent(server.url("/api/v1"), std::nullopt);

  EXPECT_EQ(list_torvels(client, {}).error(), (RegistryError{"http_404", "The Torvel API answered 404.", 404}));
  EXPECT_EQ(list_hooks(client, {}).error(), (RegistryError{"no_hooks", "No Hooks here.", 404}));
  EXPECT_EQ(list_torvel_releases(client, "a").error(), (RegistryError{"unauthorized", "Sign in.", 401}));
  EXPECT_EQ(list_torvel_releases(client, "c").error(), (RegistryError{"http_500", "The Torvel API answered 500.", 500}));
  auto bad = list_torvel_releases(client, "b").error();
  EXPECT_EQ(bad.code, "network");
  EXPECT_EQ(bad.status, 0);
  EXPECT_TRUE(bad.message.starts_with("Couldn't reach the Torvel API: ")) << bad.message;
  EXPECT_EQ(fmt::format("{}", bad), bad.message);

  std::string url;
  {
    // The server's lifetime ends with the block, which leaves an address where it no longer
    // answers.
    http::test::TestServer gone;
    url = gone.url("/api/v1");
  }
  auto none = list_torvels(torvel_http_agent(url, std::nullopt), {}).error();
  EXPECT_EQ(none.code, "network");
  EXPECT_EQ(none.status, 0);
}

TEST(RegistryClient, ReleasesAndPathSegments) {
  test::TestRegistry registry;
  auto key = test::make_test_key("k1");
  std::string package = test::write_tar_gz({test::file("torvel.toml", test::torvel_toml("acme.fx", "1.0.0"))});
  registry.publish_torvel(test::make_release("acme.fx", "1.0.0", package, &key), package, {key.publisher_key()});
  auto client = torvel_http_agent(registry.base(), std::nullopt);
  auto releases = list_torvel_releases(client, "acme.fx");
  ASSERT_TRUE(releases) << releases.error().message;
  ASSERT_EQ(releases->size(), 1u);
  EXPECT_EQ((*releases)[0].summary.version, "1.0.0");
  EXPECT_EQ((*releases)[0].release.manifest.torvel.id, "acme.fx");
  auto page = list_torvels(client, {});
  ASSERT_TRUE(page) << page.error().message;
  ASSERT_EQ(page->torvels.size(), 1u);
  EXPECT_EQ(page->torvels[0].publisher.keys, std::vector<PublisherKey>{key.publisher_key()});

  EXPECT_EQ(list_torvel_releases(client, "a/b").error().status, 404);
  EXPECT_EQ(registry.server().requests().back().target, "/api/v1/torvels/a%2Fb/releases");
}

TEST(RegistryClient, LongAnswersAreDecodedAsTheyArrive) {
  http::test::TestServer server;
  // Over the whole-body size and without a declared length: read as a stream, still
  // within the 32 MiB limit.
  std::string body = R"({"torvels":[)";
  // The descriptions alone come to 60000 × 150 = 9,000,000 bytes. The doubled braces are literal
  // ones in the format string.
  for (int i = 0; i < 60000; ++i) {
    if (i) body += ',';
    body += fmt::format(R"({{"id":"t{}","name":"T","description":"{}","publisher":{{"id":"p","name":"P"}}}})", i,
                        std::string(150, 'd'));
  }
  body += R"(],"total":60000,"page":1,"per_page":50})";
  // Guards the premise: should the threshold rise past this body, the declared reply would be read
  // whole and no longer test decoding from a stream.
  ASSERT_GT(body.size(), http::whole_body_bytes);
  Reply declared = json_reply(200, body);
  Reply streamed = declared;
  streamed.chunked = true;
  auto client = torvel_http_agent(server.url("/api/v1"), std::nullopt);
  for (const Reply& reply : {declared, streamed}) {
    server.serve("GET", "/api/v1/torvels", reply);
    auto page = list_torvels(client, {});
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->torvels.size(), 60000u);
  }

  std::string too_long = body;
  // The spaces go in before the closing brace, where JSON allows white space, so the text stays
  // well-formed and its length is what gets it refused. Adding `max_answer_bytes` of them puts it
  // over the limit whatever the size of the body.
  too_long.insert(too_long.size() - 1, std::string(max_answer_bytes, ' '));
  Reply over = json_reply(200, too_long);
  over.chunked = true;
  server.serve("GET", "/api/v1/torvels/x/releases", over);
  auto refused = list_torvel_releases(client, "x").error();
  EXPECT_EQ(refused.code, "network");
  EXPECT_NE(refused.message.find("larger than 33554432 bytes"), std::string::npos) << refused.message;
}

TEST(RegistryClient, HookJobBodies) {
  EXPECT_EQ(create_hook_job_body("steam", "My Game", "upload"),
            R"({"hook":"steam","project":"My Game","stage":"upload","zub":"0.1.5"})");
  JobUpdate none;
  EXPECT_EQ(job_update_body(none), "{}");
  JobUpdate half;
  half.fraction = 0.5f;
  EXPECT_EQ(job_update_body(half), R"({"fraction":0.5})");
  JobUpdate all;
  all.status = "running";
  all.stage = "build";
  all.message = "ok";
  // An unset member is left out of the body, but a set one that is NaN is written as null, as JSON
  // has no NaN.
  all.fraction = NAN;
  all.platform_build = "b1";
  EXPECT_EQ(job_update_body(all),
            R"({"status":"running","stage":"build","message":"ok","fraction":null,"platform_build":"b1"})");
  EXPECT_EQ(job_logs_body({}), R"({"lines":[]})");
  EXPECT_EQ(job_logs_body({"a", "b\"c"}), R"({"lines":["a","b\"c"]})");
}

TEST(RegistryClient, HookJobRequests) {
  http::test::TestServer server;
  // The id `j/1` contains a slash, so the later calls reach the routes below only if the client
  // encodes it as `j%2F1`.
  server.serve("POST", "/api/v1/hook/jobs", json_reply(200, R"({"job":{"id":"j/1","status":"queued"}})"));
  server.serve("PATCH", "/api/v1/hook/jobs/j%2F1", json_reply(200, R"({"job":{"id":"j/1","cancel_requested":true}})"));
  server.serve("POST", "/api/v1/hook/jobs/j%2F1/logs", json_reply(200, ""));
  server.serve("POST", "/api/v1/hook/jobs/j2/logs", json_reply(200, "{}"));
  auto client = torvel_http_agent(server.url("/api/v1"), "tok");

  auto job = create_hook_job(client, "steam", "Game", "upload");
  ASSERT_TRUE(job) << job.error().message;
  EXPECT_EQ(*job, (RemoteJob{"j/1", "queued", false}));
  auto status = hook_job_status(client, "j/1", {});
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(status->cancel_requested);
  EXPECT_EQ(hook_job_logs(client, "j/1", {}).error().code, "network");  // an empty success body
  // `{}` is enough for success where the empty body above was not: the answer must be JSON, though
  // no member is required.
  EXPECT_TRUE(hook_job_logs(client, "j2", {"x"}));

  auto seen = server.requests();
  // Four, because the logs call that returned an error had already sent its request.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].body, R"({"hook":"steam","project":"Game","stage":"upload","zub":"0.1.5"})");
  for (const auto& r : seen) {
    EXPECT_EQ(r.header("content-type"), "application/json") << r.target;
    EXPECT_EQ(r.header("authorization"), "Bearer tok") << r.target;
  }
  EXPECT_EQ(seen[1].method, "PATCH");
  // An update with nothing set is still sent, as `{}`, and its answer carries the state of the
  // job.
  EXPECT_EQ(seen[1].body, "{}");
  EXPECT_EQ(seen[2].body, R"({"lines":[]})");
}

}  // namespace
