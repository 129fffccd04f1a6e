// The service's answer to the opening handshake, as the client reads it: a reason
// that can be shown (UTF-8, bounded), a refusal only for 401, 403 and 404, and a
// redirect's Location read as the client would follow it.

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/realtime/connection.hpp"
#include "zub/realtime/url.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto outcome = realtime::read_handshake_answer(fuzz::as_text(data, size), "token-1");
  fuzz::check(outcome.refused == 0 || outcome.refused == 401 || outcome.refused == 403 || outcome.refused == 404,
              "a refusal with another status");
  fuzz::check(outcome.failure.size() <= realtime::kMaxPeerTextBytes + 200, "a reason is longer than its limit",
              outcome.failure.substr(0, 300));
  if (outcome.refused != 0)
    fuzz::check(is_valid_utf8(outcome.failure), "a refusal reason is not UTF-8", outcome.failure);
  if (outcome.moved) {
    fuzz::check(outcome.failure.empty(), "a redirect with a failure");
    if (auto next = realtime::parse_url(*outcome.moved)) (void)realtime::check_token_transport(*next);
  }
  return 0;
}
