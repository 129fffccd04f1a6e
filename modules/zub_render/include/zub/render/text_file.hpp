#pragma once
// Whole text files for the model readers (OBJ and friends).

#include <filesystem>
#include <string>

#include "zub/core/error.hpp"

namespace zub::render {

// The whole file as UTF-8 text; a read failure or text that is not UTF-8 fails
// with the context "reading {path}".
Result<std::string> read_text_file(const std::filesystem::path& path);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);

}  // namespace zub::render
