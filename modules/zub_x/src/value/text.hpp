#pragma once
// Unicode text operations on UTF-8 strings (ICU underneath).

#include <string>
#include <string_view>
#include <vector>

#include "zub/core/text.hpp"

namespace zub::x {

// Without leading and trailing Unicode White_Space characters.
using zub::trim_white_space;
// Unicode default case conversion (ß upper-cases to SS, final sigma lower-cases to ς).
std::string text_upper(std::string_view s);
std::string text_lower(std::string_view s);
// The ASCII case conversion of `s` into `out` (room for s.size() bytes);
// false when `s` is not all ASCII, `out` then holding nothing of use.
inline bool ascii_case(std::string_view s, bool upper, char* out) {
  bool ascii = true;
  const char from = upper ? 'a' : 'A';
  const int by = upper ? -32 : 32;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    ascii &= static_cast<unsigned char>(c) < 0x80;
    out[i] = c >= from && c <= char(from + 25) ? char(c + by) : c;
  }
  return ascii;
}

}  // namespace zub::x
