#pragma once
// Which protection levels an export target accepts.

#include <optional>
#include <string>
#include <string_view>

#include "zub/export_security/sealed_package.hpp"

namespace zub::export_security {

// Nothing when the target (a Hook's id and display name) takes the level, else the
// refusal to show. Standard always passes; the desktop targets take every level;
// the web takes Signed only; other targets take no protected level yet.
std::optional<std::string> check_protection_for_target(std::string_view target_id, std::string_view target_name,
                                                       ProtectionLevel level);

inline constexpr std::string_view web_encryption_refusal =
    "Web builds can't be encrypted: every visitor's browser would need the decryption key, so it would only hide "
    "files from people who don't look. Use Signed: it still guarantees players get exactly your build.";

}  // namespace zub::export_security
