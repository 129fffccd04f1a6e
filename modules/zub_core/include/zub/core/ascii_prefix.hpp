#pragma once
// The run of ASCII at the start of a text, for readers that treat the rest apart.

#include <cstddef>
#include <string_view>

namespace zub {

// How many bytes at the start are ASCII (below 0x80), looked at a word at a time.
std::size_t ascii_prefix(std::string_view bytes);

}  // namespace zub
