// The client against peers that misbehave on purpose: every case ends in a bounded
// time, with a reason that says what happened, and without taking the memory a peer
// asks for.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>

#include "connection_support.hpp"
#include "zub/core/text.hpp"
#include "zub/realtime/client.hpp"
#include "zub/realtime/test_server.hpp"

using namespace zub;
using namespace zub::realtime;
using namespace zub::realtime::testing;

namespace {

ConnectionSettings quick(std::string address) {
  ConnectionSettings s{.address = std::move(address), .environment = "e", .scope = "world/main"};
  s.timeouts = {.handshake = 300ms, .write = 300ms, .close = 300ms, .message = 300ms};
  return s;
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::size_t ready_records(const std::vector<RealtimeEvent>& events) {
  std::size_t n = 0;
  for (auto& e : events) n += e.record() && std::holds_alternative<Ready>(*e.record());
  return n;
}

TEST(HostilePeers, StalledPeersEndInAReconnect) {
  struct Row {
    Hostility how;
    std::size_t bytes;
    std::vector<std::string> reasons;  // how the Reconnecting reason may start
    bool tls = false;                  // the client asks for wss://
  };
  // A refused frame: the size error when the peer lets the closing handshake end,
  // otherwise what this side knows when it cuts the closing handshake off.
  const std::vector<std::string> refused_frame = {
      "Space limit exceeded: ", "WebSocket protocol error: the service sent a frame this client refuses"};
  const Row rows[] = {
      {Hostility::SilentHandshake, 0, {"IO error: no answer from 127.0.0.1 within 300 ms"}},
      {Hostility::SilentHandshake, 0, {"IO error: no answer from 127.0.0.1 within 300 ms"}, true},
      {Hostility::CloseKeepOpen, 0, {"bye"}},
      {Hostility::HugeFrameHeader, 0, refused_frame},
      {Hostility::OneMessageOf, 16'000'000, refused_frame},
      {Hostility::StopsReading, 0, {"IO error: a write took longer than 300 ms"}},
      // A frame or a message begun and never finished, the connection left open.
      {Hostility::CutFrame, 0, {"IO error: a message the service began did not arrive whole within 300 ms"}},
      {Hostility::CutMessage, 0, {"IO error: a message the service began did not arrive whole within 300 ms"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reasons.front());
    HostilePeer peer(row.how, row.bytes);
    auto provider = fixed_token("t");
    {
      std::string url = peer.ws_url();
      if (row.tls) url.replace(0, 2, "wss");
      ConnectionSettings settings = quick(url);
      // Only the silent peer's row is about the handshake; on a loaded machine the others'
      // handshakes can take longer than 300 ms, which would end them for the wrong reason.
      if (row.how != Hostility::SilentHandshake) settings.timeouts.handshake = 10s;
      RealtimeConnection c = spawn_realtime_client(settings, provider);
      std::vector<RealtimeEvent> events;
      if (row.how == Hostility::StopsReading) {
        events = collect(c, has_status<status::Connected>);
        ASSERT_TRUE(has_status<status::Connected>(events));
        // Far more than the sockets' buffers hold, so a write must stall.
        for (int i = 0; i < int(kOutgoingCapacity); ++i) c.send_batch(Bytes(512 * 1024, 0x06));
      }
      auto more = collect(c, has_status<status::Reconnecting>, 5000ms);
      events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      auto* r = last_status<status::Reconnecting>(events);
      ASSERT_TRUE(r);
      EXPECT_TRUE(std::ranges::any_of(row.reasons, [&](const std::string& p) { return r->reason.starts_with(p); }))
          << r->reason;
      EXPECT_EQ(r->delay_ms, 500u);
      // After the pause the client tries again.
      auto until = std::chrono::steady_clock::now() + 3s;
      while (peer.connections() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      EXPECT_GE(peer.connections(), 2u);
    }
    EXPECT_TRUE(thread_ended(provider, 3000ms));
  }
}

TEST(HostilePeers, AHugeRefusalIsCutAndRepairedBeforeItIsShown) {
  // Large, but within what an answer's body may hold.
  HostilePeer peer(Hostility::HugeRefusal, 60 * 1024);
  auto provider = fixed_token("t");
  {
    RealtimeConnection c = spawn_realtime_client(quick(peer.ws_url()), provider);
    auto events = collect(c, has_status<status::Reconnecting>);
    auto* r = last_status<status::Reconnecting>(events);
    ASSERT_TRUE(r);
    const std::string prefix = "refused (401 Unauthorized): ";
    ASSERT_TRUE(r->reason.starts_with(prefix)) << r->reason.substr(0, 200);
    EXPECT_LE(r->reason.size(), prefix.size() + kMaxPeerTextBytes + std::string_view("…").size());
    EXPECT_TRUE(r->reason.ends_with("…"));
    EXPECT_TRUE(is_valid_utf8(r->reason));
    EXPECT_NE(r->reason.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD for the bad bytes
  }
  EXPECT_TRUE(thread_ended(provider));
}

TEST(HostilePeers, AnAnswerWithABodyPastTheLimitFailsAtOnceAndTakesNoMemory) {
  struct Row {
    Hostility how;
    std::string head;
  };
  const std::string refused = "HTTP/1.1 401 Unauthorized\r\n";
  const Row rows[] = {
      {Hostility::HugeRefusal, ""},  // 8 MiB, declared
      // A length too large to reserve, with body bytes in the same read.
      {Hostility::EndlessAnswer, refused + "Content-Length: 155555555555551\r\n\r\nno"},
      // A length that can be reserved, and a body that goes on filling it.
      {Hostility::EndlessAnswer, refused + "Content-Length: 3221225472\r\n\r\n"},
      // A chunk within the parser's own limit (8 MiB): refused by its size, before its data.
      {Hostility::EndlessAnswer, refused + "Transfer-Encoding: chunked\r\n\r\n700000\r\n"},
      {Hostility::EndlessAnswer, refused + "\r\n"},  // a body up to the end of the stream
  };
  const long before = peak_rss_kib();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head.substr(0, 80));
    HostilePeer peer(row.how, 0, row.head);
    auto provider = fixed_token("t");
    {
      RealtimeConnection c = spawn_realtime_client(quick(peer.ws_url()), provider);
      auto events = collect(
          c, [](auto& e) { return has_status<status::Reconnecting>(e) || has_status<status::Disconnected>(e); });
      auto* r = last_status<status::Reconnecting>(events);
      if (!r) {
        auto* d = last_status<status::Disconnected>(events);
        ADD_FAILURE() << "no reconnect: " << (d ? d->reason : "no status within 5 s");
        continue;
      }
      // Before the 300 ms handshake limit: the body is never waited for.
      EXPECT_EQ(r->reason, "HTTP error: the answer to the handshake has a body over 65536 bytes");
      EXPECT_EQ(r->delay_ms, 500u);
      auto until = std::chrono::steady_clock::now() + 3s;
      while (peer.connections() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      EXPECT_GE(peer.connections(), 2u);
    }
    EXPECT_TRUE(thread_ended(provider));
  }
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks (the peers' bodies among them) in its quarantine.
  constexpr long limit_kib = 128 * 1024;
#else
  constexpr long limit_kib = 32 * 1024;
#endif
  EXPECT_LT(peak_rss_kib() - before, limit_kib) << "KiB more at the peak";
}

TEST(HostilePeers, OneMessageTakesNoMoreThanTheChannelHolds) {
  // A message at the size limit made of one-byte records: a million records, of which
  // the channel takes 4096 at most.
  HostilePeer peer(Hostility::OneMessageOf, kMaxMessageBytes);
  auto provider = fixed_token("t");
  const long before = peak_rss_kib();
  {
    RealtimeConnection c = spawn_realtime_client(quick(peer.ws_url()), provider);
    // Taken as they come: even so one message gives no more than one channel's worth.
    auto events = collect(c, [](auto&) { return false; }, 400ms);
    EXPECT_GT(ready_records(events), 0u);
    EXPECT_LE(ready_records(events), kEventCapacity);
    EXPECT_FALSE(has_status<status::Reconnecting>(events));  // a big message is no fault
  }
  EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "KiB more at the peak";
  EXPECT_TRUE(thread_ended(provider));
}

TEST(HostilePeers, APollTakesAtMostOneChannelPerConnection) {
  HostilePeer peer(Hostility::Flood);
  auto provider = fixed_token("t");
  {
    RealtimeClient client({peer.ws_url(), "e", "main", std::nullopt}, provider);
    std::size_t most = 0, total = 0;
    auto until = std::chrono::steady_clock::now() + 1000ms;
    while (std::chrono::steady_clock::now() < until) {
      std::size_t n = client.poll().size();
      most = std::max(most, n);
      total += n;
    }
    EXPECT_GT(total, kEventCapacity);  // the flood did arrive
    EXPECT_LE(most, kEventCapacity);
  }
  EXPECT_TRUE(thread_ended(provider));
}

TEST(HostilePeers, StoppingDoesNotWaitForACloseReply) {
  HostilePeer peer(Hostility::StopsReading);
  auto provider = fixed_token("t");
  {
    RealtimeConnection c = spawn_realtime_client(quick(peer.ws_url()), provider);
    ASSERT_TRUE(has_status<status::Connected>(collect(c, has_status<status::Connected>)));
  }
  // The close frame goes out and the thread ends; the reply never comes.
  EXPECT_TRUE(thread_ended(provider, 200ms));
}

TEST(HostilePeers, AFailureInsideTheThreadEndsTheConnectionNotTheProcess) {
  auto throwing = std::make_shared<const std::function<Result<std::string>()>>(
      []() -> Result<std::string> { throw std::runtime_error("boom"); });
  {
    RealtimeConnection c = spawn_realtime_client(quick("ws://127.0.0.1:1/c"), throwing);
    auto events = collect(c, has_status<status::Disconnected>);
    auto* d = last_status<status::Disconnected>(events);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->reason, "the connection failed: boom");
  }
  EXPECT_TRUE(thread_ended(throwing));
}

}  // namespace
