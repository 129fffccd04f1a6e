#include "mcp/file_replace.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zub::editor::mcp {

namespace {
std::string errno_text(int err) { return std::system_category().message(err); }
}  // namespace

Result<void> replace_through(const std::filesystem::path& temp, const std::filesystem::path& target,
                             std::string_view bytes, mode_t mode) {
  // O_NOFOLLOW: a link planted at the temporary name is not written through.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return fail("creating {}: {}", temp.string(), errno_text(errno));
  // The umask may have narrowed the bits; a file that held secrets stays private either way.
  ::fchmod(fd, mode);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("writing {}: {}", temp.string(), errno_text(err));
    }
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail("writing {}: {}", temp.string(), errno_text(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail("renaming {} to {}: {}", temp.string(), target.string(), errno_text(err));
  }
  return {};
}

}  // namespace zub::editor::mcp
