#include "zub/realtime/connection.hpp"

#include <pthread.h>

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/ecs/fatal.hpp"
#include "zub/realtime/url.hpp"
#include "answer_guard.hpp"

namespace zub::realtime {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using beast::error_code;

inline constexpr std::string_view kSubprotocol = "zub-realtime.v1";

// ---- the handle

RealtimeConnection::RealtimeConnection(std::shared_ptr<BatchChannel> outgoing, std::shared_ptr<EventChannel> events,
                                       std::shared_ptr<std::atomic<bool>> stop)
    : outgoing_(std::move(outgoing)), events_(std::move(events)), stop_(std::move(stop)) {}

RealtimeConnection& RealtimeConnection::operator=(RealtimeConnection&& o) noexcept {
  if (this != &o) {
    release();
    outgoing_ = std::move(o.outgoing_);
    events_ = std::move(o.events_);
    stop_ = std::move(o.stop_);
  }
  return *this;
}

RealtimeConnection::~RealtimeConnection() { release(); }

void RealtimeConnection::release() {
  // Nothing waits here: the thread sees the flag and ends by itself.
  if (stop_) stop_->store(true);
  if (outgoing_) outgoing_->close_sender();
  if (events_) events_->close_receiver();
  outgoing_.reset();
  events_.reset();
  stop_.reset();
}

bool RealtimeConnection::send_batch(Bytes batch) {
  // A thread that has ended no longer takes batches.
  if (!outgoing_ || events_->sender_gone()) return false;
  return outgoing_->try_send(std::move(batch));
}

std::optional<RealtimeEvent> RealtimeConnection::try_event() {
  if (!events_) return std::nullopt;
  return events_->try_receive();
}

// ---- texts from the service

std::string peer_text(std::string_view bytes, std::size_t limit) {
  // Each bad byte may grow to three: repair no more than could be kept.
  std::string text = utf8_lossy(bytes.substr(0, limit + 1));
  if (text.size() <= limit && bytes.size() <= limit) return text;
  std::size_t n = std::min(limit, text.size());
  while (n > 0 && (std::uint8_t(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text + "…";
}

// ---- URL and back-off

std::string realtime_connect_url(const ConnectionSettings& s) {
  // Names and ids are free text: encoded, so they cannot add or split parameters.
  std::string url = fmt::format("{}?environment={}&scope={}", s.address, percent_encode(s.environment),
                                percent_encode(s.scope));
  if (s.auto_instance) url += "&instance=auto";
  if (s.party) url += "&party=" + percent_encode(*s.party);
  return url;
}

std::uint64_t reconnect_delay_ms(std::uint32_t attempt) {
  std::uint64_t d = 250ull << std::min<std::uint32_t>(attempt, 6);
  return std::min<std::uint64_t>(d, 15000);
}

bool wait_before_reconnect(EventChannel& events, const std::atomic<bool>& stop, std::string reason,
                           std::uint32_t& attempt) {
  ++attempt;
  std::uint64_t delay = reconnect_delay_ms(attempt);
  events.try_send(RealtimeEvent{ConnectionStatus{status::Reconnecting{std::move(reason), delay, attempt}}});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) return true;
    if (stop.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---- the thread

namespace {

using Clock = std::chrono::steady_clock;

std::string describe(const error_code& ec) {
  if (ec == websocket::error::closed) return "Connection closed normally";
  if (ec == websocket::error::message_too_big) return "Space limit exceeded: " + ec.message();
  if (ec.category() == answer_category()) return "HTTP error: " + ec.message();
  if (ec.category() == net::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
    return "TLS error: " + ec.message();
  if (ec.category() == error_code(http::error::end_of_stream).category()) return "HTTP format error: " + ec.message();
  if (ec.category() == error_code(websocket::error::closed).category()) return "WebSocket protocol error: " + ec.message();
  return "IO error: " + ec.message();
}

using PlainWs = websocket::stream<AnswerGuarded<beast::tcp_stream>>;
using TlsWs = websocket::stream<AnswerGuarded<beast::ssl_stream<beast::tcp_stream>>>;

using Handshake = HandshakeOutcome;

bool header_safe(std::string_view token) {
  for (char c : token)
    if ((std::uint8_t(c) < 0x20 && c != '\t') || std::uint8_t(c) == 0x7F) return false;
  return true;
}

std::string status_text(unsigned code) {
  return fmt::format("{} {}", code, std::string(http::obsolete_reason(http::status(code))));
}

// What an answer to the opening handshake means, once the stream has read it: `ec` is
// the stream's verdict (upgrade_declined for an HTTP answer other than the switch).
Handshake answer_of(const websocket::response_type& res, const error_code& ec, std::string_view token) {
  if (ec == websocket::error::upgrade_declined) {
    // Only an HTTP answer's status and body mean anything.
    unsigned code = res.result_int();
    if (code >= 300 && code < 400) {
      auto loc = res.find(http::field::location);
      if (loc == res.end()) return {fmt::format("HTTP error: {} without a Location", status_text(code))};
      return {"", 0, std::string(loc->value())};
    }
    if (code == 401 || code == 403 || code == 404)
      return {fmt::format("refused ({}): {}", status_text(code), peer_text(res.body())), int(code)};
    return {"HTTP error: " + status_text(code)};
  }
  if (ec) return {describe(ec)};
  auto proto = res.find(http::field::sec_websocket_protocol);
  if (proto == res.end()) return {"WebSocket protocol error: SubProtocol error: Server sent no subprotocol"};
  std::string_view named(proto->value().data(), proto->value().size());
  if (named != kSubprotocol && named != token)
    return {"WebSocket protocol error: SubProtocol error: Server sent an invalid subprotocol"};
  return {};
}

struct Worker {
  ConnectionSettings settings;
  TokenProvider provider;
  std::shared_ptr<BatchChannel> outgoing;
  std::shared_ptr<EventChannel> events;
  std::shared_ptr<std::atomic<bool>> stop;
  std::uint32_t attempt = 0;
  net::io_context ioc;
  ssl::context tls{ssl::context::tls_client};
  bool tls_ready = false;
  std::shared_ptr<spdlog::logger> log = log::get("zub_realtime::client");

  void emit(ConnectionStatus s) { events->try_send(RealtimeEvent{std::move(s)}); }
  void end(std::string reason) { emit(status::Disconnected{std::move(reason)}); }

  // Runs the io_context until the operation started by `start` completes. At the
  // deadline `cut` ends it (closing the socket ends every operation on it at once).
  template <class Start, class Cut>
  error_code run_op(Clock::time_point deadline, bool& timed_out, Cut&& cut, Start&& start) {
    bool done = false;
    error_code result;
    start([&](error_code ec, auto&&...) {
      result = ec;
      done = true;
    });
    while (!done) {
      auto now = Clock::now();
      if (!timed_out && now >= deadline) {
        timed_out = true;
        cut();
      }
      ioc.restart();
      if (timed_out) ioc.run_one();
      else ioc.run_one_for(deadline - now);
    }
    return result;
  }

  template <class Start>
  error_code run_op(beast::tcp_stream& socket, Clock::time_point deadline, bool& timed_out, Start&& start) {
    return run_op(deadline, timed_out, [&socket] { socket.close(); }, std::forward<Start>(start));
  }

  template <class Ws>
  Handshake handshake(Ws& ws, const Url& url, const std::string& token) {
    auto& tcp_layer = beast::get_lowest_layer(ws);
    const auto deadline = Clock::now() + settings.timeouts.handshake;
    bool timed_out = false;
    tcp::resolver resolver(ioc);
    tcp::resolver::results_type endpoints;
    error_code ec = run_op(deadline, timed_out, [&resolver] { resolver.cancel(); }, [&](auto h) {
      resolver.async_resolve(url.host, std::to_string(url.port), [&endpoints, h](error_code e, auto found) mutable {
        endpoints = std::move(found);
        h(e);
      });
    });
    auto failed = [&](const error_code& e) -> Handshake {
      if (timed_out)
        return {fmt::format("IO error: no answer from {} within {} ms", url.host, settings.timeouts.handshake.count())};
      return {describe(e)};
    };
    if (ec) return failed(ec);
    ec = run_op(tcp_layer, deadline, timed_out, [&](auto h) { tcp_layer.async_connect(endpoints, h); });
    if (ec) return failed(ec);
    if constexpr (std::is_same_v<Ws, TlsWs>) {
      auto& tls_layer = ws.next_layer().next_layer();
      if (!SSL_set_tlsext_host_name(tls_layer.native_handle(), url.host.c_str()))
        return {"TLS error: cannot set the server name"};
      tls_layer.set_verify_callback(ssl::host_name_verification(url.host));
      ec = run_op(tcp_layer, deadline, timed_out,
                  [&](auto h) { tls_layer.async_handshake(ssl::stream_base::client, h); });
      if (ec) return failed(ec);
    }
    std::string offered = fmt::format("{}, {}", kSubprotocol, token);
    ws.set_option(websocket::stream_base::decorator(
        [offered](websocket::request_type& req) { req.set(http::field::sec_websocket_protocol, offered); }));
    websocket::response_type res;
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != (url.secure() ? 443 : 80)) host += ":" + std::to_string(url.port);
    ec = run_op(tcp_layer, deadline, timed_out, [&](auto h) { ws.async_handshake(res, host, url.target, h); });
    if (timed_out) return failed(ec);
    return answer_of(res, ec, token);
  }

  // The close frame only: a close through the stream would wait for the reply.
  template <class Ws>
  void send_close(Ws& ws) {
    if (!ws.is_open()) return;
    ws.async_close(websocket::close_code::none, [](error_code) {});
    // A frame that fits the socket's buffer leaves within these few rounds.
    for (int i = 0; i < 8; ++i) {
      ioc.restart();
      if (ioc.poll() == 0) break;
    }
  }

  // Hands the message's records to the game as the channel takes them, at most one
  // channel's worth: what it would refuse is never decoded.
  void deliver(std::span<const std::uint8_t> message) {
    Cursor c{message, 0};
    std::optional<std::string> error;
    ServerRecord record;
    for (std::size_t n = 0; read_server_record(c, record, error); ++n) {
      if (n == kEventCapacity) {
        log->warn("realtime: a message of more than {} records; the rest is dropped", kEventCapacity);
        return;
      }
      if (!events->try_send(RealtimeEvent{std::move(record)})) return;
    }
    if (error) log->warn("realtime: {}", *error);
  }

  enum class LoopEnd { Stopped, Lost };

  template <class Ws>
  LoopEnd connected(Ws& ws, std::string& reason) {
    auto& tcp_layer = beast::get_lowest_layer(ws);
    error_code ec;
    tcp_layer.socket().set_option(tcp::no_delay(true), ec);
    ws.read_message_max(kMaxMessageBytes);
    bool close_received = false;
    ws.control_callback([&close_received](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::close) close_received = true;
    });
    attempt = 0;
    emit(status::Connected{});
    beast::flat_buffer buffer;
    bool reading = false, read_done = false, cut_off = false, stalled = false;
    error_code read_ec;
    std::string write_failure;
    std::optional<Clock::time_point> closing_since;
    for (;;) {
      if (stop->load()) {
        send_close(ws);
        end("closed");
        tcp_layer.close();
        return LoopEnd::Stopped;
      }
      while (ws.is_open() && write_failure.empty()) {
        auto batch = outgoing->try_receive();
        if (!batch) break;
        ws.binary(true);
        bool timed_out = false;
        error_code wec = run_op(tcp_layer, Clock::now() + settings.timeouts.write, timed_out,
                                [&](auto h) { ws.async_write(net::buffer(*batch), h); });
        // A peer that stops reading: the socket is closed, and the read below ends.
        if (timed_out)
          write_failure = fmt::format("IO error: a write took longer than {} ms", settings.timeouts.write.count());
        if (wec) break;  // the batch is lost; a broken stream shows in the read below
      }
      if (!reading) {
        reading = true;
        read_done = false;
        ws.async_read(buffer, [&](error_code e, std::size_t) {
          read_ec = e;
          read_done = true;
        });
      }
      if (!read_done) {
        ioc.restart();
        ioc.run_one_for(std::chrono::milliseconds(5));
      }
      if (!read_done) {
        // A message the service began must come whole within its time: one cut off
        // mid-frame (or missing its last fragment) with the connection left open would
        // keep the read, and the game's "connected", for good. (A refused frame has
        // begun a closing handshake, which has a time of its own.)
        if (!stalled && !cut_off && ws.is_open()) {
          auto since = ws.next_layer().frames().unfinished_since();
          if (since && Clock::now() - *since >= settings.timeouts.message) {
            stalled = true;
            tcp_layer.close();
          }
        }
        // A closing handshake (the service's close, or one this side began over a bad
        // or oversized frame) that the service never finishes ends here.
        if (!ws.is_open() && !cut_off) {
          if (!closing_since) closing_since = Clock::now();
          else if (Clock::now() - *closing_since >= settings.timeouts.close) {
            cut_off = true;
            tcp_layer.close();
          }
        }
        continue;
      }
      reading = false;
      if (close_received || read_ec == websocket::error::closed) {
        const auto& why = ws.reason();
        reason = why.code == websocket::close_code::none ? "closed by scope"
                                                         : peer_text({why.reason.data(), why.reason.size()});
        return LoopEnd::Lost;
      }
      if (!write_failure.empty()) {
        reason = std::move(write_failure);
        return LoopEnd::Lost;
      }
      if (stalled) {
        reason = fmt::format("IO error: a message the service began did not arrive whole within {} ms",
                             settings.timeouts.message.count());
        return LoopEnd::Lost;
      }
      if (cut_off) {
        reason = fmt::format(
            "WebSocket protocol error: the service sent a frame this client refuses (a message over {} bytes or a "
            "broken frame) and left the close unanswered",
            kMaxMessageBytes);
        return LoopEnd::Lost;
      }
      if (read_ec) {
        reason = describe(read_ec);
        return LoopEnd::Lost;
      }
      if (ws.got_binary()) {
        auto data = buffer.cdata();
        deliver({static_cast<const std::uint8_t*>(data.data()), data.size()});
      }
      buffer.consume(buffer.size());
    }
  }

  // A pause with `reason`; false ends the thread with "closed".
  bool pause(std::string reason) {
    if (wait_before_reconnect(*events, *stop, std::move(reason), attempt)) return true;
    end("closed");
    return false;
  }

  void run() {
    for (;;) {
      if (stop->load()) return end("closed");
      emit(status::Connecting{});
      auto token = (*provider)();
      if (!token) {
        if (!pause("couldn't get a token: " + token.error().chain())) return;
        continue;
      }
      auto url = parse_url(realtime_connect_url(settings));
      if (!url) return end("bad address: " + url.error().chain());
      if (auto safe = check_token_transport(*url); !safe) return end("bad address: URL error: " + safe.error().chain());
      if (!header_safe(*token)) {
        if (!pause("couldn't get a token: the token holds characters a header cannot carry")) return;
        continue;
      }

      std::string reason;
      int refused = 0;
      LoopEnd ended = LoopEnd::Lost;
      bool linked = false;
      // The stream outlives the pause: the old socket closes only afterwards.
      std::unique_ptr<PlainWs> plain;
      std::unique_ptr<TlsWs> secure;
      Url at = *url;
      for (int redirects = 0;; ++redirects) {
        Handshake hs;
        if (at.secure()) {
          // Trusted certificates are loaded once, and only when a secure address needs them.
          if (!tls_ready) {
            tls.set_default_verify_paths();
            if (!settings.extra_root_pem.empty()) {
              error_code ignored;  // a bad one only means fewer trusted roots
              tls.add_certificate_authority(net::buffer(settings.extra_root_pem), ignored);
            }
            tls.set_verify_mode(ssl::verify_peer);
            tls_ready = true;
          }
          secure = std::make_unique<TlsWs>(ioc, tls);
          hs = handshake(*secure, at, *token);
        } else {
          plain = std::make_unique<PlainWs>(ioc);
          hs = handshake(*plain, at, *token);
        }
        if (!hs.moved) {
          reason = hs.failure;
          refused = hs.refused;
          linked = hs.failure.empty();
          break;
        }
        if (redirects == 3) {
          reason = "HTTP error: too many redirects";
          break;
        }
        std::string location = *hs.moved;
        if (location.starts_with("/"))
          location = fmt::format("{}://{}:{}{}", at.scheme, at.host.find(':') != std::string::npos ? "[" + at.host + "]" : at.host,
                                 at.port, location);
        auto next = parse_url(location);
        if (!next) {
          reason = "HTTP error: bad redirect: " + peer_text(next.error().chain());
          break;
        }
        if (next->scheme == "http") next->scheme = "ws";
        if (next->scheme == "https") next->scheme = "wss";
        if (auto safe = check_token_transport(*next); !safe) {
          reason = "HTTP error: redirect refused: " + safe.error().chain();
          break;
        }
        at = *next;
      }
      if (linked) ended = secure ? connected(*secure, reason) : connected(*plain, reason);
      if (linked && ended == LoopEnd::Stopped) return;
      if (refused != 0) {
        if (attempt != 0) return end(reason);
        if (!wait_before_reconnect(*events, *stop, reason, attempt)) return end(reason);
        continue;
      }
      if (!pause(reason)) return;
    }
  }
};

}  // namespace

HandshakeOutcome read_handshake_answer(std::string_view bytes, std::string_view token) {
  // Read as the stream reads it (our limits first, then the parser's own), then judged
  // as the stream judges it; the accept key is not checked here.
  AnswerWatch watch;
  error_code ec = watch.take(bytes);
  if (ec) return {describe(ec)};
  http::response_parser<http::string_body> parser;
  std::size_t used = 0;
  parser.eager(true);
  while (!parser.is_done() && used < bytes.size()) {
    std::size_t n = parser.put(net::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    if (ec == http::error::need_more) ec = {};
    if (ec || n == 0) break;
  }
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec) return {describe(ec)};
  if (parser.get().result() != http::status::switching_protocols) ec = websocket::error::upgrade_declined;
  return answer_of(parser.get(), ec, token);
}

RealtimeConnection spawn_realtime_client(ConnectionSettings settings, TokenProvider provider) {
  // A thread nobody waits for may still be in the TLS library when the process ends:
  // its tables must not be freed at exit under it.
  static std::once_flag tls_init;
  std::call_once(tls_init, [] { OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr); });
  auto outgoing = std::make_shared<BatchChannel>(kOutgoingCapacity);
  auto events = std::make_shared<EventChannel>(kEventCapacity);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto worker = std::make_unique<Worker>();
  worker->settings = std::move(settings);
  worker->provider = std::move(provider);
  worker->outgoing = outgoing;
  worker->events = events;
  worker->stop = stop;
  std::string name = "zub-realtime " + worker->settings.scope;
  try {
    std::thread([w = std::move(worker), name]() mutable {
      // The system keeps at most 15 bytes of a thread name.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      // Nothing thrown here may end the process: the connection ends instead.
      try {
        w->run();
      } catch (const std::bad_alloc&) {
        w->end("the connection ran out of memory");
      } catch (const std::exception& e) {
        w->end(fmt::format("the connection failed: {}", e.what()));
      } catch (...) {
        w->end("the connection failed");
      }
      w->events->close_sender();
      w->outgoing->close_receiver();
    }).detach();
  } catch (const std::system_error& e) {
    ecs::fatal(fmt::format("spawn realtime thread: {}", e.what()));
  }
  return RealtimeConnection(std::move(outgoing), std::move(events), std::move(stop));
}

}  // namespace zub::realtime
