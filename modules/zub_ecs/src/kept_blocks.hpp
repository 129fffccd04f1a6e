#pragma once
// Blocks given back, kept up to a bound for the next ones asked, as malloc keeps its
// heap: what is made again (a world loaded again, the rows of a query remade) then
// fills pages that are already there instead of faulting in fresh ones.

#include <cstddef>
#include <mutex>
#include <vector>

namespace zub::ecs::detail {

class KeptBlocks {
 public:
  explicit KeptBlocks(std::size_t limit) : limit_(limit) {}
  // The smallest kept block of `least` to `most` bytes, its length in `length`; null
  // when none is.
  void* take(std::size_t least, std::size_t most, std::size_t& length) {
    std::lock_guard lock(mutex_);
    std::size_t best = blocks_.size();
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const std::size_t l = blocks_[i].length;
      if (l >= least && l <= most && (best == blocks_.size() || l < blocks_[best].length)) best = i;
    }
    if (best == blocks_.size()) return nullptr;
    const Block b = blocks_[best];
    blocks_[best] = blocks_.back();
    blocks_.pop_back();
    bytes_ -= b.length;
    length = b.length;
    return b.block;
  }
  // False when keeping it would pass the bound: the caller frees it.
  bool give(void* block, std::size_t length) noexcept {
    std::lock_guard lock(mutex_);
    if (bytes_ + length > limit_) return false;
    try {
      blocks_.push_back({block, length});
    } catch (...) {
      return false;
    }
    bytes_ += length;
    return true;
  }
  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  struct Block {
    void* block;
    std::size_t length;
  };
  const std::size_t limit_;
  std::mutex mutex_;
  std::vector<Block> blocks_;
  std::size_t bytes_ = 0;
};

}  // namespace zub::ecs::detail
