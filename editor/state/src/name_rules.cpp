/*
 * Turns typed names into file stems, file names and script class names, one code point at a time.
 * The stem functions share stem_rule and differ in whether they lower ASCII letters and which
 * punctuation they keep. The other rules pass their own function to map_chars, which does the
 * UTF-8 decoding for them.
 */
#include "zub/editor/name_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace zub::editor {
namespace {

bool is_alnum(UChar32 c) {
  // Covers letters and numbers of any script, so "é" and "²" stay in a stem and are not replaced.
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(buf, n, 4, c, error);
  // A value that is no valid code point, such as a lone surrogate, appends nothing.
  if (!error) out.append(buf, static_cast<std::size_t>(n));
}

// Walks the code points; `f(c, out)` appends what c becomes. A malformed sequence is one
// replacement character to the rule, so no rule lets bytes through that are not text.
template <class F>
std::string map_chars(std::string_view text, F f) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto len = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < len) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    f(c < 0 ? UChar32{0xFFFD} : c, out);
  }
  return out;
}

// Only A to Z change; "É" keeps its case.
UChar32 lower_ascii(UChar32 c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

template <class Keep>
std::string stem_rule(std::string_view text, bool lower, Keep keep) {
  return map_chars(text, [&](UChar32 c, std::string& out) {
    if (is_alnum(c) || keep(c)) append_utf8(out, lower ? lower_ascii(c) : c);
    else out += '_';
  });
}

bool is_windows_forbidden(UChar32 c) {
  // Control characters, from both the ASCII range and U+007F to U+009F, are refused along with the
  // punctuation below.
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
  }
}

// Includes the joiner, variation selectors, keycap mark and tag characters that build emoji
// sequences, so stripping leaves no invisible remains. A keycap 1 becomes a plain "1".
bool is_emoji(UChar32 c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0E || c == 0xFE0F ||
         c == 0x200D || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

}  // namespace

std::string script_stem_from_name(std::string_view text) {
  // The slash is kept so that a name can hold folders: "Enemies/Big Boss" becomes
  // "enemies/big_boss".
  return stem_rule(text, true, [](UChar32 c) { return c == '-' || c == '/' || c == '_'; });
}
std::string prefab_stem_from_name(std::string_view text) {
  return stem_rule(text, false, [](UChar32 c) { return c == ' ' || c == '-' || c == '_'; });
}

std::string file_stem_from_name(std::string_view text) {
  return stem_rule(text, true, [](UChar32 c) { return c == '-'; });
}
std::string stem_keep_case(std::string_view text) {
  return stem_rule(text, false, [](UChar32 c) { return c == '-'; });
}
std::string stem_lower_underscore(std::string_view text) {
  return stem_rule(text, true, [](UChar32) { return false; });
}
// Trims the underscores at both ends: "--My Graph!" becomes "__my_graph_" and then "my_graph". A
// name with nothing else in it, such as "!!!", becomes "logic".
std::string diagram_stem_from_name(std::string_view text) {
  std::string stem = stem_lower_underscore(text);
  auto first = stem.find_first_not_of('_');
  if (first == std::string::npos) return "logic";
  return stem.substr(first, stem.find_last_not_of('_') - first + 1);
}
std::string windows_safe_file_name(std::string_view text) {
  return map_chars(text, [](UChar32 c, std::string& out) {
    if (is_windows_forbidden(c)) out += '_';
    else append_utf8(out, c);
  });
}
std::string ascii_alnum_only(std::string_view text) {
  return map_chars(text, [](UChar32 c, std::string& out) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
  });
}
std::string strip_emoji(std::string_view text) {
  return map_chars(text, [](UChar32 c, std::string& out) {
    if (!is_emoji(c)) append_utf8(out, c);
  });
}

// Joins the runs of letters and numbers, with the first character of each in upper case and the
// rest as typed: "enemy-bigBoss 2" becomes "EnemyBigBoss2".
std::string script_class_name(std::string_view text) {
  std::string out;
  bool in_run = false;
  // Used only for its walk: the lambda writes to the outer string, and the one map_chars returns
  // is dropped.
  map_chars(text, [&](UChar32 c, std::string&) {
    if (!is_alnum(c)) {
      in_run = false;
      return;
    }
    if (in_run) {
      append_utf8(out, c);
      return;
    }
    in_run = true;
    // Full mapping: "ß" becomes "SS".
    UChar src[2];
    std::int32_t n = 0;
    UBool error = false;
    U16_APPEND(src, n, 2, c, error);
    (void)error;  // c came from U8_NEXT, so it is a valid code point
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is ICU's root locale, so the result does not depend on the user's language.
    std::int32_t m = u_strToUpper(upper, 8, src, n, "", &status);
    if (U_FAILURE(status)) {
      append_utf8(out, c);
      return;
    }
    for (std::int32_t i = 0; i < m;) {
      UChar32 u;
      U16_NEXT(upper, i, m, u);
      append_utf8(out, u);
    }
  });
  // An identifier can't be empty or start with a digit: "2d player" gives "Script2dPlayer", and
  // "---" gives "Script".
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(0, "Script");
  return out;
}

}  // namespace zub::editor
