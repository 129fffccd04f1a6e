#pragma once
// IndexMarks: a set of entity indices, a bit each, with a second level of one bit per
// word that has any. Marking is a few stores with no search; the marks come back in
// index order without a sort, at a cost of the marks plus one look per 4,096 indices.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "zub/ecs/growable.hpp"

namespace zub::ecs::detail {

class IndexMarks {
 public:
  // Makes room for indices below `end`, so marking them allocates nothing.
  void reserve(std::size_t end) {
    const std::size_t want = (end + 63) / 64;
    if (want <= words_.size()) return;
    words_.resize(want > 2 * words_.size() ? want : 2 * words_.size(), 0);
    summary_.resize((words_.size() + 63) / 64, 0);
  }
  // May throw std::bad_alloc when the index is past the room.
  void mark(std::uint32_t index) {
    const std::size_t w = index / 64;
    if (w >= words_.size()) [[unlikely]]
      reserve(std::size_t(index) + 1);
    words_[w] |= std::uint64_t{1} << (index % 64);
    summary_[w / 64] |= std::uint64_t{1} << (w % 64);
  }
  // Calls f(index) for every mark in ascending order and clears them as it goes.
  template <class F>
  void take_in_order(F&& f) {
    for (std::size_t s = 0; s < summary_.size(); ++s) {
      for (std::uint64_t sb = summary_[s]; sb; sb &= sb - 1) {
        const std::size_t w = s * 64 + std::size_t(std::countr_zero(sb));
        const std::uint64_t bits = words_[w];
        words_[w] = 0;
        for (std::uint64_t b = bits; b; b &= b - 1) f(std::uint32_t(w * 64 + std::size_t(std::countr_zero(b))));
      }
      summary_[s] = 0;
    }
  }
  void clear() {
    take_in_order([](std::uint32_t) {});
  }

 private:
  Growable<std::uint64_t> words_;
  Growable<std::uint64_t> summary_;
};

}  // namespace zub::ecs::detail
