#include "zub/realtime/connection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "connection_support.hpp"
#include "zub/realtime/client.hpp"
#include "zub/realtime/test_server.hpp"
#include "zub/realtime/url.hpp"

using namespace zub;
using namespace zub::realtime;
using namespace zub::realtime::testing;
using namespace std::chrono_literals;

namespace {

bool has_ready(const std::vector<RealtimeEvent>& events) {
  for (auto& e : events)
    if (e.record() && std::holds_alternative<Ready>(*e.record())) return true;
  return false;
}

ConnectionSettings settings_for(const RealtimeTestServer& server, std::string scope) {
  return ConnectionSettings{.address = server.connect_url(), .environment = "env 1&x=y", .scope = std::move(scope),
                            .auto_instance = true};
}

TEST(ConnectUrl, ValuesArePercentEncoded) {
  struct Row {
    ConnectionSettings settings;
    std::string url;
  };
  const Row rows[] = {
      {{"ws://h/c", "e", "world/main", std::nullopt, false}, "ws://h/c?environment=e&scope=world%2Fmain"},
      {{"ws://h/c", "a&b=c", "s", std::string("p q"), true},
       "ws://h/c?environment=a%26b%3Dc&scope=s&instance=auto&party=p%20q"},
  };
  for (const Row& row : rows) EXPECT_EQ(realtime_connect_url(row.settings), row.url);
}

TEST(ConnectUrl, TokenTravelsOnlyOverTlsOrLoopback) {
  const std::pair<std::string_view, bool> rows[] = {
      {"wss://example.com/c", true}, {"https://example.com/t", true}, {"ws://127.0.0.1:9/c", true},
      {"ws://[::1]:9/c", true},      {"http://localhost/t", true},    {"ws://example.com/c", false},
      {"http://10.0.0.1/t", false},  {"ws://127.0.0.1.example.com/c", false},
  };
  for (auto [url, ok] : rows) {
    auto u = parse_url(url);
    ASSERT_TRUE(u) << url;
    EXPECT_EQ(check_token_transport(*u).has_value(), ok) << url;
  }
}

TEST(Backoff, DelaysDoubleUpToTheCap) {
  const std::uint64_t expected[] = {500, 1000, 2000, 4000, 8000, 15000, 15000};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(reconnect_delay_ms(i + 1), expected[i]);
}

TEST(Connection, StopBeforeStartSendsOnlyClosed) {
  std::atomic<int> calls = 0;
  auto provider = fixed_token("t", &calls);
  // Dropping the handle at once sets the flag; the thread may or may not have started.
  auto started = std::chrono::steady_clock::now();
  { RealtimeConnection c = spawn_realtime_client({.address = "ws://127.0.0.1:1/c", .environment = "e", .scope = "s"}, provider); }
  // Well below the first reconnect pause (500 ms): dropping never waits for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 400ms);
  // The thread ends by itself at its first look at the flag, or after one refused
  // attempt at the latest, within a pause step.
  EXPECT_TRUE(thread_ended(provider, 300ms));
  EXPECT_LE(calls.load(), 1);
}

TEST(Connection, DroppingWaitsForNothingAndTheThreadEndsByItself) {
  RealtimeTestServer server;
  std::atomic<int> calls = 0;
  // Blocks like a token endpoint that does not answer, but only so long.
  auto slow = std::make_shared<const std::function<Result<std::string>()>>([&calls]() -> Result<std::string> {
    ++calls;
    std::this_thread::sleep_for(1s);
    return std::string("t");
  });
  auto refused = std::make_shared<const std::function<Result<std::string>()>>(
      []() -> Result<std::string> { return std::unexpected(Error("no token")); });
  struct Row {
    std::string what;
    TokenProvider provider;
    std::function<bool(const std::vector<RealtimeEvent>&)> ready;  // when to drop the handle
    std::chrono::milliseconds ends_within;
  };
  // The rows hold the only other references: the thread's is the last to go.
  const Row rows[] = {
      {"in a token request", std::move(slow), [&](auto&) { return calls.load() > 0; }, 2000ms},
      {"in a pause", std::move(refused), has_status<status::Reconnecting>, 300ms},
      {"connected", fixed_token("t"), has_ready, 300ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<RealtimeConnection> c = spawn_realtime_client(settings_for(server, "world/main"), row.provider);
    collect(*c, row.ready);
    auto started = std::chrono::steady_clock::now();
    c.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_TRUE(thread_ended(row.provider, row.ends_within));
  }
  // The connected one said goodbye: the service has no session left.
  auto until = std::chrono::steady_clock::now() + 1s;
  while (server.sessions() != 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(server.sessions(), 0u);
}

TEST(Connection, RedirectsAreFollowedThreeTimesAtMost) {
  RealtimeTestServer target;
  RealtimeTestServer moving({.redirect_to = target.connect_url()});
  RealtimeConnection c = spawn_realtime_client(settings_for(moving, "world/main"), fixed_token("t"));
  auto events = collect(c, has_ready);
  EXPECT_TRUE(has_ready(events));
  EXPECT_EQ(moving.targets().size(), 1u);
  EXPECT_EQ(target.tokens(), std::vector<std::string>{"t"});

  // An address that sends the client back to itself: the first try and three redirects.
  RealtimeTestServer to_self({.redirect_to = "/api/v1/realtime/connect"});
  RealtimeConnection d = spawn_realtime_client(settings_for(to_self, "world/main"), fixed_token("t"));
  auto again = collect(d, has_status<status::Reconnecting>);
  auto* r = last_status<status::Reconnecting>(again);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reason, "HTTP error: too many redirects");
  EXPECT_EQ(to_self.targets().size(), 4u);
}

TEST(Connection, WssWithATrustedTestCertificate) {
  RealtimeTestServer server({.tls = true});
  ASSERT_TRUE(server.connect_url().starts_with("wss://127.0.0.1:"));
  ConnectionSettings trusted = settings_for(server, "world/main/sector/a");
  trusted.extra_root_pem = server.certificate_pem();
  auto trusted_token = fixed_token("tok-tls");
  auto untrusted_token = fixed_token("t");
  {
    RealtimeConnection c = spawn_realtime_client(trusted, trusted_token);
    auto events = collect(c, has_ready);
    ASSERT_TRUE(has_ready(events));
    EXPECT_EQ(server.tokens(), std::vector<std::string>{"tok-tls"});

    // Without the certificate the server is not trusted, and the attempt fails as TLS.
    RealtimeConnection u = spawn_realtime_client(settings_for(server, "world/main"), untrusted_token);
    auto refused = collect(u, has_status<status::Reconnecting>);
    auto* r = last_status<status::Reconnecting>(refused);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->reason.starts_with("TLS error: ")) << r->reason;
  }
  // Both threads end by themselves before the server and the process go.
  EXPECT_TRUE(thread_ended(trusted_token));
  EXPECT_TRUE(thread_ended(untrusted_token));
}

TEST(Connection, AddressesAreQuotedWithoutUserInformation) {
  EXPECT_EQ(without_user_info("wss://me:hunter2@example.com:8/c?x=1"), "wss://example.com:8/c?x=1");
  EXPECT_EQ(without_user_info("wss://example.com/c@x"), "wss://example.com/c@x");
  for (std::string url : {"wss://me:hunter2@example.com/c", "wss://me:hunter2@example.com:99999/c"}) {
    auto parsed = parse_url(url);
    ASSERT_FALSE(parsed) << url;
    EXPECT_EQ(parsed.error().chain().find("hunter2"), std::string::npos) << parsed.error().chain();
  }
  RealtimeConnection c =
      spawn_realtime_client({.address = "wss://me:hunter2@example.com/c", .environment = "e", .scope = "s"},
                            fixed_token("t"));
  auto events = collect(c, has_status<status::Disconnected>);
  auto* d = last_status<status::Disconnected>(events);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->reason.starts_with("bad address: URL error: ")) << d->reason;
  EXPECT_EQ(d->reason.find("hunter2"), std::string::npos) << d->reason;
}

TEST(Connection, InsecureRemoteAddressIsRefusedWithoutRetry) {
  RealtimeConnection c =
      spawn_realtime_client({.address = "ws://example.com/c", .environment = "e", .scope = "s"}, fixed_token("t"));
  auto events = collect(c, [](auto& ev) { return last_status<status::Disconnected>(ev) != nullptr; });
  auto* d = last_status<status::Disconnected>(events);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->reason.starts_with("bad address: ")) << d->reason;
  EXPECT_NE(d->reason.find("unencrypted"), std::string::npos) << d->reason;
}

TEST(Connection, JoinsWritesBatchesAndReconnectsAfterADrop) {
  RealtimeTestServer server;
  RealtimeConnection c = spawn_realtime_client(settings_for(server, "world/main/sector/a"), fixed_token("tok-1"));
  auto events = collect(c, has_ready);
  ASSERT_TRUE(has_ready(events));
  ASSERT_TRUE(std::holds_alternative<status::Connecting>(*events[0].status()));
  ASSERT_TRUE(std::holds_alternative<status::Connected>(*events[1].status()));
  auto& welcome = std::get<Welcome>(*events[2].record());
  EXPECT_EQ(welcome.scope, "world/main/sector/a");
  ASSERT_EQ(server.tokens().size(), 1u);
  EXPECT_EQ(server.tokens()[0], "tok-1");
  EXPECT_NE(server.targets()[0].find("environment=env%201%26x%3Dy"), std::string::npos) << server.targets()[0];

  Bytes batch;
  write_spawn_request(batch, 7, 4, "scene:Door", {});
  ASSERT_TRUE(c.send_batch(batch));
  auto accepted = collect(c, [](auto& ev) {
    for (auto& e : ev)
      if (e.record() && std::holds_alternative<SpawnAccepted>(*e.record())) return true;
    return false;
  });
  ASSERT_FALSE(accepted.empty());
  EXPECT_EQ(std::get<SpawnAccepted>(*accepted.back().record()).request_id, 7);

  server.drop_all();
  auto again = collect(c, has_ready, 5000ms);
  auto* r = last_status<status::Reconnecting>(again);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->delay_ms, 500u);
  EXPECT_EQ(r->attempt, 1u);
  EXPECT_TRUE(has_ready(again));
}

TEST(Connection, HandshakeFailures) {
  {
    RealtimeTestServer server({.refuse_status = 401});
    RealtimeConnection c = spawn_realtime_client(settings_for(server, "s"), fixed_token("t"));
    auto events = collect(c, [](auto& ev) { return last_status<status::Disconnected>(ev) != nullptr; });
    auto* r = last_status<status::Reconnecting>(events);
    auto* d = last_status<status::Disconnected>(events);
    ASSERT_TRUE(r && d);
    EXPECT_EQ(r->reason, "refused (401 Unauthorized): no entry");
    EXPECT_EQ(d->reason, "refused (401 Unauthorized): no entry");
  }
  const std::string too_big = "HTTP error: the answer to the handshake has a body over 65536 bytes";
  const std::pair<TestServerOptions, std::string> rows[] = {
      {{.refuse_status = 500}, "HTTP error: 500 Internal Server Error"},
      {{.name_subprotocol = false}, "WebSocket protocol error: SubProtocol error: Server sent no subprotocol"},
      // The answer's limit holds under TLS as well: the layer reads the plain text.
      {{.refuse_status = 401, .refuse_body_bytes = 100'000}, too_big},
      {{.refuse_status = 401, .refuse_body_bytes = 100'000, .tls = true}, too_big},
  };
  for (const auto& [options, reason] : rows) {
    RealtimeTestServer server(options);
    ConnectionSettings settings = settings_for(server, "s");
    settings.extra_root_pem = server.certificate_pem();
    RealtimeConnection c = spawn_realtime_client(settings, fixed_token("t"));
    auto events = collect(c, [](auto& ev) { return last_status<status::Reconnecting>(ev) != nullptr; });
    auto* r = last_status<status::Reconnecting>(events);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reason, reason);
  }
}

TEST(Handshake, AnswersAndWhatTheyMean) {
  struct Row {
    std::string answer;
    std::string failure;
    int refused = 0;
    std::optional<std::string> moved;
  };
  const std::string too_big = "HTTP error: the answer to the handshake has a body over 65536 bytes";
  const std::string switched = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  const Row rows[] = {
      {switched + "Sec-WebSocket-Protocol: zub-realtime.v1\r\n\r\n", ""},
      {switched + "Sec-WebSocket-Protocol: tok\r\n\r\n", ""},
      {switched + "\r\n", "WebSocket protocol error: SubProtocol error: Server sent no subprotocol"},
      {switched + "Sec-WebSocket-Protocol: x\r\n\r\n",
       "WebSocket protocol error: SubProtocol error: Server sent an invalid subprotocol"},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 8\r\n\r\nno \xff way", "refused (403 Forbidden): no \uFFFD way", 403},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "HTTP error: 200 OK"},
      {"HTTP/1.1 308 Permanent Redirect\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n", "", 0, "/next"},
      {"HTTP/1.1 301 Whatever\r\nContent-Length: 0\r\n\r\n", "HTTP error: 301 Moved Permanently without a Location"},
      // A body is kept to 64 KiB: at the limit it is read, past it (declared in any
      // form the parser might take, or received) the answer fails before the parser.
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'a'),
       "refused (401 Unauthorized): " + std::string(kMaxPeerTextBytes, 'a') + "…", 401},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 155555555555551\r\n\r\nno", too_big},
      {"HTTP/1.1 401 Unauthorized\r\ncontent-LENGTH:  65537 \r\n\r\nno", too_big},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length:\r\n 99999999999\r\n\r\nno", too_big},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 99999999999999999999999999\r\n\r\nno", too_big},
      {"HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n40000\r\n" + std::string(70000, 'a'),
       too_big},
      {"HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n",
       "refused (401 Unauthorized): no", 401},
      {"HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\nno", too_big},
      {"HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n8000;x=1\r\n" + std::string(0x8000, 'a') +
           "\r\n8001\r\nno",
       too_big},
      {"HTTP/1.1 401 Unauthorized\r\n\r\n" + std::string(70000, 'a'), too_big},
      {"HTTP/1.1 401 Unauthorized\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n",
       "HTTP error: the answer to the handshake has a header over 16384 bytes"},
      // After a 101 come the WebSocket's frames, whatever their size.
      {switched + "Sec-WebSocket-Protocol: tok\r\n\r\n" + std::string(70000, 'a'), ""},
  };
  for (const Row& row : rows) {
    auto out = read_handshake_answer(row.answer, "tok");
    EXPECT_EQ(out.failure, row.failure) << row.answer.substr(0, 120);
    EXPECT_EQ(out.refused, row.refused) << row.answer.substr(0, 120);
    EXPECT_EQ(out.moved, row.moved) << row.answer.substr(0, 120);
  }
  EXPECT_TRUE(read_handshake_answer("HTTP/1.1 4", "tok").failure.starts_with("HTTP format error: "));
}

TEST(Connection, TokenFailureBecomesTheReconnectReason) {
  auto failing = std::make_shared<const std::function<Result<std::string>()>>(
      []() -> Result<std::string> { return std::unexpected(Error("token request failed", Error("refused"))); });
  RealtimeConnection c =
      spawn_realtime_client({.address = "ws://127.0.0.1:1/c", .environment = "e", .scope = "s"}, failing);
  auto events = collect(c, [](auto& ev) { return last_status<status::Reconnecting>(ev) != nullptr; });
  auto* r = last_status<status::Reconnecting>(events);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reason, "couldn't get a token: token request failed: refused");
}

TEST(Client, SwitchingScenesAndStoppingDoNotWaitForAHungTokenRequest) {
  std::atomic<int> calls = 0;
  auto hung = std::make_shared<const std::function<Result<std::string>()>>([&calls]() -> Result<std::string> {
    ++calls;
    std::this_thread::sleep_for(1s);
    return std::string("t");
  });
  auto started = std::chrono::steady_clock::now();
  {
    RealtimeClient client({"ws://127.0.0.1:1/c", "e", "main", std::nullopt}, hung);
    client.move_to_scene("a");
    auto until = std::chrono::steady_clock::now() + 1s;
    while (calls.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    started = std::chrono::steady_clock::now();
    client.move_to_scene("b");  // drops the pending sector connection mid-request
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_TRUE(thread_ended(hung, 3000ms));
}

TEST(Client, SectorSwitchHappensOnReady) {
  RealtimeTestServer server;
  RealtimeClient client({server.connect_url(), "e", "main", std::nullopt}, fixed_token("t"));
  EXPECT_TRUE(client.move_to_scene("./a.zscene"));
  EXPECT_EQ(*client.pending_scope(), "world/main/sector/a");
  // No active sector yet: its records are dropped, not kept for later.
  client.queue_position_report(1, 2, 3, 0);
  client.flush();
  EXPECT_TRUE(client.buffer(Buffer::Sector).empty());
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!client.active_scope() && std::chrono::steady_clock::now() < until) {
    client.poll();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(client.active_scope());
  EXPECT_FALSE(client.pending_scope());
  EXPECT_FALSE(client.move_to_scene("a"));  // same sector
  EXPECT_TRUE(client.move_to_scene("b"));
  EXPECT_TRUE(client.move_to_scene("c"));
  EXPECT_EQ(*client.pending_scope(), "world/main/sector/c");

  client.set_next_request_id(65535);
  EXPECT_EQ(client.encode_named_message(Buffer::Sector, "k", 0, {}), 65535);
  EXPECT_EQ(client.next_request_id(), 1);
}

}  // namespace
