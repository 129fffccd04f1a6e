#pragma once
// Texts that count as empty for the user.

#include <string_view>

#include "zub/core/text.hpp"

namespace zub::diagram {

// Empty or only Unicode White_Space.
inline bool is_blank(std::string_view s) { return trim_white_space(s).empty(); }

}  // namespace zub::diagram
