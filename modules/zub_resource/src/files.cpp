#include "files.hpp"

#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::resource::detail {
namespace fs = std::filesystem;

Error system_error(const std::error_code& ec) { return Error(ec.message()); }

Error last_error(std::errc fallback) {
  int e = errno;
  return system_error(e ? std::error_code(e, std::generic_category()) : std::make_error_code(fallback));
}

Result<fs::path> project_file_of(const fs::path& path) {
  std::error_code ec;
  fs::path file = fs::is_directory(path, ec) ? path / "zub.project" : path;
  if (file.empty() || !file.has_relative_path()) return fail("project path has no folder");
  return file;
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  return read_regular_file(path, max_resource_file_bytes);
}

Result<std::optional<platform::FileStamp>> replace_file_in_pieces(
    const fs::path& path, const std::function<Result<void>(const platform::PutBytes&)>& fill) {
  // Renaming would replace a read-only file on some systems and fail on others; refuse it everywhere.
  std::error_code sec;
  auto old = fs::status(path, sec);
  if (!sec && fs::is_regular_file(old) && (old.permissions() & fs::perms::owner_write) == fs::perms::none)
    return std::unexpected(system_error(std::make_error_code(std::errc::permission_denied)));
  // A pipe or a device in the file's place is not ours to replace with a file.
  if (!sec && old.type() != fs::file_type::not_found && !fs::is_regular_file(old) && !fs::is_directory(old))
    return fail("not a regular file, so it is not replaced");
  // Keeps the permissions of the file being replaced.
  return platform::replace_file_in_pieces(path, fill);
}

Result<void> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  auto written = replace_file_in_pieces(path, [&](const platform::PutBytes& put) { return put(std::as_bytes(bytes)); });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace zub::resource::detail
