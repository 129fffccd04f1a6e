#pragma once
// The parts of a ws://, wss://, http:// or https:// address, the rule that an access
// token travels only over TLS unless the host is this machine, and percent-encoding.

#include <cstdint>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::http {

struct Url {
  std::string scheme;  // lower case: "ws", "wss", "http", "https"
  std::string host;    // without brackets for IPv6
  std::uint16_t port = 0;
  std::string target;  // path and query, at least "/"
  bool secure() const { return scheme == "wss" || scheme == "https"; }
};

// Addresses with user information are refused; no message quotes that part.
Result<Url> parse_url(std::string_view text);
// The address with any user information ("user:password@") left out.
std::string without_user_info(std::string_view text);

// localhost, 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

// Fails unless the address uses TLS or names a loopback host.
Result<void> check_token_transport(const Url& url);

// Same scheme, host (ASCII case ignored) and port.
bool same_origin(const Url& a, const Url& b);

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string percent_encode(std::string_view value);

}  // namespace zub::http
