#pragma once
// Objects of one type made in blocks and reused once freed. A start makes hundreds of
// thousands of bodies: one heap allocation each, with its first-touch faults scattered
// over the heap, was most of what making them cost. Blocks are kept until the pool goes.

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "room.hpp"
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

  // Room for `n` more objects made at once. A start's hundreds of thousands, made one
  // after another on one thread, met every first-write fault of their blocks in turn
  // (tens of milliseconds of the kernel zeroing pages): the block for what the current
  // one lacks is made now and its pages faulted in on threads.
  void reserve(std::size_t n) {
    const std::size_t left = size_ - used_;
    if (n <= left || spare_) return;
    const std::size_t need = n - left;
    if (need * sizeof(Cell) < (std::size_t{4} << 20)) return;  // few faults: as they come
    spare_ = new_block(need);
    spare_size_ = need;
    fault_in_side_by_side(reinterpret_cast<std::byte*>(spare_), need * sizeof(Cell));
  }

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
    if (spare_) {
      block_ = std::exchange(spare_, nullptr);
      size_ = spare_size_;
      used_ = 0;
      return;
    }
    std::size_t n = blocks_.empty() ? first_block : std::min(size_ * 2, largest_block);
    // Small pages: a fresh huge page is zeroed whole by the thread that first writes
    // into it, and its cost varies many times over with the system's state (a start's
    // bodies took 14 to 45 ms to build on huge pages, 12 to 15 ms on small ones).
    Cell* block = new_block(n);
    block_ = block;
    size_ = n;
    used_ = 0;
  }
  Cell* new_block(std::size_t n) {
    blocks_.reserve(blocks_.size() + 1);
    auto* block = static_cast<Cell*>(::operator new(n * sizeof(Cell), std::align_val_t{alignof(Cell)}));
    blocks_.push_back(block);
    return block;
  }

  std::vector<Cell*> blocks_;
  Cell* block_ = nullptr;  // the newest block, used up to used_
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  Cell* free_ = nullptr;
  Cell* spare_ = nullptr;  // made by reserve, taken by the next growth
  std::size_t spare_size_ = 0;
};

}  // namespace zub::collider::engine
