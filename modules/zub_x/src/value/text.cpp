/*
 * Upper- and lower-cases UTF-8 text, trying the ASCII conversion into a ready buffer first and
 * going through ICU only when that meets a byte outside ASCII.
 */
#include "text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace zub::x {

namespace {
std::string to_utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}
}  // namespace

std::string text_upper(std::string_view s) {
  std::string out(s.size(), '\0');
  if (ascii_case(s, true, out.data())) return out;
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  // The root locale keeps language rules out, such as Turkish, where i upper-cases to a dotted İ.
  u.toUpper(icu::Locale::getRoot());
  return to_utf8(u);
}

std::string text_lower(std::string_view s) {
  std::string out(s.size(), '\0');
  if (ascii_case(s, false, out.data())) return out;
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  u.toLower(icu::Locale::getRoot());
  return to_utf8(u);
}

}  // namespace zub::x
