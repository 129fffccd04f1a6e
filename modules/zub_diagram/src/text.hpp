#pragma once
// Texts that count as empty for the user.

#include <string_view>

#include "zub/core/text.hpp"

namespace zub::diagram {

// Empty or only Unicode White_Space. Stops at the first other character, so a path
// checked for every object each frame costs one character.
inline bool is_blank(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    Utf8Char c = decode_utf8(s, at);
    if (c.code < 0 || !is_white_space(static_cast<char32_t>(c.code))) return false;
    at += c.size;
  }
  return true;
}

}  // namespace zub::diagram
