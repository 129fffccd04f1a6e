#pragma once
// Room for a list that a frame fills with one record per drawn thing: a large scene's
// lists run to tens of megabytes, and each is touched page by page as it fills.

#include <cstddef>
#include <vector>

#include "zub/core/parts.hpp"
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

using core::walk_in_parts;

}  // namespace zub::render
