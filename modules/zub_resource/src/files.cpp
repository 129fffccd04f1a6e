#include "files.hpp"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace zub::resource::detail {
namespace fs = std::filesystem;

Error system_error(const std::error_code& ec) { return Error(ec.message()); }

namespace {

Error last_error(std::errc fallback) {
  int e = errno;
  return system_error(e ? std::error_code(e, std::generic_category()) : std::make_error_code(fallback));
}

// A name no other writer of this process or another one picks at the same time.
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

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::unexpected(system_error(std::make_error_code(std::errc::is_a_directory)));
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(last_error(std::errc::no_such_file_or_directory));
  std::vector<std::uint8_t> bytes;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  if (in.bad()) return std::unexpected(last_error(std::errc::io_error));
  return bytes;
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
