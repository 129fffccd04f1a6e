#pragma once
// KeptAllocator<T>: room for the large arrays a query makes and makes again (the rows
// of World::query_rows). From kept_from bytes on, a block given back is kept, up to a
// bound, for the next one asked of about its size: rows made anew (the query of a
// world loaded again, or made after another world went) then fill pages that are
// already there instead of faulting in fresh ones, which costs more than the filling.
// The store's own arrays keep theirs apart (Growable), so building a world does not
// take this room away from its queries. Blocks come from operator new.
// Room a resize adds to plain data is left unwritten.
//
//   std::vector<Row, detail::KeptAllocator<Row>> rows;

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zub::ecs::detail {

inline constexpr std::size_t kept_from = std::size_t{256} << 10;

// At least `bytes` bytes, aligned as operator new aligns; throws std::bad_alloc.
void* take_room(std::size_t bytes);
// Back with the size it was asked with.
void give_room(void* block, std::size_t bytes) noexcept;
// What is kept now, in bytes.
std::size_t kept_room_bytes();

template <class T>
struct KeptAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  using value_type = T;
  KeptAllocator() = default;
  template <class U>
  KeptAllocator(const KeptAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(take_room(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { give_room(p, n * sizeof(T)); }
  // Room a resize adds to plain data is left unwritten: its owner writes each element
  // whole before reading it, and zeroing first would cost a pass of its own.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) > 0 || !std::is_trivially_copyable_v<U>)
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const KeptAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace zub::ecs::detail
