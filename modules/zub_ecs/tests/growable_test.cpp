// The store's growable array: plain data grows by realloc and, past 1 MiB, by
// remapping its own pages; the elements must survive every kind of growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "zub/ecs/growable.hpp"

namespace zub::ecs {
namespace {

static_assert(std::is_same_v<Growable<std::uint32_t>, detail::PlainArray<std::uint32_t>>);
static_assert(std::is_same_v<Growable<std::string>, std::vector<std::string>>);

bool holds_counting(const Growable<std::uint32_t>& a, std::size_t n) {
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != std::uint32_t(i)) return false;
  return true;
}

// From a few elements in the heap, across the switch to mapped pages, to several
// remaps; a reserve and a resize in between.
TEST(Growable, ElementsSurviveGrowthAcrossTheMappedSize) {
  Growable<std::uint32_t> a;
  const std::size_t n = 3'000'000;  // 12 MB
  for (std::size_t i = 0; i < n / 2; ++i) a.push_back(std::uint32_t(i));
  a.reserve(n / 2 + 10);
  for (std::size_t i = n / 2; i < n; ++i) a.push_back(std::uint32_t(i));
  EXPECT_TRUE(holds_counting(a, n));
  EXPECT_GE(a.capacity(), n);

  a.resize(n + 5, 7u);
  EXPECT_EQ(a[n], 7u);
  EXPECT_EQ(a[n + 4], 7u);
  a.resize(n, 0u);
  EXPECT_TRUE(holds_counting(a, n));
}

TEST(Growable, CopiesAndMovesKeepTheirOwnElements) {
  for (std::size_t n : {std::size_t{10}, std::size_t{1'000'000}}) {
    Growable<std::uint32_t> a;
    for (std::size_t i = 0; i < n; ++i) a.push_back(std::uint32_t(i));
    Growable<std::uint32_t> copy(a);
    a[0] = 99;
    EXPECT_TRUE(holds_counting(copy, n)) << n;
    Growable<std::uint32_t> moved(std::move(copy));
    EXPECT_TRUE(holds_counting(moved, n)) << n;
    EXPECT_TRUE(copy.empty());
    Growable<std::uint32_t> small;
    small.push_back(1);
    small = moved;
    EXPECT_TRUE(holds_counting(small, n)) << n;
    moved = std::move(a);
    EXPECT_EQ(moved[0], 99u);
    EXPECT_EQ(moved.size(), n);
  }
}

// Large blocks given back are kept and handed out again with their old bytes: a new
// array in such a block must hold only what it was given.
TEST(Growable, AKeptBlockHandedOutAgainHoldsOnlyTheNewElements) {
  {
    Growable<std::uint32_t> old;
    old.resize(2'000'000, 0xdeadbeefu);
  }
  Growable<std::uint32_t> fresh;
  fresh.resize(300'000, 5u);  // the first mapped block: possibly the kept one
  EXPECT_GE(fresh.capacity(), 300'000u);
  for (std::uint32_t i = 0; i < 300'000; i += 1000) ASSERT_EQ(fresh[i], 5u) << i;
  for (std::size_t i = 0; i < 1'000'000; ++i) fresh.push_back(std::uint32_t(i));
  EXPECT_EQ(fresh.size(), 1'300'000u);
  EXPECT_EQ(fresh[299'999], 5u);
  EXPECT_EQ(fresh[300'000], 0u);
  EXPECT_EQ(fresh.back(), 999'999u);
}

}  // namespace
}  // namespace zub::ecs
