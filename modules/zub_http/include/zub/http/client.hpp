#pragma once
// A small blocking HTTP client over libcurl, for the registry, the assistant and the
// multiplayer token request. One call sends a request and returns once the answer's
// status and headers are in; the body is then read from the answer, whole or piece by
// piece as it arrives.
//
//   http::Agent agent{.user_agent = "Zub/0.1.5 zub_torvel"};
//   auto answer = http::send(agent, {.url = base + "/torvels", .bearer_token = token});
//   if (!answer) ...                                  // no answer: the client's description
//   auto body = answer->read_all(32 << 20);           // every status is an answer
//
// Only http and https are spoken, also after a redirect. A bearer token goes only over
// https or to a loopback host, and only to the origin of the first address: a redirect
// to another scheme, host or port is followed without it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::http {

// Bodies that declare at most this many bytes are read whole and then decoded; longer
// or undeclared ones are decoded as they arrive.
inline constexpr std::uint64_t whole_body_bytes = 11'184'810;

struct Agent {
  std::string user_agent;
  std::chrono::seconds timeout{600};         // the whole call, redirects and body included
  std::chrono::seconds connect_timeout{15};  // each connection attempt
  // When set, a server that sends nothing for this long ends the call: one that stops
  // sending does not hold it until the whole call's time-out. Left unset for streams
  // whose pauses are their own (an assistant thinking before it answers).
  std::chrono::seconds stall_timeout{0};
  int max_redirects = 10;                    // one more fails; 0 hands a redirect back as the answer
  std::string ca_file;                       // extra trusted certificates (PEM); empty: the system's
  // A stop asked for ends the call within about a second, with "stopped".
  std::stop_token stop{};
};

// The agent of the maker's services (the Torvel registry, the Quib assistant): the
// given user agent and whole-call time-out, 15 s to connect, at most 10 redirects.
Agent service_agent(std::string user_agent, std::chrono::seconds timeout);

struct Header {
  std::string name;  // lower case in answers
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};

// The header lines of an answer as the client hands them over, one at a time: a
// status line, the fields ("name: value", the name put in lower case, both trimmed of
// blanks and the line end) and the blank line that ends them. A status line drops the
// fields before it (an interim answer's). Lines without a colon are left out.
class HeaderLines {
 public:
  // Whether the line was the blank one that ends a header.
  bool take(std::string_view line);
  const std::vector<Header>& fields() const { return fields_; }
  // The first field of that name, compared without regard to case.
  std::optional<std::string_view> find(std::string_view name) const;
  // "content-length" when it is a whole number and nothing else.
  std::optional<std::uint64_t> content_length() const;

 private:
  std::vector<Header> fields_;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // Sent as "authorization: Bearer {}" where `token_allowed` says so (else left out).
  std::optional<std::string> bearer_token;
};

// Whether a token may go to `url` on a request that started at `first`: the address
// uses https or names a loopback host, and has the first address's origin.
bool token_allowed(std::string_view first, std::string_view url);

struct Transfer;

class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const;
  bool success() const { return status() >= 200 && status() <= 299; }
  // Names in lower case, in arrival order.
  const std::vector<Header>& headers() const;
  std::optional<std::string_view> header(std::string_view name) const;
  // The declared body size ("content-length"), when there is one.
  std::optional<std::uint64_t> content_length() const;
  // Whether the body should be read whole: it declares at most whole_body_bytes.
  bool declares_small_body() const;
  // The address that gave this answer, after redirects.
  const std::string& url() const;
  // Whether the request that got this answer carried the bearer token.
  bool token_sent() const;

  // Most bytes the body may have; past it, reading fails (default: no limit).
  void set_limit(std::uint64_t limit);
  // Whether the last failure was the body passing its limit.
  bool over_limit() const;
  // Up to `size` bytes of the body; 0 at its end. Fails when the connection breaks,
  // the call's time-out passes or the body passes its limit.
  Result<std::size_t> read(char* out, std::size_t size);
  // The rest of the body; one of more than `limit` bytes fails.
  Result<std::string> read_all(std::uint64_t limit);
  // Each piece of the body as it arrives; `chunk` returning false ends the transfer
  // there, which is a success.
  Result<void> stream(std::uint64_t limit, const std::function<bool(std::string_view)>& chunk);

 private:
  friend Result<Response> send(const Agent& agent, const Request& request);
  explicit Response(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> t_;
};

// Sends the request, follows redirects by the agent's rule and waits for the answer's
// status and headers. A failure means no answer: its text is the client's description.
Result<Response> send(const Agent& agent, const Request& request);

}  // namespace zub::http
