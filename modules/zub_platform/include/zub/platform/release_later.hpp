#pragma once
// Large structures a caller is done with, taken apart on a worker thread instead of in
// the caller's time: a parsed document of millions of small blocks costs as much to
// free as to build. What waits is bounded by bytes; past the bound, or when the worker
// cannot start, the caller frees it itself.
//
//   platform::release_later(std::move(tree), text.size() * 10);

#include <cstddef>
#include <functional>
#include <utility>

namespace zub::platform {

// What may wait for the worker at once, in the callers' estimate of bytes.
inline constexpr std::size_t max_release_pending_bytes = std::size_t{512} << 20;

// Destroys `owner` (and what it holds) on the release worker. `bytes` is the caller's
// estimate of what it holds.
void release_owner_later(std::move_only_function<void()> owner, std::size_t bytes);

// Takes `thing` and frees it on the release worker.
template <class T>
void release_later(T&& thing, std::size_t bytes) {
  release_owner_later([held = std::forward<T>(thing)] {}, bytes);
}

// Waits until everything handed over so far is freed (for tests and measurements).
void wait_released();

}  // namespace zub::platform
