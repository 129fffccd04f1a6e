#pragma once
// Parses x source text into a Program. Stops at the first error; the error
// carries line and column and an empty file (callers that know the path set it).

#include <cstdint>
#include <string_view>

#include "zub/x/ast.hpp"
#include "zub/x/error.hpp"

namespace zub::x {

// Deepest nesting the parser accepts, for blocks and for expressions alike
// (an expression's height counts every operand level, so a chain of 300
// additions is 300 deep). It keeps both the parser's recursion and the
// interpreter's walk of the tree well inside the stack.
inline constexpr std::uint32_t max_nesting = 256;

XResult<Program> parse_program(std::string_view source);

}  // namespace zub::x
