// Values by handle in pages: the table agrees with a map under making and removing,
// across pages that empty and come back.
#include "handle_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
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

// A run inserted at once is the run inserted one by one, over pages that are new, that
// hold values already or that emptied, with the pages made in any order; a run that
// fails partway leaves the table as it was.
TEST(HandleTable, ARunInsertedAtOnceIsTheRunInsertedInTurn) {
  using Table = HandleTable<int>;
  constexpr std::uint32_t page = Table::page_size;
  struct Row {
    const char* name;
    std::vector<std::uint32_t> held;    // inserted first
    std::vector<std::uint32_t> erased;  // of those, taken out again
    std::uint32_t first;
    std::size_t n;
  };
  const std::vector<Row> rows = {
      {"none", {}, {}, 5, 0},
      {"one", {}, {}, 0, 1},
      {"within a page", {}, {}, 3, 10},
      {"a whole page", {}, {}, page, page},
      {"over many pages", {}, {}, page - 2, 5 * page + 7},
      {"after values in its first page", {1, 2, page - 1}, {}, page, 3 * page},
      {"into a page that holds values", {0, 7}, {}, 10, 2 * page},
      {"into a page that emptied", {3 * page + 1}, {3 * page + 1}, 3 * page + 5, page},
      {"among pages that stay and go", {0, page, 2 * page, 4 * page + 3}, {page, 2 * page}, page / 2, 4 * page},
  };
  auto prepared = [](const Row& row) {
    Table t;
    for (std::uint32_t h : row.held) t.insert(h, static_cast<int>(h) + 1);
    for (std::uint32_t h : row.erased) t.erase(h);
    return t;
  };
  using Seen = std::vector<std::pair<std::uint32_t, int>>;
  auto seen = [](Table& t) {
    Seen out;
    t.for_each([&](std::uint32_t h, int& v) { out.push_back({h, v}); });
    return out;
  };
  auto value = [](const Row& row) { return [&row](std::size_t i) { return static_cast<int>(row.first + i) * 7; }; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Table want = prepared(row);
    for (std::size_t i = 0; i < row.n; ++i) want.insert(row.first + static_cast<std::uint32_t>(i), value(row)(i));
    // The pages made last first, two at a time.
    Table got = prepared(row);
    got.insert_run(row.first, row.n, value(row), [](std::size_t pages, auto&& part) {
      for (std::size_t to = pages; to > 0; to -= std::min<std::size_t>(2, to)) part(to - std::min<std::size_t>(2, to), to);
    });
    EXPECT_EQ(got.size(), want.size());
    const Seen made = seen(want);
    EXPECT_EQ(seen(got), made);
    const std::uint32_t end = row.first + static_cast<std::uint32_t>(row.n) + page;
    for (std::uint32_t h = 0; h < end; ++h) {
      ASSERT_EQ(got.find(h) != nullptr, want.find(h) != nullptr) << "handle " << h;
      if (got.find(h)) EXPECT_EQ(*got.find(h), *want.find(h)) << "handle " << h;
    }
    // Taken out again, the pages go as they do for values inserted one by one.
    for (std::size_t i = 0; i < row.n; i += 3) {
      got.erase(row.first + static_cast<std::uint32_t>(i));
      want.erase(row.first + static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(seen(got), seen(want));

    // Out of memory after the first part: nothing of the run is in the table.
    if (row.n == 0) continue;
    Table failed = prepared(row), before = prepared(row);
    EXPECT_THROW(failed.insert_run(row.first, row.n, value(row),
                                   [](std::size_t pages, auto&& part) {
                                     part(0, std::min<std::size_t>(1, pages));
                                     throw std::bad_alloc();
                                   }),
                 std::bad_alloc);
    EXPECT_EQ(failed.size(), before.size());
    EXPECT_EQ(seen(failed), seen(before));
    failed.insert_run(row.first, row.n, value(row), [](std::size_t pages, auto&& part) { part(0, pages); });
    EXPECT_EQ(failed.size(), made.size());
    EXPECT_EQ(seen(failed), made);
  }
}

}  // namespace
}  // namespace zub::collider::engine
