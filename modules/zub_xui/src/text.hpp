#pragma once
// Small text helpers shared by the markup, style and layout units: Unicode
// whitespace over UTF-8, ASCII case folding and the plain number form.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub::xui::text {

inline bool is_space_code(std::uint32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) ||
         c == 8232 || c == 8233 || c == 8239 || c == 8287 || c == 12288;
}

// Decodes the scalar at `at` and its byte length; a broken sequence counts as one byte.
inline std::uint32_t decode_at(std::string_view s, std::size_t at, std::size_t* len) {
  auto b = static_cast<unsigned char>(s[at]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (at + n > s.size()) n = 1;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) n = 1;  // never swallow the next character
  std::uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3f);
  *len = n;
  return c;
}

// Byte length of the whitespace character starting at `at`, or 0.
inline std::size_t space_len(std::string_view s, std::size_t at) {
  std::size_t n = 0;
  std::uint32_t c = decode_at(s, at, &n);
  return is_space_code(c) ? n : 0;
}

inline std::size_t skip_space(std::string_view s, std::size_t at, std::size_t end) {
  while (at < end) {
    std::size_t n = space_len(s, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

// First whitespace at or after `at` (or `end`).
inline std::size_t find_space(std::string_view s, std::size_t at, std::size_t end) {
  while (at < end) {
    if (space_len(s, at)) return at;
    std::size_t n = 0;
    decode_at(s, at, &n);
    at += n;
  }
  return end;
}

inline std::string_view trim_start(std::string_view s) { return s.substr(skip_space(s, 0, s.size())); }

inline std::string_view trim_end(std::string_view s) {
  // Walk forward, remembering where the last non-space character ended.
  std::size_t at = 0, last = 0;
  while (at < s.size()) {
    std::size_t n = 0;
    std::uint32_t c = decode_at(s, at, &n);
    at += n;
    if (!is_space_code(c)) last = at;
  }
  return s.substr(0, last);
}

inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

inline bool is_blank(std::string_view s) { return trim_start(s).empty(); }

// The words of `s` between runs of whitespace.
inline std::vector<std::string_view> split_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t at = skip_space(s, 0, s.size());
  while (at < s.size()) {
    std::size_t end = find_space(s, at, s.size());
    out.push_back(s.substr(at, end - at));
    at = skip_space(s, end, s.size());
  }
  return out;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The decimal floating-point form (optional sign, digits, fraction, exponent) as a
// whole text; inf and nan spellings are accepted and left for callers to refuse.
inline std::optional<float> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  bool plus = body.front() == '+';
  if (plus) body.remove_prefix(1);
  if (body.empty() || (plus && body.front() == '-')) return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too large for f32: the standard reading gives an infinity.
    double d = 0;
    auto [e2, ec2] = std::from_chars(body.data(), body.data() + body.size(), d);
    if (ec2 != std::errc() || e2 != body.data() + body.size()) return std::nullopt;
    return static_cast<float>(d);
  }
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return v;
}

inline std::optional<float> parse_finite(std::string_view s) {
  auto v = parse_number(s);
  if (!v || *v != *v || *v - *v != 0) return std::nullopt;
  return v;
}

}  // namespace zub::xui::text
