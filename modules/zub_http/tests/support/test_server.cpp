/*
 * Runs a small HTTP/1.1 server on a free loopback port for tests. One thread accepts connections
 * and gives each its own thread, which reads requests in a loop, lets answer() record and route
 * each one, and writes the reply so that it can pause or stop short. The mutex guards the routes,
 * requests, sockets and connections that the test's thread and the server's threads share. The
 * destructor ends the accept thread first and the connection threads after it.
 */
#include "test_server.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

namespace zub::http::test {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

std::string_view ServedRequest::path() const {
  std::string_view t = target;
  return t.substr(0, t.find('?'));
}

std::optional<std::string> ServedRequest::header(std::string_view name) const {
  // serve_connection stores names in lower case, so only the wanted name is folded here; the first
  // match wins.
  std::string wanted = lowered(name);
  for (const auto& [n, v] : headers)
    if (n == wanted) return v;
  return std::nullopt;
}

struct TestServer::Impl {
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread accept_thread;

  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<ServedRequest> requests;
  // Kept so that the destructor can shut down sockets whose threads are blocked in a read.
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::vector<std::thread> connections;

  Reply answer(const ServedRequest& request) {
    // Copied under the lock and called after it, so a handler that sleeps doesn't hold up other
    // connections or requests().
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Recorded before the reply is made, so a test that has its answer finds the request in the
      // list.
      requests.push_back(request);
      auto it = routes.find({request.method, std::string(request.path())});
      if (it != routes.end()) handler = it->second;
    }
    if (handler) return handler(request);
    Reply missing;
    missing.status = 404;
    missing.body = "<html><body>Not found</body></html>";
    missing.headers = {{"content-type", "text/html"}};
    return missing;
  }

  void serve_connection(std::shared_ptr<tcp::socket> socket) {
    // Lives across the loop, because a read may take in bytes of the next request.
    beast::flat_buffer buffer;
    beast::error_code ec;
    while (!stopping) {
      bhttp::request_parser<bhttp::string_body> parser;
      parser.body_limit(64u << 20);
      bhttp::read(*socket, buffer, parser, ec);
      if (ec) return;
      const auto& req = parser.get();
      ServedRequest served;
      served.method = std::string(req.method_string());
      served.target = std::string(req.target());
      for (const auto& field : req)
        served.headers.emplace_back(lowered(std::string(field.name_string())), std::string(field.value()));
      served.body = req.body();
      Reply reply = answer(served);
      const std::string& body = reply.shared_body ? *reply.shared_body : reply.body;

      // Only the header goes through a serializer; the body is written separately below, so its
      // pace and length can differ from what the header says.
      bhttp::response<bhttp::empty_body> head{bhttp::status(reply.status), 11};
      head.set(bhttp::field::server, "zub-test");
      for (const auto& [n, v] : reply.headers) head.set(n, v);
      // A declared length may not match the bytes sent, so the connection ends after such a reply:
      // 10 declared with a body of 4 sends 4 and closes.
      bool keep = req.keep_alive() && !reply.declared_length;
      head.keep_alive(keep);
      if (reply.chunked) {
        head.chunked(true);
      } else {
        head.content_length(reply.declared_length ? *reply.declared_length : body.size());
      }
      bhttp::response_serializer<bhttp::empty_body> sr{head};
      bhttp::write_header(*socket, sr, ec);
      if (ec) return;
      if (served.method == "HEAD") {
      } else if (reply.chunked) {
        for (std::size_t at = 0; at < body.size() && !ec; at += reply.chunk_bytes) {
          if (at > 0 && reply.chunk_pause.count() > 0) std::this_thread::sleep_for(reply.chunk_pause);
          // Checked after the pause, so a stopping server waits out one pause at most.
          if (stopping) break;
          std::size_t n = std::min(reply.chunk_bytes, body.size() - at);
          net::write(*socket, bhttp::make_chunk(net::buffer(body.data() + at, n)), ec);
        }
        if (!ec) net::write(*socket, bhttp::make_chunk_last(), ec);
      } else {
        std::size_t n = reply.declared_length ? std::min<std::uint64_t>(*reply.declared_length, body.size()) : body.size();
        net::write(*socket, net::buffer(body.data(), n), ec);
      }
      if (ec || !keep) break;
    }
    // The sockets list still holds this socket, so leaving the function wouldn't close it.
    socket->shutdown(tcp::socket::shutdown_both, ec);
  }

  void accept_loop() {
    while (!stopping) {
      auto socket = std::make_shared<tcp::socket>(io);
      beast::error_code ec;
      acceptor.accept(*socket, ec);
      if (stopping) return;
      if (ec) continue;
      std::lock_guard lock(mutex);
      sockets.push_back(socket);
      connections.emplace_back([this, socket] { serve_connection(socket); });
    }
  }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  // Port 0 lets the system choose a free port, which is read back after bind, so several servers
  // can run at once.
  tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(net::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

TestServer::~TestServer() {
  impl_->stopping = true;
  {
    // Wakes the blocked accept.
    beast::error_code ec;
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), impl_->port), ec);
  }
  impl_->accept_thread.join();
  beast::error_code ec;
  impl_->acceptor.close(ec);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& s : impl_->sockets) s->shutdown(tcp::socket::shutdown_both, ec);
    // Moved out so that the joins run without the mutex: a connection thread may still need it in
    // answer().
    threads = std::move(impl_->connections);
  }
  for (auto& t : threads) t.join();
}

std::uint16_t TestServer::port() const { return impl_->port; }

std::string TestServer::url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", impl_->port, path); }

void TestServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // A second call for the same pair replaces the first. The path must have no query, as answer()
  // looks up the part before '?'.
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void TestServer::serve(std::string method, std::string path, Reply reply) {
  route(std::move(method), std::move(path), [reply = std::move(reply)](const ServedRequest&) { return reply; });
}

std::vector<ServedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t TestServer::count(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::size_t n = 0;
  // Counts requests of every method, and targets that differ only in their query as the same path.
  for (const auto& r : impl_->requests) n += r.path() == path;
  return n;
}

void TestServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace zub::http::test
