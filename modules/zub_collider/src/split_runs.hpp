#pragma once
// Work spread over threads in contiguous runs, for the engine's large batches.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zub::collider::engine {

// How many threads work spread over: as many as the machine has, up to 16. The large
// batches take their work in small parts as threads come free, so that threads held
// up by other programs do not hold up the batch.
inline std::size_t split_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16); }

// Whether this thread is working on a run of a split batch: what a run does then stays
// on its thread, rather than spreading over threads of its own as well.
inline thread_local bool within_split = false;

struct WithinSplit {
  bool was = within_split;
  WithinSplit() { within_split = true; }
  ~WithinSplit() { within_split = was; }
  WithinSplit(const WithinSplit&) = delete;
  WithinSplit& operator=(const WithinSplit&) = delete;
};

// Threads kept for the batches, one batch at a time: a start runs a dozen of them, and
// making a thread for every run of each cost more than the smaller batches' work.
class SplitPool {
 public:
  using Call = void (*)(void* job, std::size_t part);

  // Never taken down: a batch run while the program's other statics go (an engine held
  // by one) still finds its threads, which end with the program.
  static SplitPool& shared() {
    static SplitPool* pool = new SplitPool(split_threads() - 1);
    return *pool;
  }

  // Calls call(job, k) once for each part k of [0, parts), on this thread and the pool's;
  // returns when all are done, false (having called none) when the pool is taken by
  // another thread's batch or has no threads. `call` must not throw.
  bool run(std::size_t parts, void* job, Call call) {
    std::unique_lock use(use_, std::try_to_lock);
    if (!use.owns_lock() || threads_ == 0) return false;
    std::unique_lock lock(mutex_);
    job_ = job, call_ = call, parts_ = parts, next_ = 0, finished_ = 0;
    ++generation_;
    wake_.notify_all();
    work(lock);
    done_.wait(lock, [&] { return finished_ == parts_; });
    return true;
  }

 private:
  explicit SplitPool(std::size_t threads) {
    try {
      for (; threads_ < threads; ++threads_) std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {  // fewer threads, or none: batches run as they can
    }
  }
  // Takes parts of the batch until none is left; called with the lock held.
  void work(std::unique_lock<std::mutex>& lock) {
    while (next_ < parts_) {
      std::size_t k = next_++;
      Call call = call_;
      void* job = job_;
      lock.unlock();
      call(job, k);
      lock.lock();
      if (++finished_ == parts_) done_.notify_all();
    }
  }
  void serve() {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = 0;
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      work(lock);
    }
  }

  std::mutex use_;  // held by the thread whose batch runs
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  void* job_ = nullptr;
  Call call_ = nullptr;
  std::size_t parts_ = 0, next_ = 0, finished_ = 0;
  std::uint64_t generation_ = 0;
  std::size_t threads_ = 0;
};

// Calls run(t, from, to) for `parts` contiguous runs t of [0, n), on this thread and
// the pool's (or on threads of their own while the pool serves another batch; or all on
// this one inside a run of another batch). Returns when all are done; what a run throws
// (running out of memory) is thrown here then, instead of ending the program.
template <class Run>
void split_runs(std::size_t n, std::size_t parts, Run&& run) {
  std::size_t length = (n + parts - 1) / parts;
  std::vector<std::exception_ptr> failed(parts);
  auto guarded = [&](std::size_t t) {
    try {
      WithinSplit within;
      std::size_t from = std::min(n, t * length), to = std::min(n, from + length);
      run(t, from, to);
    } catch (...) {
      failed[t] = std::current_exception();
    }
  };
  using Guarded = decltype(guarded);
  if (within_split || parts == 1) {
    for (std::size_t t = 0; t < parts; ++t) guarded(t);
  } else if (!SplitPool::shared().run(parts, &guarded,
                                      [](void* job, std::size_t t) { (*static_cast<Guarded*>(job))(t); })) {
    std::vector<std::jthread> helpers;  // joined when they go, whatever happens here
    helpers.reserve(parts - 1);
    for (std::size_t t = 1; t < parts; ++t) {
      try {
        helpers.emplace_back(guarded, t);
      } catch (const std::system_error&) {
        guarded(t);
      }
    }
    guarded(0);
  }
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// Calls take(t, i) once for each i of [0, n), on up to `threads` threads t, each taking
// the next i whenever it is free: a thread held up by the machine's other work takes
// fewer, instead of holding up the rest. Where each i runs decides nothing but speed.
template <class Take>
void split_takes(std::size_t n, std::size_t threads, Take&& take) {
  std::atomic<std::size_t> next{0};
  auto taker = [&](std::size_t t, std::size_t, std::size_t) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) take(t, i);
  };
  threads = std::min(threads, n);
  if (threads > 1) split_runs(threads, threads, taker);
  else taker(0, 0, 0);
}

// Runs of a batch per thread, when the threads take them as they come free: enough to
// even out their loads.
inline constexpr std::size_t runs_per_thread = 8;

// Calls run(t, from, to) for contiguous runs that cover [0, n) once, several for each of
// up to `threads` threads, each run taken by whichever thread t is free.
template <class Run>
void split_chunks(std::size_t n, std::size_t threads, Run&& run) {
  if (n == 0) return;
  const std::size_t length = (n + threads * runs_per_thread - 1) / (threads * runs_per_thread);
  split_takes((n + length - 1) / length, threads, [&](std::size_t t, std::size_t c) {
    run(t, c * length, std::min(n, (c + 1) * length));
  });
}

}  // namespace zub::collider::engine
