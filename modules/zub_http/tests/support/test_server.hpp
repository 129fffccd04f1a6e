#pragma once
// An HTTP server for tests, on 127.0.0.1 and a port the system picks. Tests register
// what each path answers and then look at what arrived: every request's method,
// target, headers and body, in arrival order.
//
//   http::test::TestServer server;
//   server.serve("GET", "/api/v1/torvels", {.body = R"({"torvels":[],...})"});
//   ... point the client at server.url("/api/v1") ...
//   EXPECT_EQ(server.requests().at(0).target, "/api/v1/torvels?page=1&per_page=50");
//
// A path without a route answers 404 with a small HTML page.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub::http::test {

struct ServedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // The target before any "?".
  std::string_view path() const;
  // A header's value; names compare without case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  unsigned status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"location", "..."}
  // Big bodies are shared rather than copied; when set, used instead of `body`.
  std::shared_ptr<const std::string> shared_body;
  // No content-length: the body goes out in chunks of `chunk_bytes`.
  bool chunked = false;
  std::size_t chunk_bytes = 65536;
  // A pause before each chunk after the first, as a slow or streaming service sends.
  std::chrono::milliseconds chunk_pause{0};
  // A content-length that is not the body's own (the connection is closed after it).
  std::optional<std::uint64_t> declared_length;
};

using Handler = std::function<Reply(const ServedRequest&)>;

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path = "") const;

  // Requests with this method and path (the target before "?") go to `handler`;
  // a later route for the same pair replaces the earlier.
  void route(std::string method, std::string path, Handler handler);
  // The same with one fixed answer.
  void serve(std::string method, std::string path, Reply reply);

  std::vector<ServedRequest> requests() const;
  // How many requests had this path.
  std::size_t count(std::string_view path) const;
  void clear_requests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zub::http::test
