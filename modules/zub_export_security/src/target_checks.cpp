/*
 * Decides whether an export target takes a protection level: an empty result allows it, and a
 * string is the refusal's text.
 */
#include "zub/export_security/target_checks.hpp"

#include <fmt/format.h>

namespace zub::export_security {

std::optional<std::string> check_protection_for_target(std::string_view target_id, std::string_view target_name,
                                                       ProtectionLevel level) {
  if (level == ProtectionLevel::Standard) return std::nullopt;
  if (target_id == "mac" || target_id == "windows" || target_id == "linux") return std::nullopt;
  if (target_id == "web") {
    if (level == ProtectionLevel::Signed) return std::nullopt;
    return std::string(web_encryption_refusal);
  }
  // Reached by any other target id, but not with Standard, since that level returned first.
  return fmt::format("{} builds don't support protected exports yet", target_name);
}

}  // namespace zub::export_security
