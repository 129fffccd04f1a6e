#include "files.hpp"

#include <cerrno>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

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

Result<void> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Renaming would replace a read-only file on some systems and fail on others; refuse it everywhere.
  std::error_code sec;
  auto old = fs::status(path, sec);
  if (!sec && fs::is_regular_file(old) && (old.permissions() & fs::perms::owner_write) == fs::perms::none)
    return std::unexpected(system_error(std::make_error_code(std::errc::permission_denied)));
  // Keeps the permissions of the file being replaced.
  return platform::replace_file(path, std::as_bytes(bytes));
}

}  // namespace zub::resource::detail

namespace zub::resource {
namespace fs = std::filesystem;

Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer; the mode test then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(detail::last_error(std::errc::no_such_file_or_directory));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(detail::last_error(std::errc::io_error));
  if (S_ISDIR(st.st_mode)) return std::unexpected(detail::system_error(std::make_error_code(std::errc::is_a_directory)));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes) return fail("the file is {} bytes, more than the limit of {} bytes", size, max_bytes);
  if (size > std::numeric_limits<std::size_t>::max()) return fail("not enough memory for {} bytes", size);
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for {} bytes", size);
  } catch (const std::length_error&) {
    return fail("not enough memory for {} bytes", size);
  }
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(detail::last_error(std::errc::io_error));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace zub::resource
