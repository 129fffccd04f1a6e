// A connect, token or redirect address: parsed; what parses is usable, and no message
// quotes the address's user information.

#include "fuzz_check.hpp"
#include "zub/realtime/url.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto url = realtime::parse_url(text);
  if (url) {
    fuzz::check(url->scheme == "ws" || url->scheme == "wss" || url->scheme == "http" || url->scheme == "https",
                "a parsed address has another scheme", url->scheme);
    fuzz::check(!url->host.empty() && url->port != 0, "a parsed address has no host or port");
    fuzz::check(url->target.starts_with("/"), "a parsed target does not start with a slash", url->target);
    (void)realtime::check_token_transport(*url);
    return 0;
  }
  // No message may depend on the user information: the same address with other user
  // information is refused with the same words. (Looking for the user information's text
  // in the message cannot tell a leak from a coincidence: with "x@://me x@/" the message
  // "unsupported scheme x@" holds "me x@" across its own words and the scheme.)
  auto sep = text.find("://");
  std::size_t from = sep == std::string_view::npos ? 0 : sep + 3;
  std::size_t end = text.find_first_of("/?#", from);
  std::string_view authority = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return 0;
  std::string other = std::string(text.substr(0, from)) + (authority.substr(0, at) == "u" ? "v" : "u") +
                      std::string(text.substr(from + at));
  auto again = realtime::parse_url(other);
  fuzz::check(!again, "other user information makes the address valid", other);
  std::string message = url.error().chain();
  fuzz::check(again.error().chain() == message, "a message depends on the user information",
              message + "\n" + again.error().chain());
  return 0;
}
