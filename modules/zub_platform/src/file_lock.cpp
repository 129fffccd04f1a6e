#include "zub/platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace zub::platform {
namespace fs = std::filesystem;

namespace {

// One lock of this process per file, by its absolute spelling; kept for the process's
// life, so a guard never outlives its mutex.
std::shared_timed_mutex& process_lock(const fs::path& file) {
  static std::mutex table_mutex;
  static auto* by_path = new std::map<std::string, std::unique_ptr<std::shared_timed_mutex>>;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (ec) key = file.lexically_normal();
  std::lock_guard table(table_mutex);
  auto& slot = (*by_path)[key.string()];
  if (!slot) slot = std::make_unique<std::shared_timed_mutex>();
  return *slot;
}

std::string errno_text(int err) { return std::system_category().message(err); }

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)), mode_(other.mode_), fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    mutex_ = std::exchange(other.mutex_, nullptr);
    mode_ = other.mode_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  fd_ = -1;
  if (!mutex_) return;
  if (mode_ == LockMode::shared) mutex_->unlock_shared();
  else mutex_->unlock();
  mutex_ = nullptr;
}

Result<FileLock> lock_file(const fs::path& file, LockMode mode, std::chrono::milliseconds wait,
                           std::string_view busy_text, bool create) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const auto busy = [&] { return fail("{} ({} is held); try again when it is done", busy_text, file.string()); };
  std::shared_timed_mutex& m = process_lock(file);
  const bool took = mode == LockMode::shared ? m.try_lock_shared_until(deadline) : m.try_lock_until(deadline);
  if (!took) return busy();
  FileLock lock;
  lock.mutex_ = &m;
  lock.mode_ = mode;

  // O_NONBLOCK: a FIFO put at the name must not stall the open. A reader needs no right
  // to write: a store it may only read is read under the lock all the same.
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  lock.fd_ = ::open(file.c_str(), flags | (mode == LockMode::shared ? O_RDONLY : O_RDWR));
  if (lock.fd_ < 0 && errno == ENOENT && create) lock.fd_ = ::open(file.c_str(), flags | O_RDWR | O_CREAT, 0666);
  if (lock.fd_ < 0) {
    if (errno == ENOENT && !create) return lock;
    // Where the file cannot be made, nothing else can change the store either.
    if ((errno == EACCES || errno == EROFS) && mode == LockMode::shared) return lock;
    if (errno == ELOOP) return fail("{} is a symbolic link", file.string());
    return fail("{}: {}", file.string(), errno_text(errno));
  }
  struct stat st {};
  if (::fstat(lock.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail("{} is not a regular file", file.string());
  const int how = mode == LockMode::shared ? LOCK_SH : LOCK_EX;
  while (::flock(lock.fd_, how | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return fail("{}: {}", file.string(), errno_text(errno));
    if (std::chrono::steady_clock::now() >= deadline) return busy();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lock;
}

}  // namespace zub::platform
