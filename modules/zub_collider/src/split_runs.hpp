#pragma once
// Work spread over a few threads in contiguous runs, for the engine's large batches.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zub::collider::engine {

// How many threads work spread over: a few, as the machine has them.
inline std::size_t split_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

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
    run(std::size_t{0}, std::size_t{0}, std::min(n, length));
  }
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace zub::collider::engine
