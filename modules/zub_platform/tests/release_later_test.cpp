// Freeing on the release worker: where a thing is freed, within and past the bound,
// and in a child forked while the worker runs.

#include "zub/platform/release_later.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace zub;

namespace {

// Records which thread destroyed it.
struct Watched {
  std::shared_ptr<std::atomic<std::thread::id>> freed_by = std::make_shared<std::atomic<std::thread::id>>();
  Watched() = default;
  Watched(Watched&& other) noexcept : freed_by(std::move(other.freed_by)) {}
  ~Watched() {
    if (freed_by) freed_by->store(std::this_thread::get_id());
  }
};

std::thread::id released(std::size_t bytes) {
  Watched w;
  auto freed_by = w.freed_by;
  platform::release_later(std::move(w), bytes);
  platform::wait_released();
  return freed_by->load();
}

}  // namespace

TEST(ReleaseLater, WithinTheBoundItIsFreedOnTheWorkerAndPastItHere) {
  struct Case {
    std::size_t bytes;
    bool here;
  };
  for (const Case c : {Case{1, false}, Case{platform::max_release_pending_bytes, false},
                       Case{platform::max_release_pending_bytes + 1, true}}) {
    const std::thread::id by = released(c.bytes);
    EXPECT_NE(by, std::thread::id()) << c.bytes;
    EXPECT_EQ(by == std::this_thread::get_id(), c.here) << c.bytes;
  }
}

TEST(ReleaseLater, AForkedChildReleasesWithAWorkerOfItsOwn) {
  (void)released(1);  // the parent's worker is running
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = released(1) != std::this_thread::get_id() && released(1) != std::thread::id();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
