/*
 * Parses, prints and orders semantic versions. parse_semver cuts the text from the back: the build
 * part after the first plus, the pre-release after the first dash, then exactly three numbers, and
 * a bad part rejects the whole text. semver_precedence leaves the build part out, while the
 * comparison operator uses it to break ties, so two versions may be equal for the first and
 * ordered by the second.
 */
#include "zub/editor/semver.hpp"

#include <charconv>

namespace zub::editor {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// A numeric part: digits, no leading zero unless it is "0", within u64.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  // from_chars reports overflow, so 18446744073709551616, one past the largest value, is refused.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty identifiers are refused, as in "a..b" or after a trailing dot. With pre set, "01" is
// refused too, but "0" and "01a" pass.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (!is_identifier(id)) return std::nullopt;
    if (pre && is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers compare as numbers of any length (leading zeros, which only
// build parts may have, are ignored, then the shorter spelling first); numeric ranks
// below alphanumeric; others compare as ASCII.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool na = is_digits(a), nb = is_digits(b);
  if (na && nb) {
    auto strip = [](std::string_view s) {
      std::size_t i = s.find_first_not_of('0');
      return i == std::string_view::npos ? std::string_view() : s.substr(i);
    };
    std::string_view sa = strip(a), sb = strip(b);
    // Without leading zeros the longer run of digits is the larger number, so "10" ranks above "9"
    // without a conversion that could overflow.
    if (auto c = sa.size() <=> sb.size(); c != 0) return c;
    if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
    // Equal numbers differ only in their zeros here, so "1" comes before "01".
    return a.size() <=> b.size();
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// The first difference decides; if the shared part is equal, the shorter list ranks lower, as
// "alpha" does below "alpha.1".
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  return a.size() <=> b.size();
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The plus is cut off before the dash is sought because a build part may hold dashes:
  // "1.0.0+a-b" has no pre-release.
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    core = text.substr(0, plus);
  }
  std::size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.', start);
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = parse_number(core.substr(start, i < 2 ? dot - start : core.npos));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    // On the last pass dot is npos and this wraps to 0, which is harmless because start isn't read
    // again.
    start = dot + 1;
  }
  return v;
}

SemVer semver_or_zero(std::string_view text) { return parse_semver(text).value_or(SemVer{}); }

// Gives back the same text that parse_semver accepted, since numbers have no leading zeros and
// identifiers are kept as written.
std::string to_string(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (std::size_t i = 0; i < v.pre.size(); ++i) out += (i ? "." : "-") + v.pre[i];
  for (std::size_t i = 0; i < v.build.size(); ++i) out += (i ? "." : "+") + v.build[i];
  return out;
}

std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Both lists are empty here or neither is, so the shorter-is-lower rule can't place a release
  // below its pre-release.
  return compare_lists(a.pre, b.pre);
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = semver_precedence(a, b); c != 0) return c;
  // A version without a build part comes before the same one with it: 1.0.0, then 1.0.0+1.
  return compare_lists(a.build, b.build);
}

}  // namespace zub::editor
