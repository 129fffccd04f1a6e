// Queries when memory runs out part way: the failure reaches the caller, and the next
// call answers as if it had never happened.
#include "zub/ecs/world.hpp"

#include "test_components.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// An allocation of at least this many bytes fails once, then the switch is off.
std::size_t g_fail_from = 0;

void* allocate(std::size_t n) {
  if (g_fail_from != 0 && n >= g_fail_from) {
    g_fail_from = 0;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zub::ecs {
namespace {

using test::Pos;
using test::Vel;

// The rows' entities; with `fail_from`, the query's first allocation of that size fails.
std::vector<Entity> rows_of(World& w, std::size_t fail_from = 0) {
  std::vector<Entity> out;
  out.reserve(w.storage_ref<Pos>()->len());
  g_fail_from = fail_from;
  for (auto row : w.query_rows<Pos, Vel>()) out.push_back(row.entity());
  return out;
}

TEST(QueryMemory, RowsLeftHalfMadeAreNeverServed) {
  struct Case {
    const char* what;
    int removed;      // the first `removed` holders of a Vel lose it
    int first, step;  // every step-th entity from `first` on gets a Vel
    std::size_t want;
  };
  const Case cases[] = {
      // The kept rows take the changes in, the new rows in room of their own.
      {"a match gone and fewer added than the rows made anew", 1, 4002, 4, 2999},
      // More than are worth adding to the kept rows: made anew, in new room.
      {"more matches added than are worth adding", 0, 1, 1, 8000},
  };
  for (const Case& c : cases) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 8000; ++i) {
      es.push_back(w.spawn());
      w.insert(es.back(), Pos{i});
      if (i % 4 == 0) w.insert(es.back(), Vel{i});
    }
    ASSERT_EQ(rows_of(w).size(), 2000u) << c.what;
    for (int i = 0; i < 4 * c.removed; i += 4) w.remove<Vel>(es[std::size_t(i)]);
    for (int i = c.first; i < 8000; i += c.step)
      if (i % 4) w.insert(es[std::size_t(i)], Vel{i});
    EXPECT_THROW(rows_of(w, 16 * 1024), std::bad_alloc) << c.what;
    ASSERT_EQ(g_fail_from, 0u) << c.what << ": no allocation was large enough to fail";
    const std::vector<Entity> want = w.query<Pos, Vel>();
    EXPECT_EQ(want.size(), c.want) << c.what;
    EXPECT_EQ(rows_of(w), want) << c.what;
  }
}

}  // namespace
}  // namespace zub::ecs
