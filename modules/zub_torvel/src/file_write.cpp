/*
 * Creates, checks and removes files and folders, handing system failures back as Result errors
 * with the system's message. The link checks look at the path itself, not at where it leads.
 * Folder creation runs them before and after, while real_path_in leaves resolving to the platform
 * helper and adds context to its error.
 */
#include "file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "zub/platform/real_path.hpp"

namespace zub::torvel {
namespace fs = std::filesystem;

namespace {

std::unexpected<Error> errno_error() { return fail(std::strerror(errno)); }

Result<void> write_all(int fd, const std::byte* data, std::size_t size) {
  // write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the other 6.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // A signal came before anything was written, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return errno_error();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<fs::path> real_path_in(const fs::path& path, const fs::path& root, std::string_view doing) {
  auto real = platform::real_path_inside(path, root);
  if (!real) return std::unexpected(std::move(real.error()).context(fmt::format("{} {}", doing, path.string())));
  return real;
}

Result<void> write_new_file(const fs::path& path, std::span<const std::byte> bytes) {
  // O_EXCL makes the existence check and the creation one step.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno_error();
  Result<void> ok = write_all(fd, bytes.data(), bytes.size());
  if (ok && ::fsync(fd) != 0) ok = errno_error();
  // The descriptor is closed even after a failed write, and the first error is the one reported.
  if (::close(fd) != 0 && ok) ok = errno_error();
  return ok;
}

Result<void> refuse_linked_folder(const fs::path& folder) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(folder, ec);
  // Tested before the error code, which a missing path may set as well.
  if (st.type() == fs::file_type::not_found) return {};
  if (ec) return fail(ec.message());
  if (st.type() == fs::file_type::symlink) return fail("{} is a symbolic link", folder.string());
  if (st.type() != fs::file_type::directory) return fail("{} is not a folder", folder.string());
  return {};
}

Result<void> create_real_folder(const fs::path& folder) {
  if (auto ok = refuse_linked_folder(folder); !ok) return ok;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  // Checked again: a link put there between the two looks is refused all the same.
  return refuse_linked_folder(folder);
}

bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

Result<void> remove_everything(const fs::path& path) {
  std::error_code ec;
  // Links are not followed: the link goes, its destination stays.
  fs::remove_all(path, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace zub::torvel
