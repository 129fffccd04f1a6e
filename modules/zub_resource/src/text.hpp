#pragma once
// Text helpers shared by the look-up, the pack and the configuration: UTF-8
// checks, lossy conversion of file names and the trimming of resource paths.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/text.hpp"

namespace zub::resource::detail {

// The byte offset of the first invalid UTF-8 sequence, or nothing when all of it is valid.
// A text of more than two chunks is checked a chunk at a time on several threads; the
// offset is the same as one thread's walk finds.
inline constexpr std::size_t utf8_check_chunk = std::size_t{8} << 20;
std::optional<std::size_t> utf8_error_offset(std::string_view bytes);
std::optional<std::size_t> utf8_error_offset(std::string_view bytes, std::size_t chunk);

// "invalid UTF-8 at byte N": the cause line for a failed check.
std::string utf8_error_text(std::size_t offset);

// Replaces each invalid sequence by U+FFFD.
using zub::utf8_lossy;

// A file-system path (or one component) as UTF-8 text, invalid sequences replaced.
std::string path_text(const std::filesystem::path& p);

// One path component's name as the system stores it: its bytes on POSIX systems (not
// always UTF-8), UTF-8 on Windows. Joined with '/', such names read back through
// resolve_resource_path to the same file.
std::string path_name_bytes(const std::filesystem::path& p);

// Removes Unicode white space from both ends, then every leading '/'.
std::string_view trim_resource_path(std::string_view path);

inline std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zub::resource::detail
