/*
 * Takes http, https, ws and wss addresses apart and answers the questions that decide where an
 * access token may travel: is the link encrypted or local, and do two addresses share an origin.
 * parse_url builds the Url that check_token_transport and same_origin work on, and they rely on
 * its normal form: lower-case scheme, port filled in, IPv6 host without brackets. The functions
 * share no state, and bad input comes back as a failed Result.
 */
#include "zub/http/url.hpp"

#include <charconv>

namespace zub::http {

std::string without_user_info(std::string_view text) {
  auto sep = text.find("://");
  std::size_t from = sep == std::string_view::npos ? 0 : sep + 3;
  std::size_t end = text.find_first_of("/?#", from);
  std::string_view authority = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, from)) + std::string(text.substr(from + at + 1));
}

Result<Url> parse_url(std::string_view given) {
  // Messages quote the address without its user information: it may hold a password.
  const std::string shown = without_user_info(given);
  const std::string_view text = given;
  Url u;
  auto sep = text.find("://");
  if (sep == std::string_view::npos) return fail("URL error: no scheme in {}", shown);
  for (char c : text.substr(0, sep)) u.scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::uint16_t default_port = 0;
  if (u.scheme == "ws" || u.scheme == "http") default_port = 80;
  else if (u.scheme == "wss" || u.scheme == "https") default_port = 443;
  else return fail("URL error: unsupported scheme {}", u.scheme);
  std::string_view rest = text.substr(sep + 3);
  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) return fail("URL error: user info is not allowed in {}", shown);
  std::string_view port_text;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("URL error: unclosed IPv6 address in {}", shown);
    // Brackets are dropped because is_loopback_host compares with "::1": "[::1]:9" gives host
    // "::1" and port text "9".
    u.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return fail("URL error: bad host in {}", shown);
      port_text = after.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (u.host.empty()) return fail("URL error: empty host in {}", shown);
  u.port = default_port;
  // No port, or a bare colon as in "host:", keeps the scheme's default.
  if (!port_text.empty()) {
    unsigned p = 0;
    auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), p);
    // The whole text must be digits: "80x" stops early at 'x', and a number too large for unsigned
    // sets ec.
    if (ec != std::errc{} || ptr != port_text.data() + port_text.size() || p == 0 || p > 65535)
      return fail("URL error: bad port in {}", shown);
    u.port = std::uint16_t(p);
  }
  u.target = tail.empty() ? "/" : std::string(tail);
  if (u.target[0] == '?') u.target.insert(0, "/");
  return u;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  // Four decimal parts, each 0..255.
  int parts = 0;
  std::size_t i = 0;
  // With <= a trailing dot counts as one more, empty part, so "127.0.0.1." is refused; "127.1"
  // ends with two parts and is refused too.
  while (i <= host.size()) {
    std::size_t dot = host.find('.', i);
    std::string_view part = host.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    unsigned v = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || ec != std::errc{} || ptr != part.data() + part.size() || v > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return parts == 4;
}

Result<void> check_token_transport(const Url& url) {
  if (url.secure() || is_loopback_host(url.host)) return {};
  return fail("{}://{} would send the access token unencrypted; use {}:// (plain {}:// is only for this machine)",
              url.scheme, url.host, url.scheme == "ws" ? "wss" : "https", url.scheme);
}

bool same_origin(const Url& a, const Url& b) {
  // Equal sizes keep the index below in range for both hosts. parse_url leaves the host's case
  // alone, so it is folded here.
  if (a.scheme != b.scheme || a.port != b.port || a.host.size() != b.host.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.host.size(); ++i)
    if (lower(a.host[i]) != lower(b.host[i])) return false;
  return true;
}

std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : value) {
    // Unsigned, so that bytes from 0x80 up still give table indexes of 0..15: 0xC3 becomes "%C3".
    auto c = std::uint8_t(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace zub::http
