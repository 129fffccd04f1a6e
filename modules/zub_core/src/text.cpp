/*
 * Decodes, checks, cleans, cuts and encodes UTF-8. Most functions here walk the bytes with
 * decode_utf8 and step on by the size it returns, which is at least 1 even for a bad byte, so the
 * walks end on any input. Plain ASCII takes a shorter way in the validity check, and append_utf8
 * turns a code point back into bytes.
 */
#include "zub/core/text.hpp"
#include "zub/core/ascii_prefix.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>

namespace zub {

// The lead byte gives the length and the top bits, and each further byte adds six: E2 82 AC starts
// with 2, becomes 0x82, then 0x20AC.
Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t len;
  int32_t code;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, code = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 upwards cannot start a character; the defaults give
    // code -1 and size 1.
    return {};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (at + k >= text.size()) return {-1, k};
    unsigned char b = byte(at + k);
    // The byte that breaks the sequence is not counted, so the next step decodes it afresh: E2 82
    // 41 gives size 2, then an A.
    if (b < lo || b > hi) return {-1, k};
    // Only the second byte has a narrowed range.
    lo = 0x80, hi = 0xBF;
    code = (code << 6) | (b & 0x3F);
  }
  return {code, len};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // A first guess only: one bad byte grows into the three of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    Utf8Char c = decode_utf8(bytes, i);
    if (c.code < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(i, c.size));
    i += c.size;
  }
  return out;
}

// Eight bytes at a time while none has its top bit set, then singly up to the first that has. For
// nine ASCII bytes followed by a two-byte character, one word passes, the single steps take the
// ninth byte, and the result is 9.
std::size_t ascii_prefix(std::string_view bytes) {
  std::size_t i = 0;
  for (std::uint64_t word; i + sizeof word <= bytes.size(); i += sizeof word) {
    // Copied because the bytes may not be aligned for a 64-bit read.
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word & 0x8080808080808080u) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      // The byte at i is ASCII, so this moves on by at least one.
      i += ascii_prefix(bytes.substr(i));
      continue;
    }
    Utf8Char c = decode_utf8(bytes, i);
    if (c.code < 0) return false;
    i += c.size;
  }
  return true;
}

// The White_Space property has held these 25 characters since Unicode 6.3.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control_or_reordering(char32_t c) {
  // C0 and DEL, C1, the line and paragraph separators and the bidirectional controls.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
         (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The limit counts characters read, not those written: with limit 3, a, line break, b, c gives a,
// the two-character escape, b and the ellipsis. An ill-formed subpart counts once, however many
// bytes it shows.
std::string shown_as_data(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  for (std::size_t at = 0; at < text.size(); ++shown) {
    // Tested only while text remains, so a text of exactly `limit` characters gets no ellipsis.
    if (shown == limit) {
      out += "\u2026";
      break;
    }
    const Utf8Char c = decode_utf8(text, at);
    const int32_t code = c.code;
    // Each ill-formed byte as itself: two names that differ only there read apart.
    if (code < 0)
      for (std::size_t i = 0; i < c.size; ++i) out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[at + i]));
    else if (code == '\\') out += "\\\\";
    else if (code == '\n') out += "\\n";
    else if (code == '\r') out += "\\r";
    else if (code == '\t') out += "\\t";
    else if (code < 0x20 || code == 0x7F) out += fmt::format("\\x{:02X}", code);
    else if (is_control_or_reordering(static_cast<char32_t>(code))) out += fmt::format("\\u{{{:X}}}", code);
    else append_utf8(out, static_cast<char32_t>(code));
    at += c.size;
  }
  return out;
}

std::size_t utf8_cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // The byte at the cut is the first one left out; while it is a continuation byte, the cut moves
  // back to its lead. For 61 E2 82 AC and limit 3, that goes from 3 to 1.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// The result is a view into `text`, so it lives no longer than those bytes.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Utf8Char c = decode_utf8(text, begin);
    if (c.code < 0 || !is_white_space(static_cast<char32_t>(c.code))) break;
    begin += c.size;
  }
  // Forwards to the end of the last character that is not white space, so the
  // end is found on the same character boundaries as the start.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    i += c.size;
    // White space between words is passed over until a later character moves the end beyond it; a
    // bad byte moves it too. When only white space was found, end stays at begin and the result is
    // empty.
    if (c.code < 0 || !is_white_space(static_cast<char32_t>(c.code))) end = i;
  }
  return text.substr(begin, end - begin);
}

// The reverse of decode_utf8: U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace zub
