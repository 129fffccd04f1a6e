/*
 * Runs a small HTTP server on the loopback address for tests, with replies set per method and
 * path. One thread accepts connections and starts a blocking thread for each, which reads
 * requests, records them, looks up a handler and writes either a sized response or a stream of
 * pieces. A mutex guards the routes, the recorded requests and the connection lists, while atomics
 * carry the stop flag and the stream counters. Destruction depends on a strict order: stop
 * accepting, shut the sockets down, join the threads, then close.
 */
#include "quib_service.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

namespace zub::quib::test {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// The comparison is exact and recorded names are in lower case, so ask for "content-type", not
// "Content-Type". A repeated header gives its first value.
std::optional<std::string> ServiceRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

// `io` is declared before the acceptor and the sockets so that it is destroyed after them; they
// must not outlive their context.
struct QuibService::Impl {
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<bool> held_closed{false};
  std::atomic<std::uint64_t> streamed{0};
  std::thread accept_thread;
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, ServiceHandler> routes;
  std::vector<ServiceRequest> requests;
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::vector<std::thread> connections;

  // Records the request before the lookup, so unrouted ones are counted too. The query is ignored
  // for matching: "/api/v1/me?x=1" finds "/api/v1/me".
  ServiceReply answer(const ServiceRequest& request) {
    // A copy of the handler, called after the lock is released. A handler may therefore call
    // `route` or `requests`, which would deadlock on this mutex otherwise.
    ServiceHandler handler;
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
      std::string path = request.target.substr(0, request.target.find('?'));
      auto it = routes.find({request.method, path});
      if (it != routes.end()) handler = it->second;
    }
    if (!handler) return ServiceReply{404, "<html><body>Not found</body></html>", "text/html"};
    return handler(request);
  }

  void serve_connection(std::shared_ptr<tcp::socket> socket) {
    beast::error_code ec;
    // Lives across requests because a read may take in bytes past the end of one message, and
    // those belong to the next.
    beast::flat_buffer buffer;
    while (!stopping) {
      bhttp::request<bhttp::string_body> req;
      bhttp::read(*socket, buffer, req, ec);
      // Also the normal way out, when the client closes or the destructor shuts the socket down.
      if (ec) return;
      ServiceRequest r;
      r.method = std::string(req.method_string());
      r.target = std::string(req.target());
      for (const auto& f : req) {
        std::string name(f.name_string());
        // The cast to unsigned char matters: `std::tolower` is undefined for negative values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers.emplace_back(std::move(name), std::string(f.value()));
      }
      r.body = req.body();
      ServiceReply reply = answer(r);
      if (reply.pieces.empty()) {
        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status), 11};
        res.set(bhttp::field::content_type, reply.content_type);
        res.body() = reply.body;
        res.keep_alive(req.keep_alive());
        // Sets the content length from the body, so it has to come after the body is filled in.
        res.prepare_payload();
        bhttp::write(*socket, res, ec);
        if (ec || !req.keep_alive()) return;
        continue;
      }
      // A stream: no length, the body ends when the connection does.
      std::string head = fmt::format("HTTP/1.1 {} OK\r\ncontent-type: {}\r\nconnection: close\r\n\r\n", reply.status,
                                     reply.content_type);
      net::write(*socket, net::buffer(head), ec);
      // With 2 pieces and `repeat_last` 3, `i` runs from 0 to 4: the first piece goes out once and
      // the second four times.
      for (std::size_t i = 0; i < reply.pieces.size() + reply.repeat_last; ++i) {
        if (ec || stopping) return;
        const std::string& piece = reply.pieces[std::min(i, reply.pieces.size() - 1)];
        net::write(*socket, net::buffer(piece), ec);
        // Counts bytes the socket accepted, which the client may not have read yet.
        if (!ec) streamed += piece.size();
        if (reply.pause.count()) std::this_thread::sleep_for(reply.pause);
      }
      if (reply.hold_open && !ec) {
        // Waits for the client to hang up (a read ends), for 20 s at most.
        socket->non_blocking(true, ec);
        if (ec) return;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char byte;
        // The socket is non-blocking here so that the loop can notice `stopping` and the deadline
        // between reads, polling every 5 ms. Bytes that do arrive are discarded.
        while (!stopping && std::chrono::steady_clock::now() < until) {
          std::size_t n = socket->read_some(net::buffer(&byte, 1), ec);
          if (ec == net::error::would_block) {
            ec = {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
          }
          if (ec || n == 0) {
            held_closed = true;
            break;
          }
        }
      }
      socket->shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
  }
};

// Port 0 lets the system choose a free port, which is read back after the bind. Listening starts
// before the thread does, so a client can connect as soon as the constructor returns.
QuibService::QuibService() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(at.protocol());
  s.acceptor.set_option(net::socket_base::reuse_address(true));
  s.acceptor.bind(at);
  s.acceptor.listen();
  s.port = s.acceptor.local_endpoint().port();
  s.accept_thread = std::thread([&s] {
    while (!s.stopping) {
      auto socket = std::make_shared<tcp::socket>(s.io);
      beast::error_code ec;
      s.acceptor.accept(*socket, ec);
      // The check of `stopping` discards the connection that the destructor makes to wake this
      // thread.
      if (ec || s.stopping) return;
      std::lock_guard lock(s.mutex);
      s.sockets.push_back(socket);
      s.connections.emplace_back([&s, socket] { s.serve_connection(socket); });
    }
  });
}

// `stopping` is set before the wake-up connection, or the accept loop would serve it and block
// again. Joining that thread first means no connection can be added once the list is taken.
QuibService::~QuibService() {
  Impl& s = *impl_;
  s.stopping = true;
  beast::error_code ec;
  {
    // A blocking accept does not end when the acceptor closes: one last connection wakes it.
    tcp::socket wake(s.io);
    wake.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), s.port), ec);
  }
  s.accept_thread.join();
  s.acceptor.close(ec);
  std::vector<std::thread> connections;
  {
    // Shut down only: a connection's thread may still be using its socket, and a
    // socket closed under it would be a descriptor gone (or reused) mid-call.
    std::lock_guard lock(s.mutex);
    for (auto& socket : s.sockets) socket->shutdown(tcp::socket::shutdown_both, ec);
    // Moved out so that the joins happen without the lock; a connection thread inside `answer` may
    // still need it to finish.
    connections = std::move(s.connections);
  }
  for (auto& t : connections) t.join();
  for (auto& socket : s.sockets) socket->close(ec);
}

std::string QuibService::url() const { return fmt::format("http://127.0.0.1:{}/api/v1", impl_->port); }
std::uint16_t QuibService::port() const { return impl_->port; }

// Takes the path without the "/api/v1" prefix and without a query, and replaces an earlier handler
// for the same method and path. Routes may be changed while the server runs.
void QuibService::route(std::string method, std::string path, ServiceHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), "/api/v1" + path}] = std::move(handler);
}

void QuibService::serve(std::string method, std::string path, ServiceReply reply) {
  route(std::move(method), std::move(path), [reply = std::move(reply)](const ServiceRequest&) { return reply; });
}

// Gives the replies in order and then repeats the last: with two, the third request gets the
// second again. `replies` must not be empty.
void QuibService::script(std::string method, std::string path, std::vector<ServiceReply> replies) {
  // Shared because `answer` calls a copy of the handler: a counter held by value would advance in
  // the copy, and each request would get the first reply.
  auto next = std::make_shared<std::size_t>(0);
  route(std::move(method), std::move(path), [replies = std::move(replies), next](const ServiceRequest&) {
    std::size_t i = std::min(*next, replies.size() - 1);
    ++*next;
    return replies[i];
  });
}

std::vector<ServiceRequest> QuibService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Counts requests of any method, answered or not, and ignores their query.
std::size_t QuibService::count(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::size_t n = 0;
  std::string full = "/api/v1" + std::string(path);
  for (const ServiceRequest& r : impl_->requests) n += r.target.substr(0, r.target.find('?')) == full;
  return n;
}

bool QuibService::client_closed_held_stream() const { return impl_->held_closed; }
std::uint64_t QuibService::streamed_bytes() const { return impl_->streamed; }

// Doubled braces are literal ones in a fmt string, so just the two numbers are filled in.
ServiceReply device_start_reply(std::uint64_t expires_in, std::uint64_t interval) {
  return ServiceReply{200, fmt::format(R"({{"device_code":"dev-1","user_code":"WXYZ-1234",)"
                                       R"("verification_uri":"https://zub.dev/device",)"
                                       R"("verification_uri_complete":"https://zub.dev/device?code=WXYZ-1234",)"
                                       R"("expires_in":{},"interval":{}}})",
                                       expires_in, interval)};
}

}  // namespace zub::quib::test
