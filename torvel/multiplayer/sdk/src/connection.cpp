#include "zub/realtime/connection.hpp"

#include <pthread.h>

#include <chrono>
#include <future>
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

#include "zub/core/log.hpp"
#include "zub/ecs/fatal.hpp"
#include "zub/realtime/url.hpp"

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
                                       std::shared_ptr<std::atomic<bool>> stop, std::shared_future<void> finished)
    : outgoing_(std::move(outgoing)), events_(std::move(events)), stop_(std::move(stop)), finished_(std::move(finished)) {}

RealtimeConnection& RealtimeConnection::operator=(RealtimeConnection&& o) noexcept {
  if (this != &o) {
    release();
    outgoing_ = std::move(o.outgoing_);
    events_ = std::move(o.events_);
    stop_ = std::move(o.stop_);
    finished_ = std::move(o.finished_);
  }
  return *this;
}

RealtimeConnection::~RealtimeConnection() { release(); }

void RealtimeConnection::release() {
  if (stop_) stop_->store(true);
  if (outgoing_) outgoing_->close_sender();
  if (events_) events_->close_receiver();
  outgoing_.reset();
  events_.reset();
  stop_.reset();
  // The thread sees the stop flag within a read step; waiting for it keeps it from
  // running into the process's exit (the TLS library's tables go at exit). Bounded,
  // since a token request can block for longer.
  if (finished_.valid()) finished_.wait_for(std::chrono::seconds(3));
  finished_ = {};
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

std::string describe(const error_code& ec) {
  if (ec == websocket::error::closed) return "Connection closed normally";
  if (ec.category() == net::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
    return "TLS error: " + ec.message();
  return "IO error: " + ec.message();
}

// Runs the io_context until the operation started by `start` completes.
template <class Start>
error_code run_op(net::io_context& ioc, Start&& start) {
  bool done = false;
  error_code result;
  start([&](error_code ec, auto&&...) {
    result = ec;
    done = true;
  });
  while (!done) {
    ioc.restart();
    ioc.run_one();
  }
  return result;
}

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct Handshake {
  std::string failure;               // empty: connected
  int refused = 0;                   // 401, 403 or 404
  std::optional<std::string> moved;  // a redirect's Location
  Handshake() = default;
  Handshake(std::string f, int r = 0, std::optional<std::string> m = std::nullopt)
      : failure(std::move(f)), refused(r), moved(std::move(m)) {}
};

bool header_safe(std::string_view token) {
  for (char c : token)
    if ((std::uint8_t(c) < 0x20 && c != '\t') || std::uint8_t(c) == 0x7F) return false;
  return true;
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

  template <class Ws>
  Handshake handshake(Ws& ws, const Url& url, const std::string& token) {
    auto& tcp_layer = beast::get_lowest_layer(ws);
    tcp::resolver resolver(ioc);
    error_code ec;
    auto endpoints = resolver.resolve(url.host, std::to_string(url.port), ec);
    if (ec) return {describe(ec)};
    tcp_layer.expires_after(std::chrono::seconds(15));
    ec = run_op(ioc, [&](auto h) { tcp_layer.async_connect(endpoints, h); });
    if (ec) return {describe(ec)};
    if constexpr (std::is_same_v<Ws, TlsWs>) {
      if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), url.host.c_str()))
        return {"TLS error: cannot set the server name"};
      ws.next_layer().set_verify_callback(ssl::host_name_verification(url.host));
      ec = run_op(ioc, [&](auto h) { ws.next_layer().async_handshake(ssl::stream_base::client, h); });
      if (ec) return {describe(ec)};
    }
    std::string offered = fmt::format("{}, {}", kSubprotocol, token);
    ws.set_option(websocket::stream_base::decorator(
        [offered](websocket::request_type& req) { req.set(http::field::sec_websocket_protocol, offered); }));
    websocket::response_type res;
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != (url.secure() ? 443 : 80)) host += ":" + std::to_string(url.port);
    ec = run_op(ioc, [&](auto h) { ws.async_handshake(res, host, url.target, h); });
    tcp_layer.expires_never();
    if (ec) {
      unsigned code = res.result_int();
      if (code >= 300 && code < 400) {
        auto loc = res.find(http::field::location);
        if (loc == res.end()) return {fmt::format("HTTP error: {} {} without a Location", code, std::string(res.reason()))};
        return {"", 0, std::string(loc->value())};
      }
      if (code == 401 || code == 403 || code == 404)
        return {fmt::format("refused ({} {}): {}", code, std::string(http::obsolete_reason(res.result())),
                            std::string(res.body())),
                int(code)};
      if (code != 0 && code != 101)
        return {fmt::format("HTTP error: {} {}", code, std::string(http::obsolete_reason(res.result())))};
      if (ec.category() == error_code(websocket::error::closed).category())
        return {"WebSocket protocol error: " + ec.message()};
      return {describe(ec)};
    }
    auto proto = res.find(http::field::sec_websocket_protocol);
    if (proto == res.end())
      return {"WebSocket protocol error: SubProtocol error: Server sent no subprotocol"};
    std::string named(proto->value());
    if (named != kSubprotocol && named != token)
      return {"WebSocket protocol error: SubProtocol error: Server sent an invalid subprotocol"};
    return {};
  }

  enum class LoopEnd { Stopped, Lost };

  template <class Ws>
  LoopEnd connected(Ws& ws, std::string& reason) {
    error_code ec;
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
    attempt = 0;
    emit(status::Connected{});
    beast::flat_buffer buffer;
    bool reading = false, read_done = false;
    error_code read_ec;
    for (;;) {
      if (stop->load()) {
        if (ws.is_open()) {
          bool closed = false;
          ws.async_close(websocket::close_code::none, [&](error_code) { closed = true; });
          auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
          while (!closed && std::chrono::steady_clock::now() < until) {
            ioc.restart();
            ioc.run_one_for(std::chrono::milliseconds(20));
          }
        }
        end("closed");
        return LoopEnd::Stopped;
      }
      while (auto batch = outgoing->try_receive()) {
        ws.binary(true);
        error_code wec = run_op(ioc, [&](auto h) { ws.async_write(net::buffer(*batch), h); });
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
      if (!read_done) continue;
      reading = false;
      if (read_ec == websocket::error::closed) {
        reason = ws.reason().code == websocket::close_code::none ? "closed by scope" : std::string(ws.reason().reason.data(), ws.reason().reason.size());
        return LoopEnd::Lost;
      }
      if (read_ec) {
        reason = describe(read_ec);
        return LoopEnd::Lost;
      }
      if (ws.got_binary()) {
        auto data = buffer.cdata();
        std::vector<ServerRecord> records;
        auto err = decode_server_message({static_cast<const std::uint8_t*>(data.data()), data.size()}, records);
        if (err) log->warn("realtime: {}", *err);
        for (auto& r : records) events->try_send(RealtimeEvent{std::move(r)});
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
          reason = "HTTP error: bad redirect: " + next.error().chain();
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

RealtimeConnection spawn_realtime_client(ConnectionSettings settings, TokenProvider provider) {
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
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> finished = done->get_future().share();
  try {
    std::thread([w = std::move(worker), name, done]() mutable {
      // The system keeps at most 15 bytes of a thread name.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      w->run();
      w->events->close_sender();
      w->outgoing->close_receiver();
      w.reset();
      done->set_value();
    }).detach();
  } catch (const std::system_error& e) {
    ecs::fatal(fmt::format("spawn realtime thread: {}", e.what()));
  }
  return RealtimeConnection(std::move(outgoing), std::move(events), std::move(stop), std::move(finished));
}

}  // namespace zub::realtime
