#include "zub/platform/release_later.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace zub::platform {
namespace {

struct Pending {
  std::move_only_function<void()> owner;
  std::size_t bytes;
};

struct Releaser {
  std::mutex mutex;
  std::condition_variable more, done;
  std::deque<Pending> queue;
  std::size_t pending_bytes = 0;
  bool freeing = false;
  bool started = false;
  bool cannot_start = false;
};

// Never destroyed: the worker is detached and may still be freeing while the program ends.
Releaser* releaser = new Releaser;

void work(Releaser* r) {
  std::unique_lock lock(r->mutex);
  for (;;) {
    r->more.wait(lock, [&] { return !r->queue.empty(); });
    Pending next = std::move(r->queue.front());
    r->queue.pop_front();
    r->freeing = true;
    lock.unlock();
    next.owner = nullptr;
    lock.lock();
    r->freeing = false;
    r->pending_bytes -= next.bytes;
    if (r->queue.empty()) r->done.notify_all();
  }
}

// A forked child has no worker and may have inherited a held lock: it starts afresh.
void after_fork_in_child() { releaser = new Releaser; }

bool start(Releaser* r) {
  if (r->started) return true;
  if (r->cannot_start) return false;
  try {
    std::thread worker(work, r);
    ::pthread_setname_np(worker.native_handle(), "zub-release");
    worker.detach();
  } catch (const std::system_error&) {
    r->cannot_start = true;
    return false;
  }
  static const bool registered = (::pthread_atfork(nullptr, nullptr, after_fork_in_child), true);
  (void)registered;
  r->started = true;
  return true;
}

}  // namespace

void release_owner_later(std::move_only_function<void()> owner, std::size_t bytes) {
  {
    Releaser* r = releaser;
    std::lock_guard lock(r->mutex);
    if (r->pending_bytes + bytes <= max_release_pending_bytes && start(r)) {
      r->pending_bytes += bytes;
      r->queue.push_back({std::move(owner), bytes});
      r->more.notify_one();
      return;
    }
  }
  owner = nullptr;  // over the bound: freed here, outside the lock
}

void wait_released() {
  Releaser* r = releaser;
  std::unique_lock lock(r->mutex);
  r->done.wait(lock, [&] { return r->queue.empty() && !r->freeing; });
}

}  // namespace zub::platform
