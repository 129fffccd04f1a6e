// The pair index against a plain set of pairs under long runs of random inserts, erases
// and node drops: every node's partners, and the pairs there are, always agree.
#include "zub/collider/pair_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace zub::collider {
namespace {

using Index = PairIndex<std::uint32_t, std::hash<std::uint32_t>, std::less<std::uint32_t>>;

void expect_agrees(const Index& index, const std::set<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                   std::uint32_t nodes, int step) {
  ASSERT_EQ(index.size(), pairs.size()) << step;
  std::vector<std::vector<std::uint32_t>> want(nodes);
  for (auto [a, b] : pairs) {
    want[a].push_back(b);
    want[b].push_back(a);
  }
  for (std::uint32_t n = 0; n < nodes; ++n) {
    std::vector<std::uint32_t> got(index.partners(n).begin(), index.partners(n).end());
    std::sort(got.begin(), got.end());
    std::sort(want[n].begin(), want[n].end());
    ASSERT_EQ(got, want[n]) << "node " << n << " at step " << step;
  }
}

TEST(PairIndex, AgreesWithASetOfPairs) {
  // Few nodes: crowded partner lists. Many nodes: a sparse map that grows and shrinks.
  for (std::uint32_t nodes : {6u, 40u, 3000u}) {
    SCOPED_TRACE(nodes);
    Index index;
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t below) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % below;
    };
    for (int step = 0; step < 20000; ++step) {
      std::uint32_t a = next(nodes), b = next(nodes);
      if (a == b) continue;
      auto key = std::minmax(a, b);
      std::uint32_t op = next(10);
      if (op < 6) {
        EXPECT_EQ(index.insert(a, b), pairs.insert({key.first, key.second}).second) << step;
      } else if (op < 9) {
        EXPECT_EQ(index.erase(b, a), pairs.erase({key.first, key.second}) == 1) << step;
      } else {
        index.erase_node(a);
        std::erase_if(pairs, [&](const auto& p) { return p.first == a || p.second == a; });
      }
      EXPECT_EQ(index.contains(b, a), pairs.contains({key.first, key.second})) << step;
      if (nodes < 10 || step % 97 == 0) expect_agrees(index, pairs, nodes, step);
    }
    expect_agrees(index, pairs, nodes, -1);
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_TRUE(index.partners(0).empty());
  }
}

}  // namespace
}  // namespace zub::collider
