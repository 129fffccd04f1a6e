/*
 * Both overloads end in the string_view one, which truncates the target, writes the bytes, closes
 * the stream and only then adjusts the mode. Nothing is undone on failure, so an error part way
 * can leave a shortened file behind.
 */
#pragma once
// Whole-file writes of the export writers: created or replaced, errors as the
// operating system words them.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>

#include "zub/core/error.hpp"
#include "zub/editor/error_context.hpp"

namespace zub::editor {

inline Result<void> write_bytes(const std::filesystem::path& path, std::string_view bytes, bool executable = false) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what the stream still buffers, so a write that fails only at that point is
  // caught by the check below.
  if (out) out.close();
  if (!out) return std::unexpected(io_error(std::error_code(errno ? errno : EIO, std::generic_category())));
  if (executable && ::chmod(path.c_str(), 0755) != 0)
    return std::unexpected(io_error(std::error_code(errno, std::generic_category())));
  return {};
}

inline Result<void> write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                bool executable = false) {
  return write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), executable);
}

}  // namespace zub::editor
