/*
 * Runs the HTTP client against a TestServer on this machine and checks what callers may count on:
 * which outcomes are answers and which are failures, how time-outs, stops, redirects and body
 * limits end a call, and where the bearer token goes. Small helpers build the usual settings,
 * requests and canned replies. Each test that needs a server makes its own, so ports, routes and
 * recorded requests aren't shared between tests.
 */
#include "zub/http/client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "test_server.hpp"

using namespace zub;
using http::test::Reply;
using http::test::TestServer;

namespace {

// The 20 s time-out lies far above the limits the timing tests set, so a call that ends early
// there was ended by the limit under test.
http::Agent agent() {
  http::Agent a;
  a.user_agent = "Zub/0.1.5 zub_test";
  a.timeout = std::chrono::seconds(20);
  return a;
}

http::Request get(std::string url, std::optional<std::string> token = std::nullopt) {
  http::Request r;
  r.url = std::move(url);
  r.bearer_token = std::move(token);
  return r;
}

Reply text(unsigned status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply redirect(unsigned status, std::string to) {
  Reply r;
  r.status = status;
  r.headers = {{"location", std::move(to)}};
  return r;
}

// An HTTP error status is no failure of send: the result holds an answer with its status and body.
// "/nothing" has no route and gets the server's built-in 404, and it is recorded like the others.
TEST(HttpClient, EveryStatusIsAnAnswer) {
  TestServer server;
  server.serve("GET", "/fine", text(200, "ok"));
  server.serve("GET", "/gone", text(410, "gone"));
  server.serve("GET", "/broken", text(503, "later"));
  const std::tuple<const char*, unsigned, const char*> rows[] = {
      {"/fine", 200, "ok"}, {"/gone", 410, "gone"}, {"/broken", 503, "later"},
      {"/nothing", 404, "<html><body>Not found</body></html>"}};
  for (const auto& [path, status, body] : rows) {
    auto answer = http::send(agent(), get(server.url(path)));
    ASSERT_TRUE(answer) << path << ": " << answer.error().chain();
    EXPECT_EQ(answer->status(), status) << path;
    EXPECT_EQ(answer->read_all(1024).value_or("?"), body) << path;
  }
  ASSERT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(server.requests()[0].header("user-agent"), "Zub/0.1.5 zub_test");
}

TEST(HttpClient, NoAnswerIsAFailureWithTheClientsDescription) {
  std::string url;
  {
    // The server is destroyed before the call, so its port no longer listens and connecting fails.
    TestServer gone;
    url = gone.url("/x");
  }
  auto answer = http::send(agent(), get(url));
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().chain().find("connect"), std::string::npos) << answer.error().chain();
  EXPECT_FALSE(http::send(agent(), get(" http://127.0.0.1/x")));
  EXPECT_FALSE(http::send(agent(), get("ftp://127.0.0.1/x")));
  EXPECT_FALSE(http::send(agent(), get("file:///etc/passwd")));
}

// A line break inside a value would start a new header line, so both the token and an ordinary
// header value are refused, a lone line feed included. The empty request list shows that nothing
// reached the server.
TEST(HttpClient, HeadersStayOneLineEach) {
  TestServer server;
  auto token = http::send(agent(), get(server.url("/x"), "zub_abc\r\nx-injected: 1"));
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().chain(), "the bearer token holds a line break");
  http::Request r = get(server.url("/x"));
  r.headers = {{"x-note", "a\nb"}};
  EXPECT_FALSE(http::send(agent(), r));
  EXPECT_TRUE(server.requests().empty());
}

// The times are ordered: time-out 1 s, latest accepted end 2 s, reply 2.5 s. A call that ends
// below 2 s can't have waited for the reply. The test itself still takes about 2.5 s, as the
// server's destructor joins the sleeping handler's thread.
TEST(HttpClient, TheCallsTimeOutHolds) {
  TestServer server;
  server.route("GET", "/slow", [](const http::test::ServedRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return text(200, "late");
  });
  http::Agent quick = agent();
  quick.timeout = std::chrono::seconds(1);
  auto started = std::chrono::steady_clock::now();
  auto answer = http::send(quick, get(server.url("/slow")));
  ASSERT_FALSE(answer);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  EXPECT_NE(answer.error().chain().find("Timeout"), std::string::npos) << answer.error().chain();
}

// A service that stops sending half-way ends the call after the stall time, not the
// whole call's time-out; a stop asked for from another thread ends it at once.
TEST(HttpClient, AServerThatStopsSendingOrAStopEndsTheCall) {
  TestServer server;
  // 4096 bytes in chunks of 1024 make four chunks with 8 s before each but the first, so the
  // client gets the header and 1024 bytes and then silence.
  Reply stalling = text(200, std::string(4096, 'x'));
  stalling.chunked = true;
  stalling.chunk_bytes = 1024;
  stalling.chunk_pause = std::chrono::milliseconds(8000);
  server.serve("GET", "/stalls", stalling);
  // Measures send and read_all together, as either may report the failure.
  const auto read_body = [&](const http::Agent& a) -> std::pair<Result<std::string>, std::chrono::steady_clock::duration> {
    const auto started = std::chrono::steady_clock::now();
    auto answer = http::send(a, get(server.url("/stalls")));
    if (!answer) return {std::unexpected(answer.error()), std::chrono::steady_clock::now() - started};
    auto body = answer->read_all(1 << 20);
    return {std::move(body), std::chrono::steady_clock::now() - started};
  };
  http::Agent stalled = agent();
  // Ending below 4 s rules out both the next chunk at 8 s and the 20 s time-out.
  stalled.stall_timeout = std::chrono::seconds(1);
  auto [cut, cut_after] = read_body(stalled);
  ASSERT_FALSE(cut);
  EXPECT_LT(cut_after, std::chrono::milliseconds(4000));
  EXPECT_EQ(cut.error().chain(), "the server sent nothing for 1 s");

  std::stop_source stop;
  http::Agent stoppable = agent();
  stoppable.stop = stop.get_token();
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  auto [stopped, stopped_after] = read_body(stoppable);
  // Joined before the assertions: ASSERT_FALSE returns from the test on failure, and destroying a
  // thread that is still joinable calls std::terminate.
  cancel.join();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().chain(), "stopped");
  EXPECT_LT(stopped_after, std::chrono::milliseconds(3000));
}

TEST(HttpClient, FollowsAtMostTenRedirects) {
  TestServer server;
  // /r0 to /r10 each point to the next and /r11 answers. From /r1 that is ten redirects, which the
  // default must allow; from /r0 it is eleven, and the call fails.
  for (int i = 0; i < 11; ++i) server.serve("GET", "/r" + std::to_string(i), redirect(302, "/r" + std::to_string(i + 1)));
  server.serve("GET", "/r11", text(200, "end"));
  auto ten = http::send(agent(), get(server.url("/r1")));
  ASSERT_TRUE(ten) << ten.error().chain();
  EXPECT_EQ(ten->status(), 200);
  EXPECT_EQ(ten->url(), server.url("/r11"));
  auto eleven = http::send(agent(), get(server.url("/r0")));
  EXPECT_FALSE(eleven);
  // Without following, the redirect itself is the answer.
  http::Agent none = agent();
  none.max_redirects = 0;
  auto first = http::send(none, get(server.url("/r0")));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status(), 302);
  EXPECT_EQ(first->header("location"), "/r1");
}

// The first request is plain http; the refusal is about the location it gets back. The message is
// checked so that a connect error doesn't pass for it.
TEST(HttpClient, ARedirectToAnotherSchemeIsRefused) {
  TestServer server;
  server.serve("GET", "/ftp", redirect(301, "ftp://127.0.0.1/file"));
  server.serve("GET", "/file", redirect(307, "file:///etc/passwd"));
  for (const char* path : {"/ftp", "/file"}) {
    auto answer = http::send(agent(), get(server.url(path)));
    ASSERT_FALSE(answer) << path;
    EXPECT_NE(answer.error().chain().find("not http or https"), std::string::npos) << answer.error().chain();
  }
}

TEST(HttpToken, GoesOnlyOverTlsOrToThisMachineAndOnlyToTheFirstOrigin) {
  const std::tuple<const char*, const char*, bool> rows[] = {
      {"https://zub.dev/a", "https://zub.dev/a", true},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
      {"http://localhost/a", "http://localhost/a", true},
      {"http://[::1]:9/a", "http://[::1]:9/b", true},
      {"http://zub.dev/a", "http://zub.dev/a", false},        // plain http elsewhere
      {"https://zub.dev/a", "https://ZUB.dev/b", true},        // host case
      {"https://zub.dev/a", "https://cdn.zub.dev/b", false},   // another host
      {"https://zub.dev/a", "https://zub.dev:8443/b", false},  // another port
      {"https://zub.dev/a", "http://zub.dev/b", false},        // another scheme
      {"http://127.0.0.1:1/a", "http://127.0.0.1:2/a", false},
      {"https://zub.dev/a", "wss://zub.dev/a", false},
  };
  for (const auto& [first, url, allowed] : rows) EXPECT_EQ(http::token_allowed(first, url), allowed) << first << " " << url;
}

TEST(HttpToken, ARedirectToAnotherOriginDropsIt) {
  TestServer home, elsewhere;
  elsewhere.serve("GET", "/landing", text(200, "there"));
  home.serve("GET", "/same", redirect(302, "/here"));
  home.serve("GET", "/here", text(200, "here"));
  home.serve("GET", "/away", redirect(307, elsewhere.url("/landing")));

  auto same = http::send(agent(), get(home.url("/same"), "secret"));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->token_sent());
  auto away = http::send(agent(), get(home.url("/away"), "secret"));
  ASSERT_TRUE(away);
  EXPECT_EQ(away->read_all(100).value_or("?"), "there");
  EXPECT_FALSE(away->token_sent());

  // 127.1 reaches this machine, but only the plain dotted form counts as loopback here,
  // so it stands for a plain-http address elsewhere: the request goes without the token.
  auto plain = http::send(agent(), get(fmt::format("http://127.1:{}/here", home.port()), "secret"));
  ASSERT_TRUE(plain) << plain.error().chain();
  EXPECT_FALSE(plain->token_sent());

  auto seen = home.requests();
  // The four are /same, /here, /away and the /here asked for through 127.1. The last carries no
  // token; removing it from this copy leaves three that must.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back().header("authorization"), std::nullopt);
  seen.pop_back();
  for (const auto& r : seen) EXPECT_EQ(r.header("authorization"), "Bearer secret") << r.target;
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(elsewhere.requests()[0].header("authorization"), std::nullopt);
}

TEST(HttpBody, LimitsHoldForDeclaredAndUndeclaredSizes) {
  TestServer server;
  server.serve("GET", "/declared", text(200, std::string(5000, 'a')));
  Reply chunked = text(200, std::string(300000, 'b'));
  chunked.chunked = true;
  chunked.chunk_bytes = 1000;
  server.serve("GET", "/chunked", chunked);

  auto declared = http::send(agent(), get(server.url("/declared")));
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->content_length(), 5000u);
  EXPECT_TRUE(declared->declares_small_body());
  // One byte below the declared 5000 is over the limit, while the later read with exactly 5000
  // passes, so the limit is inclusive.
  auto over = declared->read_all(4999);
  ASSERT_FALSE(over);
  EXPECT_TRUE(declared->over_limit());
  EXPECT_EQ(over.error().chain(), "the body is larger than 4999 bytes");

  auto exact = http::send(agent(), get(server.url("/declared")));
  EXPECT_EQ(exact->read_all(5000).value_or("").size(), 5000u);

  auto undeclared = http::send(agent(), get(server.url("/chunked")));
  ASSERT_TRUE(undeclared);
  EXPECT_EQ(undeclared->content_length(), std::nullopt);
  EXPECT_FALSE(undeclared->declares_small_body());
  // No length is declared, so the excess shows only while the 300 chunks of 1000 bytes come in.
  auto cut = undeclared->read_all(100000);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(undeclared->over_limit());

  auto whole = http::send(agent(), get(server.url("/chunked")));
  EXPECT_EQ(whole->read_all(300000).value_or("").size(), 300000u);
}

// The 2000 events come to about 35 kB, well under the 1 MiB limit, so the callback is what ends
// the transfer early. Such a stop counts as success.
TEST(HttpBody, AStreamCanStopTheTransfer) {
  TestServer server;
  Reply events = text(200, "");
  for (int i = 0; i < 2000; ++i) events.body += "data: {\"n\":" + std::to_string(i) + "}\n\n";
  events.chunked = true;
  events.chunk_bytes = 64;
  events.chunk_pause = std::chrono::milliseconds(2);
  server.serve("POST", "/chat", events);
  http::Request post;
  post.method = "POST";
  post.url = server.url("/chat");
  post.body = "{}";
  auto answer = http::send(agent(), post);
  ASSERT_TRUE(answer);
  std::string seen;
  auto ok = answer->stream(1 << 20, [&](std::string_view piece) {
    // Pieces need not end where events do, so the search runs over everything received so far. The
    // closing brace keeps 3 from matching 30 or 300.
    seen += piece;
    return seen.find("\"n\":3}") == std::string::npos;
  });
  EXPECT_TRUE(ok);
  EXPECT_LT(seen.size(), events.body.size());
  EXPECT_EQ(server.requests().at(0).body, "{}");
}

// The routed handlers echo method and body. After 303 the POST becomes a GET with no body, which
// gives "GET:"; after 307 the PATCH is sent again with its body.
TEST(HttpRequest, MethodsAndBodiesAfterRedirects) {
  TestServer server;
  server.serve("POST", "/see-other", redirect(303, "/result"));
  server.serve("PATCH", "/keep", redirect(307, "/patched"));
  server.route("GET", "/result", [](const http::test::ServedRequest& r) { return text(200, r.method + ":" + r.body); });
  server.route("PATCH", "/patched", [](const http::test::ServedRequest& r) { return text(200, r.method + ":" + r.body); });
  const std::tuple<const char*, const char*, const char*> rows[] = {{"POST", "/see-other", "GET:"},
                                                                    {"PATCH", "/keep", "PATCH:{\"a\":1}"}};
  for (const auto& [method, path, expected] : rows) {
    http::Request r;
    r.method = method;
    r.url = server.url(path);
    r.headers = {{"content-type", "application/json"}};
    r.body = "{\"a\":1}";
    auto answer = http::send(agent(), r);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->read_all(100).value_or("?"), expected) << path;
  }
}

}  // namespace
