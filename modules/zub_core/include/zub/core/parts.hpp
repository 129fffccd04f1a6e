#pragma once
// A walk over a large storage split into fixed parts run side by side.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

#include "zub/core/thread.hpp"

namespace zub::core {

// From how many records a walk of a storage goes in parts side by side, and in how
// many parts at most. The parts do not depend on the machine's cores.
inline constexpr std::size_t walk_parts_minimum = 65536;
inline constexpr std::size_t walk_parts = 8;

// part(from, to) for consecutive pieces of [0, n), side by side when n is that large,
// and what each gave in the pieces' order (nothing for a part that gives nothing). A
// part reads only what nothing writes meanwhile; a part's failure is thrown here once
// every part has ended.
template <class F>
auto walk_in_parts(std::size_t n, F&& part) {
  using Result = decltype(part(std::size_t{}, std::size_t{}));
  constexpr bool gives = !std::is_void_v<Result>;
  using Results = std::vector<std::conditional_t<gives, Result, char>>;
  Results results;
  const std::size_t helpers =
      std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u) - 1, walk_parts - 1);
  auto run = [&](std::size_t p, std::size_t from, std::size_t to) {
    if constexpr (gives) results[p] = part(from, to);
    else part(from, to);
  };
  if (n < walk_parts_minimum || helpers == 0) {
    results.resize(1);
    run(0, 0, n);
  } else {
    const std::size_t length = (n + walk_parts - 1) / walk_parts;
    results.resize((n + length - 1) / length);
    std::vector<std::function<void()>> tasks;
    for (std::size_t p = 0; p < results.size(); ++p)
      tasks.push_back([&, p] { run(p, p * length, std::min(n, (p + 1) * length)); });
    run_side_by_side(tasks, helpers);
  }
  if constexpr (gives) return results;
}

}  // namespace zub::core
