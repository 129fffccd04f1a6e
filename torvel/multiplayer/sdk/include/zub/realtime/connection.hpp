#pragma once
// One connection to the realtime service, on a detached thread of its own. The game
// hands it batches and takes back decoded records and status events, never waiting:
// two bounded channels and a stop flag are all the two sides share.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/realtime/channel.hpp"
#include "zub/realtime/protocol.hpp"

namespace zub::realtime {

// A peer that stops answering must not hold a connection forever.
struct ConnectionTimeouts {
  std::chrono::milliseconds handshake{15000};  // connect, TLS and the opening handshake together
  std::chrono::milliseconds write{10000};      // one batch
  std::chrono::milliseconds close{2000};       // the service's side of a closing handshake
  std::chrono::milliseconds message{10000};    // a message the service began, until its last frame is in
};

struct ConnectionSettings {
  std::string address;  // ws:// or wss:// with its path
  std::string environment;
  std::string scope;
  std::optional<std::string> party;
  bool auto_instance = false;
  ConnectionTimeouts timeouts{};
  std::string extra_root_pem;  // a certificate trusted besides the system's (a private service, tests)
};

// A message above this is refused as soon as its frame header announces it.
inline constexpr std::size_t kMaxMessageBytes = std::size_t(1) << 20;
// Texts from the service (refusal bodies) are cut to this before anyone shows them.
inline constexpr std::size_t kMaxPeerTextBytes = 1024;

// Outside bytes as text that can be shown: invalid UTF-8 replaced, cut on a character
// boundary to at most `limit` bytes, with "…" when something was cut.
std::string peer_text(std::string_view bytes, std::size_t limit = kMaxPeerTextBytes);

// Thread-safe; called at the start of every attempt on the connection thread.
using TokenProvider = std::shared_ptr<const std::function<Result<std::string>()>>;

namespace status {
struct Connecting {
  friend bool operator==(const Connecting&, const Connecting&) = default;
};
struct Connected {
  friend bool operator==(const Connected&, const Connected&) = default;
};
struct Reconnecting {
  std::string reason;
  std::uint64_t delay_ms = 0;
  std::uint32_t attempt = 0;
  friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
};
struct Disconnected {
  std::string reason;
  friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
}  // namespace status
using ConnectionStatus = std::variant<status::Connecting, status::Connected, status::Reconnecting, status::Disconnected>;

struct RealtimeEvent {
  std::variant<ServerRecord, ConnectionStatus> value;
  const ServerRecord* record() const { return std::get_if<ServerRecord>(&value); }
  const ConnectionStatus* status() const { return std::get_if<ConnectionStatus>(&value); }
};

inline constexpr std::size_t kOutgoingCapacity = 256;
inline constexpr std::size_t kEventCapacity = 4096;

using BatchChannel = Channel<Bytes>;
using EventChannel = Channel<RealtimeEvent>;

// The game's handle. Dropping it stops the thread (the flag is set first) and waits
// for nothing: the thread ends on its own, bounded by its timeouts.
class RealtimeConnection {
 public:
  RealtimeConnection(std::shared_ptr<BatchChannel> outgoing, std::shared_ptr<EventChannel> events,
                     std::shared_ptr<std::atomic<bool>> stop);
  RealtimeConnection(RealtimeConnection&&) noexcept = default;
  RealtimeConnection& operator=(RealtimeConnection&&) noexcept;
  ~RealtimeConnection();

  // False (and the batch is dropped) when 256 wait or the thread has ended.
  bool send_batch(Bytes batch);
  std::optional<RealtimeEvent> try_event();

 private:
  void release();
  std::shared_ptr<BatchChannel> outgoing_;
  std::shared_ptr<EventChannel> events_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// What the client makes of the answer to its opening handshake.
struct HandshakeOutcome {
  std::string failure;               // empty: connected (or moved)
  int refused = 0;                   // 401, 403 or 404
  std::optional<std::string> moved;  // a redirect's Location
  HandshakeOutcome() = default;
  HandshakeOutcome(std::string f, int r = 0, std::optional<std::string> m = std::nullopt)
      : failure(std::move(f)), refused(r), moved(std::move(m)) {}
};
// The same reading from the answer's bytes, for tests and the fuzz target (the accept
// key is not checked).
HandshakeOutcome read_handshake_answer(std::string_view bytes, std::string_view token);

// Starts the thread "zub-realtime " + scope. Throws a FatalError "spawn realtime
// thread: ..." when the system refuses the thread.
RealtimeConnection spawn_realtime_client(ConnectionSettings settings, TokenProvider provider);

// The address with environment, scope, instance and party as a percent-encoded query.
std::string realtime_connect_url(const ConnectionSettings& settings);

// min(250 * 2^min(attempt, 6), 15000) after raising the attempt.
std::uint64_t reconnect_delay_ms(std::uint32_t attempt);

// Reports Reconnecting and waits; false when the stop flag was seen meanwhile.
bool wait_before_reconnect(EventChannel& events, const std::atomic<bool>& stop, std::string reason,
                           std::uint32_t& attempt);

}  // namespace zub::realtime
