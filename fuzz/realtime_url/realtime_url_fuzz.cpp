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
  // The user information as written, when it is not also found in what may be shown.
  auto sep = text.find("://");
  std::size_t from = sep == std::string_view::npos ? 0 : sep + 3;
  std::string_view authority = text.substr(from, text.find_first_of("/?#", from) - from);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return 0;
  // User information of blanks only holds nothing to leak (and " @" is in "scheme @…").
  if (authority.substr(0, at).find_first_not_of(" \t") == std::string_view::npos) return 0;
  // With its "@", so that a short one cannot match the message's own words.
  std::string secret = std::string(authority.substr(0, at + 1));
  std::string shown = realtime::without_user_info(text);
  // The scheme is quoted in lower case.
  for (char& c : shown) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string& s : {shown, realtime::without_user_info(text)})
    if (s.find(secret) != std::string::npos) return 0;
  std::string message = url.error().chain();
  fuzz::check(message.find(secret) == std::string::npos, "a message quotes user information", message);
  return 0;
}
