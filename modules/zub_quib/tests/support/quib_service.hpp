#pragma once
// The Quib assistant service for tests, on 127.0.0.1 in the test process: each path
// answers from a script the test sets (a fixed reply, or a handler that may count
// calls), and a streamed reply writes its pieces one by one, pausing between them or
// holding the connection open after the last, as a slow service would.
//
//   QuibService service;
//   service.serve("GET", "/quib/modes", {.body = R"({"modes":[]})"});
//   setenv("ZUB_QUIB_API", service.url().c_str(), 1);

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub::quib::test {

struct ServiceRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::optional<std::string> header(std::string_view name) const;
};

struct ServiceReply {
  unsigned status = 200;
  std::string body;  // written whole with a content-length, unless `pieces` is set
  std::string content_type = "application/json";
  // A streamed answer without a length: each piece written as it comes, `pause` apart.
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};
  // After the last piece the connection stays open (until the client closes it or
  // the service stops, at most 20 s).
  bool hold_open = false;
  // The last piece is written this many times more, while the client reads (a service
  // that streams far more than any reply needs).
  std::size_t repeat_last = 0;
};

using ServiceHandler = std::function<ServiceReply(const ServiceRequest&)>;

class QuibService {
 public:
  QuibService();
  ~QuibService();
  QuibService(const QuibService&) = delete;
  QuibService& operator=(const QuibService&) = delete;

  // "http://127.0.0.1:PORT/api/v1"
  std::string url() const;
  std::uint16_t port() const;

  void route(std::string method, std::string path, ServiceHandler handler);
  void serve(std::string method, std::string path, ServiceReply reply);
  // The answers of a path in order; the last repeats.
  void script(std::string method, std::string path, std::vector<ServiceReply> replies);

  std::vector<ServiceRequest> requests() const;
  std::size_t count(std::string_view path) const;
  // Set once a held-open stream saw its client close the connection.
  bool client_closed_held_stream() const;
  // Bytes of streamed answers written so far.
  std::uint64_t streamed_bytes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The answer of "/device/start" with these numbers.
ServiceReply device_start_reply(std::uint64_t expires_in, std::uint64_t interval);
inline constexpr std::string_view test_token = "zub_0123456789abcdefghijklmnopqrstuvwxyzABCD";

}  // namespace zub::quib::test
