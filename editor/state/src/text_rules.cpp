/*
 * Holds the text rules for typed input: splitting into words, lines and tags, lower-casing, and
 * reading lengths. The splitters for words and lines return views into the caller's text, which
 * must outlive them, while tags and lower-cased text are copies. Numbers go through parse_decimal,
 * which refuses partly numeric text, and parse_interface_length adds the units on top.
 */
#include <algorithm>
#include "zub/editor/text_rules.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zub::editor {

namespace {

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, c, error);
  (void)error;  // an invalid code point appends nothing
  out.append(buf, static_cast<std::size_t>(n));
}

// The standard decimal syntax, the whole text consumed. Parsed as a double so
// that a tiny value rounds to zero instead of failing.
std::optional<float> parse_decimal(std::string_view s) {
  // from_chars takes no leading plus, so one is removed here; the second check keeps "+-5" from
  // passing as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Text that is no number leaves end at the start, so this refuses it as well as trailing
  // characters such as the x in "2x".
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow too; strtod tells the two apart (a tiny value is a zero).
    std::string copy(s);
    v = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return static_cast<float>(v);
}

}  // namespace

// A word runs from start to the next white space, and npos means that no word is open. For " ab
// c" the loop pushes "ab" and the line after it pushes "c". A negative code counts as part of a
// word.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < s.size();) {
    Utf8Char c = decode_utf8(s, at);
    bool space = c.code >= 0 && is_white_space(static_cast<char32_t>(c.code));
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
    at += c.size;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::string lower_text(std::string_view text) {
  // ASCII text lower-cases the same way byte by byte, without ICU's conversions.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}


// "a\r\n\nb\n" gives "a", "" and "b": blank lines are kept, but a final line feed adds no empty
// line. A carriage return is dropped where a line feed follows it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = nl + 1;
  }
  return out;
}

// Pieces are trimmed and empty ones dropped, so "a, ,b" gives "a" and "b"; duplicates stay.
std::vector<std::string> split_tag_text(std::string_view text, char32_t separator) {
  std::string sep;
  append_utf8(sep, static_cast<UChar32>(separator));
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    // A separator that cannot be encoded leaves sep empty, and the text is then one piece.
    // Searching for an empty string would match at start each time and the loop would never
    // advance.
    std::size_t at = sep.empty() ? std::string_view::npos : text.find(sep, start);
    std::string_view piece = trim_white_space(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + sep.size();
  }
  return out;
}

// With a reference of 200, "50%" gives 100, "2em" gives 32, and "12px" and "12" both give 12. A
// unit without a number, or a space before the unit, gives nothing.
std::optional<float> parse_interface_length(std::string_view text, float reference) {
  std::string_view t = trim_white_space(text);
  std::optional<float> result;
  if (t.ends_with('%')) {
    auto v = parse_decimal(t.substr(0, t.size() - 1));
    if (v) result = reference * *v / 100.0f;
  } else if (t.size() >= 2 && t.ends_with("em")) {
    auto v = parse_decimal(t.substr(0, t.size() - 2));
    if (v) result = *v * 16.0f;
  } else if (t.size() >= 2 && t.ends_with("px")) {
    result = parse_decimal(t.substr(0, t.size() - 2));
  } else {
    result = parse_decimal(t);
  }
  // from_chars accepts the spellings "inf" and "nan", and scaling can overflow, so the finite
  // check comes after the units.
  if (result && !std::isfinite(*result)) return std::nullopt;
  return result;
}

}  // namespace zub::editor
