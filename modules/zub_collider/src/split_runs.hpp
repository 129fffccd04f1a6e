#pragma once
// Work spread over threads in contiguous runs, for the engine's large batches.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <numeric>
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
// A batch is handed out and taken apart without a lock: waking the pool's threads on a
// condition variable and taking every part under one mutex cost a small batch a tenth
// of a millisecond, as the woken threads queued for the mutex one after another.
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
    job_ = job, call_ = call, parts_ = parts;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    // Open: the batch's fields above are published with the new state.
    const std::uint32_t open = (state_.load(std::memory_order_relaxed) | 1u) + 2u;
    state_.store(open, std::memory_order_seq_cst);
    state_.notify_all();  // no call into the system while every thread still looks
    work();
    Spin spin;
    for (std::uint32_t done; (done = finished_.load(std::memory_order_acquire)) != parts;)
      if (!spin.pause()) finished_.wait(done, std::memory_order_acquire);
    // Closed, and no thread left between joining and leaving it: the next batch may
    // write the fields then.
    state_.store(open + 1u, std::memory_order_seq_cst);
    for (Spin wait; inside_.load(std::memory_order_seq_cst) != 0;)
      if (!wait.pause()) std::this_thread::yield();
    return true;
  }

 private:
  explicit SplitPool(std::size_t threads) {
    try {
      for (; threads_ < threads; ++threads_) std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {  // fewer threads, or none: batches run as they can
    }
  }
  // Spins a while before a wait: a start's batches follow one another closely, and a
  // thread that looks again finds the next one without being woken (waking a sleeping
  // thread took tens of microseconds). False once the while is over.
  static constexpr std::chrono::microseconds spin_for{200};
  struct Spin {
    std::chrono::steady_clock::time_point until{};
    std::uint32_t spins = 0;
    bool pause() {
      if ((++spins & 31u) == 0) {
        auto now = std::chrono::steady_clock::now();
        if (until == std::chrono::steady_clock::time_point{}) until = now + spin_for;
        else if (now > until) return false;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      return true;
    }
  };
  // Takes parts of the open batch until none is left.
  void work() {
    for (std::size_t k; (k = next_.fetch_add(1, std::memory_order_relaxed)) < parts_;) {
      call_(job_, k);
      if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts_) finished_.notify_all();
    }
  }
  void serve() {
    std::uint32_t seen = state_.load(std::memory_order_acquire);
    for (;;) {
      std::uint32_t now;
      for (Spin spin; (now = state_.load(std::memory_order_acquire)) == seen || !(now & 1u);)
        if (!spin.pause()) state_.wait(now, std::memory_order_acquire);
      seen = now;
      // Joined only while it is still the open batch: one that closed in between may
      // already be making way for the next.
      inside_.fetch_add(1, std::memory_order_seq_cst);
      if (state_.load(std::memory_order_seq_cst) == now) work();
      inside_.fetch_sub(1, std::memory_order_seq_cst);
    }
  }

  std::mutex use_;  // held by the thread whose batch runs
  // Odd while a batch is open, even once closed; each batch moves it on.
  std::atomic<std::uint32_t> state_{0};
  std::atomic<std::uint32_t> inside_{0};  // threads between joining a batch and leaving it
  std::atomic<std::size_t> next_{0};
  std::atomic<std::uint32_t> finished_{0};  // a batch's parts are a few hundred at most
  void* job_ = nullptr;
  Call call_ = nullptr;
  std::size_t parts_ = 0;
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

// Calls run(from, to) for runs that cover [0, n) once: on threads for `minimum` or more
// (unless already within a split), else as one run here. For work on each of many
// things apart (writing each body's or entry's own fields), which gives the same
// whichever thread does it; `run` must not throw. Only the split's own room can fail,
// before any run: then they run here.
template <class Run>
void split_when_many(std::size_t n, std::size_t minimum, Run&& run) {
  const std::size_t threads = split_threads();
  if (n >= minimum && threads > 1 && !within_split) {
    try {
      split_chunks(n, threads, [&](std::size_t, std::size_t from, std::size_t to) { run(from, to); });
      return;
    } catch (...) {
    }
  }
  run(std::size_t{0}, n);
}

// The same, with the runs taken far apart from each other: for work on things laid out
// by place (a start's bodies, their pairs), whose runs beside each other write the same
// cache lines (a count per body, the lists of neighbouring bodies), which two threads
// working on neighbouring runs at once passed back and forth. The step from one run
// taken to the next is about 0.62 of them, prime to their count, so that each is taken
// once and those taken about the same time lie far apart.
template <class Run>
void split_chunks_apart(std::size_t n, std::size_t threads, Run&& run) {
  if (n == 0) return;
  const std::size_t length = (n + threads * runs_per_thread - 1) / (threads * runs_per_thread);
  const std::size_t chunks = (n + length - 1) / length;
  std::size_t stride = 1;
  if (chunks > 2) {
    stride = chunks * 618 / 1000;
    while (std::gcd(stride, chunks) != 1) ++stride;
  }
  split_takes(chunks, threads, [&](std::size_t t, std::size_t take) {
    const std::size_t c = take * stride % chunks;
    run(t, c * length, std::min(n, (c + 1) * length));
  });
}

}  // namespace zub::collider::engine
