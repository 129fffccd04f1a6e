#pragma once
// Whole-file reads of files a user names or plants (dropped imports, settings files):
// regular files only, within a size limit, never blocking on a FIFO or device.

#include <cstddef>
#include <filesystem>
#include <string>

#include "zub/core/error.hpp"

namespace zub::editor {

inline constexpr std::size_t settings_file_limit = std::size_t(1) << 20;  // 1 MiB
inline constexpr std::size_t import_file_limit = std::size_t(1) << 30;    // 1 GiB

// The file's bytes. Fails, naming the file, when it is not a regular file (links are
// followed), holds more than `limit` bytes, cannot be read, or memory runs out.
Result<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace zub::editor
