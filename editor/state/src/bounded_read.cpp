/*
 * Reads a file into a string, leaving the size limit to the resource reader and adding the path to
 * any error it returns.
 */
#include "zub/editor/bounded_read.hpp"

#include <fmt/format.h>

#include "zub/resource/file_read.hpp"

namespace zub::editor {

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
  auto bytes = resource::read_regular_file(path, limit);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(fmt::format("reading {}", path.string())));
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace zub::editor
