#pragma once
// Replacing a file so that a crash leaves either the old or the new bytes, never
// a half-written file: write a temporary sibling, then rename it into place.

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "zub/core/error.hpp"
#include "zub/core/text.hpp"

namespace zub::editor::mcp {

// Writes `bytes` to `temp` (created or truncated, with permission bits `mode`) and
// renames it over `target`. The temporary file is removed when a step fails.
Result<void> replace_through(const std::filesystem::path& temp, const std::filesystem::path& target,
                             std::string_view bytes, mode_t mode);


// The text's bytes with every invalid UTF-8 sequence replaced by U+FFFD.
using zub::utf8_lossy;

}  // namespace zub::editor::mcp
