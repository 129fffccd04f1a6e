#pragma once
// A disk that runs full, for tests: while the guard lives, a write that would make a
// file longer than the limit fails with EFBIG (SIGXFSZ is ignored meanwhile). Unlike
// a read-only folder, this holds for root too. And a crash in the middle of a write:
// a child process that the system ends (SIGXFSZ) at the first write past the limit.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace zub::test_support {

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// Runs `work` in a child process whose first write past `bytes` kills it; the child's
// wait status (WIFSIGNALED with SIGXFSZ when it got that far).
inline int run_killed_at_file_size(rlim_t bytes, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit small{bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &small);
    work();
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

}  // namespace zub::test_support
