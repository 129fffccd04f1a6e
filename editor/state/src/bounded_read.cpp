#include "zub/editor/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <fmt/format.h>

namespace zub::editor {

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
  auto refuse = [&](std::string_view why) { return fail("reading {}: {}", path.string(), why); };
  // Non-blocking, so opening a FIFO with no writer returns at once; the kind is then
  // checked on the open descriptor, which no rename can swap.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > limit)
    return refuse(fmt::format("larger than the limit of {} bytes", limit));
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory");
  }
  std::size_t have = 0;
  // One byte past the size found: a file that grew beyond the limit is refused too.
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) return refuse(fmt::format("larger than the limit of {} bytes", limit));
      try {
        bytes.resize(std::min(limit + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
      } catch (const std::bad_alloc&) {
        return refuse("not enough memory");
      }
    }
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::strerror(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > limit) return refuse(fmt::format("larger than the limit of {} bytes", limit));
  bytes.resize(have);
  return bytes;
}

}  // namespace zub::editor
