/*
 * Builds the script of a web export by putting a line with the protection mode and the publisher's
 * key in place of a placeholder in the stored player script.
 */
#include "zub/export_security/web_player_script.hpp"

#include <fmt/format.h>

namespace zub::export_security {

// A key starting with bytes 1 and 255 gives publisher: [1,255,...]; the doubled braces print as
// single ones.
std::string trust_line(ProtectionLevel level, const PublicKey& publisher) {
  std::string bytes;
  for (std::size_t i = 0; i < publisher.size(); ++i) {
    if (i) bytes += ',';
    bytes += std::to_string(publisher[i]);
  }
  return fmt::format("const ZUB_TRUST = {{ mode: \"{}\", publisher: [{}] }};", protection_name(level), bytes);
}

Result<std::string> web_player_script(std::string_view replacement) {
  std::string_view stored = stored_web_player_script();
  // Only the first placeholder is replaced.
  auto at = stored.find(trust_placeholder);
  if (at == std::string_view::npos) return fail("zub.js has no trust placeholder");
  std::string out;
  out.reserve(stored.size() + replacement.size());
  out.append(stored.substr(0, at));
  out.append(replacement);
  out.append(stored.substr(at + trust_placeholder.size()));
  return out;
}

// A signed level without a publisher also gets the stored script unchanged.
Result<std::string> web_export_script(ProtectionLevel level, const std::optional<PublicKey>& publisher) {
  // Only a signed page starts with a trust line; any other would never start.
  if (level == ProtectionLevel::Signed && publisher) return web_player_script(trust_line(level, *publisher));
  return std::string(stored_web_player_script());
}

}  // namespace zub::export_security
