#include "zub/multiplayer/token.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "zub/realtime/test_server.hpp"

using namespace zub;
using namespace zub::multiplayer;

namespace {

std::string outcome(const Result<std::string>& r) { return r ? "token " + *r : "error " + r.error().chain(); }

TEST(TokenReply, ReadsTheTokenOrTheMessage) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {R"({"token": "abc"})", "token abc"},
      {R"({"token": ""})", "token "},
      {R"({"token": 5, "error": {"message": "no such environment"}})", "error no such environment"},
      {R"({"error": {}})", "error no token in the reply"},
      {R"({"error": {"message": 3}})", "error no token in the reply"},
      {R"({"error": {"message": ""}})", "error no token in the reply"},  // never an empty failure
      {R"(["token"])", "error no token in the reply"},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(outcome(token_from_reply(body)), expected) << body;
  EXPECT_FALSE(token_from_reply("not json"));
}

TEST(TokenRequest, BodyAndRunIds) {
  EXPECT_EQ(token_request_body("e", "p-1"), "{\n  \"environment\": \"e\",\n  \"sid\": \"p-1\"\n}");
  std::string a = make_run_id(), b = make_run_id();
  EXPECT_TRUE(a.starts_with("p-"));
  EXPECT_GE(a.size(), 2u + 16 + 8);
  EXPECT_NE(a, b);
}

Result<std::string> call(const std::string& url) {
  auto provider = make_token_provider(url, "env", "p-run", std::make_shared<const HttpAgent>());
  return (*provider)();
}

TEST(TokenProvider, FetchesFromALoopbackEndpoint) {
  realtime::RealtimeTestServer server;
  std::string url = fmt::format("http://127.0.0.1:{}/api/v1/multiplayer/tokens/anonymous", server.port());
  EXPECT_EQ(outcome(call(url)), "token token-1");
  EXPECT_EQ(outcome(call(url)), "token token-2");
  ASSERT_EQ(server.token_requests().size(), 2u);
  EXPECT_EQ(server.token_requests()[0], token_request_body("env", "p-run"));
}

TEST(TokenProvider, Failures) {
  realtime::RealtimeTestServer refusing({.token_status = 401, .token_body = R"({"error": {"message": "nope"}})"});
  realtime::RealtimeTestServer answering({.token_body = R"({"error": {"message": "environment unknown"}})"});
  const std::pair<std::string, std::string> rows[] = {
      {"", "set the backend token URL in Project → Multiplayer"},
      {fmt::format("http://127.0.0.1:{}/t", refusing.port()), "http status: 401"},
      {fmt::format("http://127.0.0.1:{}/t", answering.port()), "environment unknown"},
  };
  for (const auto& [url, message] : rows) {
    auto r = call(url);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().chain(), message);
  }
  // A credential never goes out in the clear to another machine; nothing is sent.
  auto remote = call("http://example.com/t");
  ASSERT_FALSE(remote);
  EXPECT_NE(remote.error().chain().find("unencrypted"), std::string::npos);
}

TEST(TokenProvider, AStreamingReplyStopsAtTheLimit) {
  realtime::HostilePeer peer(realtime::Hostility::StreamingReply);
  auto started = std::chrono::steady_clock::now();
  auto r = call(peer.http_url());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain(), "token request failed: the reply is larger than 64 KiB");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(TokenProvider, MessagesLeaveOutUserInformation) {
  for (std::string url : {"ftp://admin:hunter2@127.0.0.1/t", "http://admin:hunter2@127.0.0.1:0/t"}) {
    auto r = call(url);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().chain().find("hunter2"), std::string::npos) << r.error().chain();
    EXPECT_EQ(r.error().chain().find("admin"), std::string::npos) << r.error().chain();
  }
}

}  // namespace
