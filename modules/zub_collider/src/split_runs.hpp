#pragma once
// Work spread over a few threads in contiguous runs, for the engine's large batches.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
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

// Calls run(t, from, to) for `parts` contiguous runs t of [0, n): run 0 on this thread,
// the others on threads of their own (or on this one where no thread can be had).
// Returns when all are done; what a run on another thread throws (running out of
// memory) is thrown here then, instead of ending the program.
template <class Run>
void split_runs(std::size_t n, std::size_t parts, Run&& run) {
  std::size_t length = (n + parts - 1) / parts;
  std::vector<std::exception_ptr> failed(parts);
  {
    std::vector<std::jthread> helpers;  // joined when they go, whatever happens here
    helpers.reserve(parts - 1);
    for (std::size_t t = 1; t < parts; ++t) {
      std::size_t from = std::min(n, t * length), to = std::min(n, from + length);
      auto guarded = [&run, &failed, t, from, to] {
        try {
          WithinSplit within;
          run(t, from, to);
        } catch (...) {
          failed[t] = std::current_exception();
        }
      };
      try {
        helpers.emplace_back(guarded);
      } catch (const std::system_error&) {
        guarded();
      }
    }
    WithinSplit within;
    run(std::size_t{0}, std::size_t{0}, std::min(n, length));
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
