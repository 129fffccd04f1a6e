#pragma once
// Semantic versions (major.minor.patch[-pre-release][+build]) parsed strictly and
// ordered by Semantic Versioning 2.0.0 precedence; versions that differ only in
// their build parts are then ordered by those parts, by the same identifier rules
// as pre-releases, none ranking lowest. So the order is total: two versions compare
// equal only when they are written alike.
//
//   auto v = parse_semver("1.10.0");  // none for "1.2", "v1.2.0", "01.2.0", ...
//   semver_or_zero("dev") < *v;       // text that does not parse counts as 0.0.0

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub::editor {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers after "-"
  std::vector<std::string> build;  // dot-separated identifiers after "+"

  friend bool operator==(const SemVer&, const SemVer&) = default;
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
};

std::optional<SemVer> parse_semver(std::string_view text);
SemVer semver_or_zero(std::string_view text);
std::string to_string(const SemVer& version);

// Precedence alone: build parts ignored (1.0.0+a is equivalent to 1.0.0+b).
std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b);

}  // namespace zub::editor
