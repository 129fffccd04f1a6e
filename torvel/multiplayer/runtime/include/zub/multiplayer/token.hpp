#pragma once
// The access token of every connection attempt: a POST of the environment and the
// run id to the token URL, answered with {"token": "..."}.

#include <memory>
#include <string>

#include "zub/realtime/connection.hpp"

namespace zub::multiplayer {

// The largest token reply read; a longer one fails the request.
inline constexpr std::size_t kMaxTokenReplyBytes = 64 * 1024;

struct HttpAgent {
  std::string user_agent = "Zub/0.1.5 zub_multiplayer";
  long timeout_seconds = 15;  // connect, send and reply together
};

// "p-" + 16 hex digits (hash of the process id) + at least 8 (hash of the clock).
std::string make_run_id();

// {"environment": ..., "sid": ...}, indented.
std::string token_request_body(const std::string& environment, const std::string& sid);

// Reads a reply body: the token, or the service's message, or "no token in the reply".
Result<std::string> token_from_reply(std::string_view body);

realtime::TokenProvider make_token_provider(std::string token_url, std::string environment, std::string sid,
                                            std::shared_ptr<const HttpAgent> agent);

}  // namespace zub::multiplayer
