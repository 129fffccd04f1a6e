// Values by handle in pages: the table agrees with a map under making and removing,
// across pages that empty and come back.
#include "handle_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace zub::collider::engine {
namespace {

TEST(HandleTable, AgreesWithAMapOfHandles) {
  using Table = HandleTable<std::unique_ptr<int>>;
  Table table;
  std::map<std::uint32_t, int> want;
  std::uint32_t seed = 7, next_handle = 1;
  auto random = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  using Values = std::vector<std::pair<std::uint32_t, int>>;
  auto agree = [&] {
    ASSERT_EQ(table.size(), want.size());
    Values seen;
    table.for_each([&](std::uint32_t h, std::unique_ptr<int>& v) { seen.push_back({h, *v}); });
    EXPECT_EQ(seen, Values(want.begin(), want.end()));
    for (std::uint32_t h = 0; h < next_handle + Table::page_size; ++h) {
      auto it = want.find(h);
      const std::unique_ptr<int>* got = table.find(h);
      ASSERT_EQ(got != nullptr, it != want.end()) << "handle " << h;
      if (got) {
        EXPECT_EQ(**got, it->second) << "handle " << h;
      }
    }
  };
  // Rounds of making many and removing most, as worlds that start and end do: old
  // pages empty and go while a few values stay behind in them.
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 1500; ++i) {
      std::uint32_t h = next_handle++;
      table.insert(h, std::make_unique<int>(static_cast<int>(h) * 3));
      want[h] = static_cast<int>(h) * 3;
    }
    agree();
    for (auto it = want.begin(); it != want.end();) {
      if (random(10) == 0) {
        ++it;
        continue;
      }
      table.erase(it->first);
      it = want.erase(it);
    }
    table.erase(next_handle + 5);  // never made
    agree();
  }
  // A page that emptied takes values again.
  table.insert(3, std::make_unique<int>(9));
  want[3] = 9;
  agree();
}

}  // namespace
}  // namespace zub::collider::engine
