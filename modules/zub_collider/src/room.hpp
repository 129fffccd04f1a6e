#pragma once
// Room made at once for the large arrays of a start (its pairs, looks and events).

#include <cstddef>
#include <memory>

#include "split_runs.hpp"
#include "zub/platform/platform.hpp"

namespace zub::collider::engine {

// Room for `n` elements. A large new buffer is backed by huge pages before it is first
// written (asked for, unless the system gives them unasked): a start writes tens of
// megabytes of fresh arrays, and with small pages the faults of their first writes cost
// as much as the work that fills them. Its
// pages for the `n` are then faulted in on threads: the kernel zeroes each page at its
// first write, which for the one thread that fills the array (a resize, a run of
// push_backs) came to a serial pass of tens of milliseconds over a start's events.
template <class Vector>
void reserve_room(Vector& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  constexpr std::size_t large = std::size_t{4} << 20;
  using T = typename Vector::value_type;
  const std::size_t bytes = v.capacity() * sizeof(T);
  if (bytes < large) return;
  if (!platform::huge_pages_unasked()) platform::advise_huge_pages(v.data(), bytes);
  if (within_split) return;  // already one of several threads
  auto* unused = reinterpret_cast<unsigned char*>(std::to_address(v.data()) + v.size());
  const std::size_t bytes_unused = (n - v.size()) * sizeof(T);
  constexpr std::size_t chunk = std::size_t{256} << 10;
  const std::size_t chunks = (bytes_unused + chunk - 1) / chunk;
  split_runs(chunks, std::min(split_threads(), chunks / 4 + 1), [&](std::size_t, std::size_t from, std::size_t to) {
    platform::fault_in_pages(unused + from * chunk, std::min(to * chunk, bytes_unused) - from * chunk);
  });
}

}  // namespace zub::collider::engine
