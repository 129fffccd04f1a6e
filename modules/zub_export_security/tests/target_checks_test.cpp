/*
 * Runs check_protection_for_target over target and level pairs, where nullopt means the export may
 * go ahead and a text is the reason it may not.
 */
#include <gtest/gtest.h>

#include "zub/export_security/target_checks.hpp"

namespace zub::export_security {
namespace {

TEST(TargetChecks, ProtectionPerTarget) {
  using L = ProtectionLevel;
  struct Row {
    std::string_view id, name;
    L level;
    std::optional<std::string> refusal;
  };
  // Standard passes even for a target without protection, such as steam. The display name just
  // fills in the refusal's text.
  const Row rows[] = {
      {"windows", "Windows", L::Encrypted, std::nullopt},
      {"linux", "Linux", L::Encrypted, std::nullopt},
      {"mac", "macOS", L::Signed, std::nullopt},
      {"web", "Web", L::Signed, std::nullopt},
      {"web", "Web", L::Standard, std::nullopt},
      {"web", "Web", L::Encrypted, std::string(web_encryption_refusal)},
      {"steam", "Steam", L::Standard, std::nullopt},
      {"steam", "Steam", L::Signed, "Steam builds don't support protected exports yet"},
      {"steam", "Steam", L::Encrypted, "Steam builds don't support protected exports yet"},
      // The id decides, not the display name.
      {"Windows", "Windows", L::Signed, "Windows builds don't support protected exports yet"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(check_protection_for_target(r.id, r.name, r.level), r.refusal) << r.id << " " << int(r.level);
  // The table compares the web refusal with the constant itself and would accept any wording, so
  // its opening is pinned here.
  EXPECT_TRUE(web_encryption_refusal.starts_with("Web builds can't be encrypted: every visitor's browser"));
}

}  // namespace
}  // namespace zub::export_security
