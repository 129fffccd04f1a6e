#pragma once
// Whole-file reads and replacing writes. A rewrite goes to a hidden temporary
// sibling first and is renamed over the old file, so a failed or interrupted
// write never leaves a half-written file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/platform/replace_file.hpp"

namespace zub::resource::detail {

// The whole file, regular files only, at most max_resource_file_bytes; the error has
// no context line.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// Writes `bytes` to a fresh temporary file beside `path` (platform::replace_file),
// then renames it over `path`; the old file's permissions are kept.
// The folder must exist. The error is the system's own (no context line).
Result<void> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// The same for bytes made while they are written (platform::replace_file_in_pieces),
// with the new file's stamp when it tells it apart from any later write.
Result<std::optional<platform::FileStamp>> replace_file_in_pieces(
    const std::filesystem::path& path, const std::function<Result<void>(const platform::PutBytes&)>& fill);

// The project file a path names: the folder's "zub.project", or the path itself.
// An empty path or a bare root fails with "project path has no folder"; a bare file
// name lies in the current folder (its parent is empty).
Result<std::filesystem::path> project_file_of(const std::filesystem::path& path);

// The system's error text for an error code.
Error system_error(const std::error_code& ec);
// The system's error text for errno, `fallback` when errno is 0.
Error last_error(std::errc fallback);

}  // namespace zub::resource::detail
