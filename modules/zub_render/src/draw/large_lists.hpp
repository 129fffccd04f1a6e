#pragma once
// Room for a list that a frame fills with one record per drawn thing: a large scene's
// lists run to tens of megabytes, and each is touched page by page as it fills.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "zub/core/thread.hpp"
#include "zub/platform/platform.hpp"

namespace zub::render {

inline constexpr std::size_t large_list_bytes = std::size_t(8) << 20;

// Reserves room for `n` records; a large list asks for huge pages, so filling it
// faults in a few of those rather than thousands of small ones.
template <class T>
void reserve_list(std::vector<T>& list, std::size_t n) {
  list.reserve(n);
  if (list.capacity() * sizeof(T) >= large_list_bytes)
    platform::advise_huge_pages(list.data(), list.capacity() * sizeof(T));
}

// From how many records a walk of a storage goes in parts side by side, and in how
// many parts at most. The parts do not depend on the machine's cores.
inline constexpr std::size_t walk_parts_minimum = 65536;
inline constexpr std::size_t walk_parts = 8;

// part(from, to) for consecutive pieces of [0, n), side by side when n is that large,
// and what each gave in the pieces' order. A part reads only what nothing writes
// meanwhile; a part's failure is thrown here once every part has ended.
template <class F>
auto walk_in_parts(std::size_t n, F&& part) {
  using Result = decltype(part(std::size_t{}, std::size_t{}));
  std::vector<Result> results;
  const std::size_t helpers =
      std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u) - 1, walk_parts - 1);
  if (n < walk_parts_minimum || helpers == 0) {
    results.push_back(part(std::size_t{0}, n));
    return results;
  }
  const std::size_t length = (n + walk_parts - 1) / walk_parts;
  results.resize((n + length - 1) / length);
  std::vector<std::function<void()>> tasks;
  for (std::size_t p = 0; p < results.size(); ++p)
    tasks.push_back([&, p] { results[p] = part(p * length, std::min(n, (p + 1) * length)); });
  core::run_side_by_side(tasks, helpers);
  return results;
}

}  // namespace zub::render
