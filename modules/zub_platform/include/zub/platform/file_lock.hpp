#pragma once
// An advisory lock held across every change of one store of Zub's (a project's Torvels,
// the per-user Hook store) and across every read that must see the store whole (an
// export copying a project): a lock of this process, so threads wait without polling,
// and a flock of a file in the store, so another Zub process waits too. Writers hold it
// alone; readers share it.
//
//   auto held = platform::lock_file(store / ".zub-lock", platform::LockMode::exclusive,
//                                   std::chrono::seconds(60), "another Zub is changing the Hook store");
//   if (!held) return std::unexpected(held.error());   // "… (<file> is held); try again when it is done"

#include <chrono>
#include <filesystem>
#include <shared_mutex>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::platform {

enum class LockMode : std::uint8_t { exclusive, shared };

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return mutex_ != nullptr; }
  void release();

 private:
  friend Result<FileLock> lock_file(const std::filesystem::path&, LockMode, std::chrono::milliseconds,
                                    std::string_view, bool);
  std::shared_timed_mutex* mutex_ = nullptr;
  LockMode mode_ = LockMode::exclusive;
  int fd_ = -1;
};

// Takes the lock of `file`, waiting at most `wait` for its holders, then fails with
// "{busy} ({file} is held); try again when it is done". The file is created when
// missing (its folder must exist) unless `create` is false: then a missing file is
// only this process's lock, as nothing of the store exists yet for another to change;
// a reader that may not make the file (a store it can only read) takes this process's
// lock only too. A link or anything but a regular file at the name is refused, never
// opened through.
Result<FileLock> lock_file(const std::filesystem::path& file, LockMode mode, std::chrono::milliseconds wait,
                           std::string_view busy, bool create = true);

}  // namespace zub::platform
