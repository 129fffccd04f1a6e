/*
 * Reports changes in watched folders through one inotify descriptor that the object owns. open()
 * makes the descriptor, add() returns the number that later names its folder in each change, and
 * read() drains what has queued up without waiting. Outside Linux, open() and add() fail and
 * read() gives an empty result.
 */
#include "zub/platform/folder_watch.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace zub::platform {

namespace {
std::unexpected<Error> system_error(int code) { return fail(std::generic_category().message(code)); }
}  // namespace

FolderWatch::FolderWatch(FolderWatch&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this != &other) {
    // Takes the old descriptor, so that it is closed when this scope ends.
    FolderWatch gone(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

#ifdef __linux__

Result<FolderWatch> FolderWatch::open() {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return system_error(errno);
  return FolderWatch(fd);
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

Result<int> FolderWatch::add(const std::filesystem::path& folder) {
  // Writes to a file's contents are not asked for, only entries coming, going or changing
  // attributes, and the folder's own end or move.
  constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
  int wd = ::inotify_add_watch(fd_, folder.c_str(), mask);
  if (wd >= 0) return wd;
  // Running out of watches or memory is an error; any other refusal, such as a path that is
  // missing or no folder, gives -1.
  if (errno == ENOSPC || errno == ENOMEM) return system_error(errno);
  return -1;
}

void FolderWatch::remove(int folder) { ::inotify_rm_watch(fd_, folder); }

Result<FolderChanges> FolderWatch::read() {
  FolderChanges out;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The queue is empty: the normal way out, as the descriptor never blocks.
      if (errno == EAGAIN) break;
      return system_error(errno);
    }
    if (n == 0) break;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += ssize_t(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        out.overflowed = true;
        continue;
      }
      FolderChange change;
      change.folder = event.wd;
      // The length counts padding zeros: "a.txt" may come with 16, and five characters are kept.
      if (event.len > 0) change.name.assign(name, ::strnlen(name, event.len));
      // Events about the watched folder itself have no name, yet may carry IN_ISDIR.
      change.entry_is_folder = (event.mask & IN_ISDIR) != 0 && !change.name.empty();
      // IN_IGNORED also follows remove(), and comes after IN_DELETE_SELF, so one folder can be
      // reported gone twice.
      change.folder_gone = (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
      out.changes.push_back(std::move(change));
    }
  }
  return out;
}

#else

Result<FolderWatch> FolderWatch::open() { return fail("this system offers no folder watch"); }
FolderWatch::~FolderWatch() = default;
Result<int> FolderWatch::add(const std::filesystem::path&) { return fail("this system offers no folder watch"); }
void FolderWatch::remove(int) {}
Result<FolderChanges> FolderWatch::read() { return FolderChanges{}; }

#endif

}  // namespace zub::platform
