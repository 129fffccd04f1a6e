#include "files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zub/resource/file_read.hpp"

namespace zub::resource::detail {
namespace fs = std::filesystem;

Error system_error(const std::error_code& ec) { return Error(ec.message()); }

Error last_error(std::errc fallback) {
  int e = errno;
  return system_error(e ? std::error_code(e, std::generic_category()) : std::make_error_code(fallback));
}

namespace {

// A name no other writer of this process or another one picks at the same time.
// is_temporary_sibling_name recognises it: the two change together.
fs::path temporary_sibling(const fs::path& path) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t salt = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  std::uint64_t n = counter.fetch_add(1);
  // The leading dot keeps a left-over file out of listings and game packs.
  auto name = fs::path(".").concat(path.filename().native());
  name.concat(fmt::format(".{:x}-{}.tmp", salt, n));
  return path.parent_path() / name;
}

}  // namespace

bool is_temporary_sibling_name(std::string_view name) {
  // "." + the file's name + "." + hexadecimal salt + "-" + decimal count + ".tmp"
  if (!name.starts_with('.') || !name.ends_with(".tmp")) return false;
  name.remove_prefix(1);
  name.remove_suffix(4);
  std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return false;
  std::string_view count = name.substr(dash + 1);
  std::size_t dot = name.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view salt = name.substr(dot + 1, dash - dot - 1);
  auto all = [](std::string_view t, auto&& ok) { return !t.empty() && std::all_of(t.begin(), t.end(), ok); };
  return all(count, [](char c) { return c >= '0' && c <= '9'; }) &&
         all(salt, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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

  fs::path tmp = temporary_sibling(path);
  {
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(last_error(std::errc::permission_denied));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      Error e = last_error(std::errc::io_error);
      std::error_code ignored;
      fs::remove(tmp, ignored);
      return std::unexpected(e);
    }
  }
  std::error_code ec;
  // Keep the permissions of the file being replaced.
  if (!sec && fs::is_regular_file(old)) fs::permissions(tmp, old.permissions(), ec);
  ec.clear();
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return std::unexpected(system_error(ec));
  }
  return {};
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
