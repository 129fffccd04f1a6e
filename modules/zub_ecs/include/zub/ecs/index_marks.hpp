#pragma once
// IndexMarks<N>: N sets of entity indices, a bit each, the N words of 64 indices side
// by side, and a second level of one bit per 64 indices that any set has. Marking is
// a few stores with no search; the marks of all sets come back together in index
// order without a sort, at a cost of the marks plus one look per 4,096 indices.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "zub/ecs/growable.hpp"

namespace zub::ecs::detail {

template <std::size_t N>
class IndexMarks {
  static_assert(N >= 1 && N <= 32);

 public:
  // Marks `index` in set k; may throw std::bad_alloc when the index is past the room.
  void mark(std::size_t k, std::uint32_t index) {
    const std::size_t w = index / 64;
    if (w * N >= words_.size()) [[unlikely]]
      grow(w + 1);
    words_[w * N + k] |= std::uint64_t{1} << (index % 64);
    summary_[w / 64] |= std::uint64_t{1} << (w % 64);
  }
  // Calls f(index, sets) for every index some set has, in ascending order, where bit
  // k of `sets` says set k has it, and clears the marks as it goes.
  template <class F>
  void take_in_order(F&& f) {
    for (std::size_t s = 0; s < summary_.size(); ++s) {
      for (std::uint64_t sb = summary_[s]; sb; sb &= sb - 1) {
        const std::size_t w = s * 64 + std::size_t(std::countr_zero(sb));
        std::uint64_t word[N], bits = 0;
        for (std::size_t k = 0; k < N; ++k) {
          word[k] = words_[w * N + k];
          words_[w * N + k] = 0;
          bits |= word[k];
        }
        for (; bits; bits &= bits - 1) {
          const unsigned bit = unsigned(std::countr_zero(bits));
          std::uint32_t sets = 0;
          for (std::size_t k = 0; k < N; ++k) sets |= std::uint32_t(word[k] >> bit & 1) << k;
          f(std::uint32_t(w * 64 + bit), sets);
        }
      }
      summary_[s] = 0;
    }
  }
  void clear() {
    take_in_order([](std::uint32_t, std::uint32_t) {});
  }

 private:
  [[gnu::noinline]] void grow(std::size_t words) {
    const std::size_t had = words_.size() / N;
    const std::size_t want = words > 2 * had ? words : 2 * had;
    words_.resize(want * N, 0);
    summary_.resize((want + 63) / 64, 0);
  }

  Growable<std::uint64_t> words_;    // word w of set k at w * N + k
  Growable<std::uint64_t> summary_;  // bit w: word w of some set has a mark
};

}  // namespace zub::ecs::detail
