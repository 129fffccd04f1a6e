#pragma once
// Objects of one type made in blocks and reused once freed. A start makes hundreds of
// thousands of bodies: one heap allocation each, with its first-touch faults scattered
// over the heap, was most of what making them cost. Blocks are kept until the pool goes.

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "zub/platform/platform.hpp"

namespace zub::collider::engine {

template <class T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  // Every object must have been freed.
  ~Pool() {
    for (Cell* block : blocks_) ::operator delete(block, std::align_val_t{alignof(Cell)});
  }

  template <class... Args>
  T* make(Args&&... args) {
    Cell* cell = take();
    try {
      return ::new (static_cast<void*>(cell->room)) T(std::forward<Args>(args)...);
    } catch (...) {
      give(cell);
      throw;
    }
  }

  // Room for one object, not yet made: made in place (on any thread) and then freed
  // with free, or given back unmade. Taking room is not thread-safe.
  void* take_room() { return take()->room; }
  void give_back(void* room) { give(reinterpret_cast<Cell*>(room)); }

  void free(T* object) {
    object->~T();
    give(reinterpret_cast<Cell*>(object));
  }

 private:
  union Cell {
    Cell* next;
    alignas(T) std::byte room[sizeof(T)];
  };
  static constexpr std::size_t first_block = 16;
  static constexpr std::size_t largest_block = std::max<std::size_t>(first_block, (std::size_t{8} << 20) / sizeof(Cell));

  Cell* take() {
    if (Cell* cell = free_) {
      free_ = cell->next;
      return cell;
    }
    if (used_ == size_) grow();
    return &block_[used_++];
  }
  void give(Cell* cell) {
    cell->next = free_;
    free_ = cell;
  }
  void grow() {
    std::size_t n = blocks_.empty() ? first_block : std::min(size_ * 2, largest_block);
    blocks_.reserve(blocks_.size() + 1);
    auto* block = static_cast<Cell*>(::operator new(n * sizeof(Cell), std::align_val_t{alignof(Cell)}));
    blocks_.push_back(block);
    // Backed by huge pages where there are any: fewer faults on the first writes.
    platform::advise_huge_pages(block, n * sizeof(Cell));
    block_ = block;
    size_ = n;
    used_ = 0;
  }

  std::vector<Cell*> blocks_;
  Cell* block_ = nullptr;  // the newest block, used up to used_
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  Cell* free_ = nullptr;
};

}  // namespace zub::collider::engine
