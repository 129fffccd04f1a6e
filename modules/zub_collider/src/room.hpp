#pragma once
// Room made at once for the large arrays of a start (its pairs, looks and events).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "split_runs.hpp"
#include "zub/platform/platform.hpp"

namespace zub::collider::engine {

// Large blocks kept once given back, for the whole program: a start's arrays (its pairs,
// their logs, its events) come to tens of megabytes, and every fresh page costs a fault
// and the kernel's zeroing of it (about a microsecond a page here, and the faults of one
// program barely overlap on threads), more than the writes into it. A block kept keeps
// its pages, so the arrays of a later phase of the same start, of the next step or of the
// next world's start (an editor's play, a level loaded again) are written without faults.
class KeptRoom {
 public:
  static constexpr std::size_t smallest = std::size_t{256} << 10;  // smaller blocks come from the heap as usual
  static constexpr std::size_t most = std::size_t{128} << 20;    // kept at most; beyond it blocks are freed
  static constexpr std::size_t head = 64;                        // before each block: its size

  // A block of at least `bytes`: the smallest kept one that fits (and is not far larger),
  // else a new one.
  static void* take(std::size_t bytes) {
    {
      std::lock_guard lock(shared().mutex);
      std::vector<Head*>& kept = shared().kept;
      auto best = kept.end();
      for (auto it = kept.begin(); it != kept.end(); ++it)
        if ((*it)->size >= bytes && (*it)->size <= 4 * bytes && (best == kept.end() || (*it)->size < (*best)->size))
          best = it;
      if (best != kept.end()) {
        Head* h = *best;
        *best = kept.back();
        kept.pop_back();
        shared().bytes -= h->size;
        return reinterpret_cast<std::byte*>(h) + head;
      }
    }
    auto* h = ::new (::operator new(head + bytes, std::align_val_t{head})) Head{bytes};
    return reinterpret_cast<std::byte*>(h) + head;
  }
  static void give(void* block) noexcept {
    Head* h = head_of(block);
    {
      std::lock_guard lock(shared().mutex);
      if (shared().bytes + h->size <= most) {
        try {
          shared().kept.push_back(h);
          shared().bytes += h->size;
          return;
        } catch (...) {  // no room to keep it: freed
        }
      }
    }
    ::operator delete(h, std::align_val_t{head});
  }
  // Frees every block kept (memory handed back to the system, or a test's fresh start).
  static void clear() noexcept {
    std::vector<Head*> kept;
    {
      std::lock_guard lock(shared().mutex);
      kept.swap(shared().kept);
      shared().bytes = 0;
    }
    for (Head* h : kept) ::operator delete(h, std::align_val_t{head});
  }

 private:
  struct Head {
    std::size_t size;
  };
  struct Shared {
    std::mutex mutex;
    std::vector<Head*> kept;
    std::size_t bytes = 0;
  };
  // Never taken down: blocks may be given back while the program's statics go.
  static Shared& shared() {
    static Shared* s = new Shared;
    return *s;
  }
  static Head* head_of(void* block) { return reinterpret_cast<Head*>(static_cast<std::byte*>(block) - head); }
};

// An allocator whose containers grow without writing the new elements (no value
// initialisation): for large arrays whose every element is written afterwards anyway.
// Their large blocks are KeptRoom's.
template <class T>
struct Unwritten : std::allocator<T> {
  static_assert(alignof(T) <= KeptRoom::head);
  template <class U>
  struct rebind {
    using other = Unwritten<U>;
  };
  Unwritten() = default;
  template <class U>
  Unwritten(const Unwritten<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < KeptRoom::smallest) return std::allocator<T>::allocate(n);
    return static_cast<T*>(KeptRoom::take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < KeptRoom::smallest) std::allocator<T>::deallocate(p, n);
    else KeptRoom::give(p);
  }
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
