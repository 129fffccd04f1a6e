#pragma once
// Room made at once for the large arrays of a start (its pairs, looks and events).

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "split_runs.hpp"
#include "zub/platform/platform.hpp"

namespace zub::collider::engine {

// An allocator whose containers grow without writing the new elements (no value
// initialisation): for large arrays whose every element is written afterwards anyway.
template <class T>
struct Unwritten : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Unwritten<U>;
  };
  Unwritten() = default;
  template <class U>
  Unwritten(const Unwritten<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Unwritten that writes nothing even where the element's type has default member
// values, for aggregates of plain fields (whose objects begin with their storage): a
// start's many events are each written in their place on threads, so a serial pass
// writing the defaults first was wasted.
template <class T>
struct Unset : Unwritten<T> {
  static_assert(std::is_aggregate_v<T> && std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  template <class U>
  struct rebind {
    using other = Unset<U>;
  };
  Unset() = default;
  template <class U>
  Unset(const Unset<U>&) noexcept {}
  using Unwritten<T>::construct;
  template <class U>
  void construct(U*) noexcept {}
};

// Faults in `bytes` of fresh room at `data` on threads, in pieces of 256 KiB.
inline void fault_in_side_by_side(std::byte* data, std::size_t bytes) {
  constexpr std::size_t chunk = std::size_t{256} << 10;
  const std::size_t chunks = (bytes + chunk - 1) / chunk;
  split_runs(chunks, std::min(split_threads(), chunks / 4 + 1), [&](std::size_t, std::size_t from, std::size_t to) {
    platform::fault_in_pages(data + from * chunk, std::min(to * chunk, bytes) - from * chunk);
  });
}

// Room for `n` elements. A start writes tens of megabytes of fresh arrays, and the
// kernel zeroes each page at its first write, which for the one thread that fills the
// array (a resize, a run of push_backs) came to a serial pass of tens of milliseconds
// over a start's events. The pages for the `n` are faulted in on threads instead, as
// small pages: a huge page comes whole to the one thread that faults it first, and asked
// for here they made a start's fold and events slower (by half, against small pages
// faulted in side by side). Room made inside a run of a split batch is faulted by its
// own thread alone: that asks for huge pages, far fewer faults.
template <class Vector>
void reserve_room(Vector& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  constexpr std::size_t large = std::size_t{4} << 20;
  using T = typename Vector::value_type;
  const std::size_t bytes = v.capacity() * sizeof(T);
  if (bytes < large) return;
  if (within_split) {  // already one of several threads
    platform::advise_huge_pages(v.data(), bytes);
    return;
  }
  fault_in_side_by_side(reinterpret_cast<std::byte*>(std::to_address(v.data()) + v.size()), (n - v.size()) * sizeof(T));
}

}  // namespace zub::collider::engine
