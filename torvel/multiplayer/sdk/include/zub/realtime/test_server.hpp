#pragma once
// A small realtime service for tests and local play, listening on 127.0.0.1 only.
// It speaks the client's protocol: a welcome, the scope's objects and a ready record
// on join; spawn requests become objects (accepted to the sender, spawned to the
// others); state updates go to the others; a leaving client's objects are removed
// and its departure announced.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zub::realtime {

struct TestServerOptions {
  unsigned refuse_status = 0;    // answer every handshake with this HTTP status instead
  std::size_t refuse_body_bytes = 0;  // non-zero: the refusal's body is this many 'x', not "no entry"
  bool name_subprotocol = true;  // false: accept without naming a subprotocol
  // Plain HTTP requests (token requests) get this status and body; an empty body
  // gives {"token": "token-N"}, N counting the requests from 1.
  unsigned token_status = 200;
  std::string token_body;
  // Non-empty: every handshake is answered 307 with this Location.
  std::string redirect_to;
  // wss:// with a certificate for 127.0.0.1 made at start (see certificate_pem).
  bool tls = false;
};

class RealtimeTestServer {
 public:
  explicit RealtimeTestServer(TestServerOptions options = {});
  ~RealtimeTestServer();
  RealtimeTestServer(const RealtimeTestServer&) = delete;
  RealtimeTestServer& operator=(const RealtimeTestServer&) = delete;

  std::uint16_t port() const;
  // ws://127.0.0.1:PORT/api/v1/realtime/connect (wss:// with TLS)
  std::string connect_url() const;
  // The self-signed certificate of a TLS server, for the client to trust.
  std::string certificate_pem() const;
  // The handshake targets and the tokens offered, in arrival order.
  std::vector<std::string> targets() const;
  std::vector<std::string> tokens() const;
  // Bodies of the plain HTTP requests.
  std::vector<std::string> token_requests() const;
  // Joined sessions right now.
  std::size_t sessions() const;
  // Cuts every connection without a close frame.
  void drop_all();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Decodes %XX sequences; a malformed one stays as written.
std::string percent_decode(std::string_view text);

}  // namespace zub::realtime

namespace zub::realtime {

// A peer that misbehaves in one way, for tests of the client's limits. It listens on
// 127.0.0.1 only, on one thread; everything it sends is bounded in bytes, and it
// stops within one 20 ms step when destroyed.
enum class Hostility {
  SilentHandshake,  // takes the connection and never answers
  HugeRefusal,      // answers the handshake with 401 and a body that is not UTF-8 (8 MiB, or `message_bytes`)
  EndlessAnswer,    // answers the handshake with `head`, then a body that goes on (up to 256 MiB)
  StreamingReply,   // answers any request with 200 and a body that goes on (up to 256 MiB)
  Flood,            // after the handshake: ready records as fast as the client takes them
  OneMessageOf,     // after the handshake: one message of `message_bytes` ready records
  CloseKeepOpen,    // after the handshake: a close frame (1000 "bye"), then TCP open and unread
  HugeFrameHeader,  // after the handshake: a frame header announcing 2^32-1 bytes, then nothing
  StopsReading,     // after the handshake: never reads again
  CutFrame,         // after the handshake: a frame announcing 100 bytes and 10 of them, then nothing, TCP open
  CutMessage,       // after the handshake: a first fragment, then pings every 20 ms and never the rest
};

class HostilePeer {
 public:
  explicit HostilePeer(Hostility how, std::size_t message_bytes = 0, std::string head = {});
  ~HostilePeer();
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  std::uint16_t port() const;
  std::string ws_url() const;    // ws://127.0.0.1:PORT/api/v1/realtime/connect
  std::string http_url() const;  // http://127.0.0.1:PORT/token
  std::size_t connections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zub::realtime
