#include "files.hpp"

#include <algorithm>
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

namespace {

struct OpenFile {
  int fd = -1;
  std::uint64_t size = 0;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a regular file (links followed) and gives the size the system reports.
Result<void> open_regular(const fs::path& path, OpenFile& file) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer; the mode test then refuses it.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return std::unexpected(detail::last_error(std::errc::no_such_file_or_directory));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(detail::last_error(std::errc::io_error));
  if (S_ISDIR(st.st_mode)) return std::unexpected(detail::system_error(std::make_error_code(std::errc::is_a_directory)));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  file.size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

// Fills bytes[have, size) from the file; stops early at its end. The count read so far.
Result<std::size_t> read_into(int fd, std::vector<std::uint8_t>& bytes, std::size_t have) {
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(detail::last_error(std::errc::io_error));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return have;
}

// Resizes to `size` bytes; false when memory runs out.
bool sized(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
  if (size > std::numeric_limits<std::size_t>::max()) return false;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
  OpenFile file;
  if (auto opened = open_regular(path, file); !opened) return std::unexpected(std::move(opened.error()));
  const std::uint64_t size = file.size;
  if (size > max_bytes) return fail("the file is {} bytes, more than the limit of {} bytes", size, max_bytes);
  std::vector<std::uint8_t> bytes;
  if (!sized(bytes, size)) return fail("not enough memory for {} bytes", size);
  auto have = read_into(file.fd, bytes, 0);
  if (!have) return std::unexpected(std::move(have.error()));
  bytes.resize(*have);
  return bytes;
}

Result<FileStart> read_regular_file_start(const fs::path& path, std::uint64_t limit, FileReadStep* failed) {
  auto failing = [&](FileReadStep step, Error error) -> Result<FileStart> {
    if (failed) *failed = step;
    return std::unexpected(std::move(error));
  };
  OpenFile file;
  if (auto opened = open_regular(path, file); !opened) return failing(FileReadStep::open, std::move(opened.error()));
  // One byte past what is wanted tells a file that holds more, and the end of one
  // that holds exactly its size.
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t most = limit == top ? limit : limit + 1;
  std::uint64_t want = std::min(file.size == top ? file.size : file.size + 1, most);
  FileStart out;
  std::size_t have = 0;
  for (;;) {
    if (!sized(out.bytes, want))
      return failing(FileReadStep::memory, Error(fmt::format("not enough memory for {} bytes", want)));
    auto got = read_into(file.fd, out.bytes, have);
    if (!got) return failing(FileReadStep::read, std::move(got.error()));
    have = *got;
    // Its end, or all that is wanted.
    if (have < out.bytes.size() || want == most) break;
    // The file grew since it was measured: on in pieces as large as what is read.
    want = std::min<std::uint64_t>(most, want + std::max<std::uint64_t>(want, 64 * 1024));
  }
  out.longer = have > limit;
  out.bytes.resize(std::min<std::uint64_t>(have, limit));
  return out;
}

}  // namespace zub::resource
