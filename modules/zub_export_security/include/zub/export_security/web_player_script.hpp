#pragma once
// The web player's page script `zub.js` and its trust line. The stored script holds
// the placeholder line "const ZUB_TRUST = null;" exactly once; a signed web export
// replaces it by the publisher's public key, so the page loads game.zubseal and
// checks it. Every other web export writes the stored script unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/export_security/sealed_package.hpp"

namespace zub::export_security {

inline constexpr std::string_view trust_placeholder = "const ZUB_TRUST = null;";

// The script as embedded at build time.
std::string_view stored_web_player_script();

// `const ZUB_TRUST = { mode: "{mode}", publisher: [b0,b1,…,b31] };`
std::string trust_line(ProtectionLevel level, const PublicKey& publisher);

// The stored script with its first placeholder line replaced by `replacement`;
// "zub.js has no trust placeholder" when the placeholder is missing.
Result<std::string> web_player_script(std::string_view replacement);

// What a web export writes as zub.js: with the Signed level and a publisher key the
// trust line filled in; otherwise (Standard, with or without a key) the stored bytes,
// whose page then loads game.pack and starts.
Result<std::string> web_export_script(ProtectionLevel level, const std::optional<PublicKey>& publisher);

}  // namespace zub::export_security
