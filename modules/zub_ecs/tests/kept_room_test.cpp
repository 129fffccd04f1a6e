// The room query rows are made in: large blocks given back are kept, up to a bound,
// for the next one of about their size; small ones go straight back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zub/ecs/kept_room.hpp"

namespace zub::ecs::detail {
namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

TEST(KeptRoom, ALargeBlockServesTheNextOfAboutItsSize) {
  struct Case {
    const char* what;
    std::size_t first, next;
    bool reused;
  };
  const Case cases[] = {
      {"the same size", 2 * mib, 2 * mib, true},
      {"a little less", 2 * mib, 2 * mib - 4096, true},
      {"half or less: a block of its own", 2 * mib, mib - 64, false},
      {"more than the block holds", 2 * mib, 2 * mib + 1, false},
      {"below the kept size: never kept", kept_from / 2, kept_from / 2, false},
  };
  for (const Case& c : cases) {
    void* a = take_room(c.first);
    std::memset(a, 1, c.first);
    const std::size_t before = kept_room_bytes();
    give_room(a, c.first);
    EXPECT_EQ(kept_room_bytes() > before, c.first >= kept_from) << c.what;
    void* b = take_room(c.next);
    std::memset(b, 2, c.next);  // all of it is the caller's
    EXPECT_EQ(a == b, c.reused) << c.what;
    give_room(b, c.next);
    if (!c.reused && c.first >= kept_from) give_room(take_room(c.first), c.first);  // the first one, taken back
  }
}

TEST(KeptRoom, WhatIsKeptIsBounded) {
  std::vector<void*> blocks;
  for (int i = 0; i < 80; ++i) blocks.push_back(take_room(mib));
  for (void* b : blocks) give_room(b, mib);
  EXPECT_LE(kept_room_bytes(), std::size_t{64} * mib);
  EXPECT_GE(kept_room_bytes(), std::size_t{60} * mib);
}

// Rows sized up front are left unwritten; a value given is written.
TEST(KeptRoom, ResizeWritesOnlyWhatItIsGiven) {
  std::vector<std::uint32_t, KeptAllocator<std::uint32_t>> v;
  v.resize(5, 7u);
  EXPECT_EQ(v, (std::vector<std::uint32_t, KeptAllocator<std::uint32_t>>{7, 7, 7, 7, 7}));
  std::vector<std::vector<int>, KeptAllocator<std::vector<int>>> nested(3);  // not plain: made
  for (const auto& e : nested) EXPECT_TRUE(e.empty());
}

}  // namespace
}  // namespace zub::ecs::detail
