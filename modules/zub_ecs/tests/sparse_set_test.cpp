#include "zub/ecs/sparse_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <utility>

namespace zub::ecs {
namespace {

std::vector<Entity> dense_of(const SparseSet<int>& s) { return {s.dense().begin(), s.dense().end()}; }

TEST(SparseSet, RemovalMovesLastIntoGap) {
  SparseSet<int> s;
  s.insert({0, 0}, 10);
  s.insert({1, 0}, 11);
  s.insert({2, 0}, 12);
  EXPECT_EQ(s.remove({0, 0}), 10);
  EXPECT_EQ(dense_of(s), (std::vector<Entity>{{2, 0}, {1, 0}}));
  EXPECT_EQ(*s.get({2, 0}), 12);
  EXPECT_EQ(s.remove({2, 0}), 12);
  EXPECT_EQ(dense_of(s), (std::vector<Entity>{{1, 0}}));
  EXPECT_EQ(s.sparse()[2], SparseSet<int>::empty_slot);
  EXPECT_EQ(s.sparse()[1], 0u);
}

TEST(SparseSet, RemovingLastLeavesItsSlotEmpty) {
  SparseSet<int> s;
  s.insert({3, 0}, 1);
  EXPECT_EQ(s.remove({3, 0}), 1);
  EXPECT_EQ(s.sparse()[3], SparseSet<int>::empty_slot);
  EXPECT_EQ(s.len(), 0u);
  EXPECT_FALSE(s.remove({3, 0}));
}

TEST(SparseSet, SparseGrowsWithEmptySlots) {
  SparseSet<int> s;
  s.insert({0, 0}, 0);
  s.insert({1, 0}, 1);
  s.insert({5, 0}, 5);
  ASSERT_EQ(s.sparse().size(), 6u);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(s.sparse()[i], SparseSet<int>::empty_slot) << i;
  EXPECT_EQ(s.sparse()[5], 2u);
}

TEST(SparseSet, OlderGenerationIsTakenOverInPlace) {
  SparseSet<std::string> s;
  s.insert({0, 0}, "a");
  s.insert({1, 0}, "b");
  EXPECT_FALSE(s.insert({0, 1}, "c"));
  EXPECT_EQ(s.len(), 2u);
  EXPECT_EQ(s.dense()[0], (Entity{0, 1}));
  EXPECT_EQ(*s.get({0, 1}), "c");
  EXPECT_EQ(s.get({0, 0}), nullptr);
  EXPECT_FALSE(s.dense_index({0, 0}));
  EXPECT_EQ(s.dense_index({1, 0}), 1u);
}

TEST(SparseSet, ReplaceSameHandle) {
  SparseSet<std::string> s;
  s.insert({4, 2}, "x");
  auto old = s.insert({4, 2}, "y");
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, "x");
  EXPECT_EQ(s.len(), 1u);
  EXPECT_EQ(*s.get({4, 2}), "y");
}

// Readers keep the change count to skip storages nobody touched: every way of
// writing counts, reads and misses do not.
TEST(SparseSet, ChangeCountGrowsWithEveryWriteOnly) {
  struct Row {
    const char* what;
    void (*run)(SparseSet<int>&);
    bool counts;
  };
  const Row rows[] = {
      {"insert", [](SparseSet<int>& s) { s.insert({5, 0}, 1); }, true},
      {"replace", [](SparseSet<int>& s) { s.insert({0, 0}, 9); }, true},
      {"remove", [](SparseSet<int>& s) { s.remove({0, 0}); }, true},
      {"get_mut", [](SparseSet<int>& s) { *s.get_mut({0, 0}) += 1; }, true},
      {"mutable values", [](SparseSet<int>& s) { s.values()[0] = 3; }, true},
      {"mutable each", [](SparseSet<int>& s) { s.each([](Entity, int& v) { ++v; }); }, true},
      {"get", [](SparseSet<int>& s) { (void)std::as_const(s).get({0, 0}); }, false},
      {"const values", [](SparseSet<int>& s) { (void)std::as_const(s).values(); }, false},
      {"get_mut of a missing entity", [](SparseSet<int>& s) { (void)s.get_mut({7, 0}); }, false},
      {"remove of a missing entity", [](SparseSet<int>& s) { s.remove({7, 0}); }, false},
  };
  for (const Row& row : rows) {
    SparseSet<int> s;
    s.insert({0, 0}, 1);
    std::uint64_t before = s.changes();
    row.run(s);
    EXPECT_EQ(s.changes() > before, row.counts) << row.what;
  }
}

// A reader of the change record must hear of every value that may differ since it
// last took the record: the handles written one by one, or that anything may differ.
TEST(SparseSet, ChangeRecordListsEveryWrittenHandle) {
  struct Row {
    const char* what;
    void (*run)(SparseSet<int>&);
    std::vector<Entity> handles;  // each must be listed
    bool whole;
  };
  const Row rows[] = {
      {"nothing", [](SparseSet<int>&) {}, {}, false},
      {"reads", [](SparseSet<int>& s) { (void)std::as_const(s).get({1, 0}); (void)std::as_const(s).values(); }, {}, false},
      {"insert", [](SparseSet<int>& s) { s.insert({5, 0}, 1); }, {{5, 0}}, false},
      {"replace", [](SparseSet<int>& s) { s.insert({1, 0}, 9); }, {{1, 0}}, false},
      {"a stale handle's place taken", [](SparseSet<int>& s) { s.insert({1, 1}, 9); }, {{1, 0}, {1, 1}}, false},
      {"remove in the middle", [](SparseSet<int>& s) { s.remove({1, 0}); }, {{1, 0}}, false},
      {"get_mut", [](SparseSet<int>& s) { *s.get_mut({2, 0}) += 1; }, {{2, 0}}, false},
      {"value_mut_at", [](SparseSet<int>& s) { s.value_mut_at(0) = 4; }, {{0, 0}}, false},
      {"mutable values", [](SparseSet<int>& s) { s.values()[0] = 3; }, {}, true},
      {"mutable each", [](SparseSet<int>& s) { s.each([](Entity, int& v) { ++v; }); }, {}, true},
      {"emptied", [](SparseSet<int>& s) { s.remove_all_if([](Entity) { return true; }); }, {}, true},
      {"replaced by another set", [](SparseSet<int>& s) { s = SparseSet<int>(); }, {}, true},
      {"more writes than are worth listing",
       [](SparseSet<int>& s) {
         for (std::uint32_t i = 10; i < 200; ++i) s.insert({i, 0}, 0);
       },
       {}, true},
  };
  for (const Row& row : rows) {
    SparseSet<int> s;
    for (std::uint32_t i = 0; i < 3; ++i) s.insert({i, 0}, int(i));
    EXPECT_FALSE(s.take_changes().kept) << row.what << ": nothing was kept before the first take";
    row.run(s);
    const ChangeRecord got = s.take_changes();
    EXPECT_TRUE(got.kept) << row.what;
    EXPECT_EQ(got.whole, row.whole) << row.what;
    for (Entity e : row.handles)
      EXPECT_NE(std::find(got.handles.begin(), got.handles.end(), e), got.handles.end())
          << row.what << ": " << e.index << "v" << e.generation;
    if (!row.whole) {
      EXPECT_EQ(got.handles.size(), row.handles.size()) << row.what;
    }
    // Taking starts a new record.
    const ChangeRecord again = s.take_changes();
    EXPECT_TRUE(again.complete() && again.handles.empty()) << row.what;
  }
}

// A reserve made before a batch keeps the arrays in place for the batch; reserves
// made one component at a time still grow the arrays geometrically.
TEST(SparseSet, ReserveHoldsTheBatchAndStaysGeometric) {
  SparseSet<int> batch;
  batch.insert({0, 0}, 0);
  batch.reserve(1000);
  const int* before = std::as_const(batch).values().data();
  for (std::uint32_t i = 1; i <= 1000; ++i) batch.insert({i, 0}, int(i));
  EXPECT_EQ(std::as_const(batch).values().data(), before);
  EXPECT_EQ(*batch.get({1000, 0}), 1000);

  SparseSet<int> trickle;
  int moves = 0;
  const int* last = nullptr;
  for (std::uint32_t i = 0; i < 100000; ++i) {
    trickle.reserve(1);
    trickle.insert({i, 0}, int(i));
    const int* now = std::as_const(trickle).values().data();
    if (now != last) ++moves;
    last = now;
  }
  EXPECT_LT(moves, 40);
}

// Appending another storage gives what inserting its components one by one gives:
// the same arrays and counts, into an empty storage (whose arrays are taken over,
// unless it has room reserved) and into one holding components, a stale one among
// them or none.
TEST(SparseSet, AppendingAStorageIsInsertingItsComponentsInOrder) {
  struct Case {
    const char* what;
    void (*prepare)(SparseSet<std::string>&);
  };
  const Case cases[] = {
      {"new", [](SparseSet<std::string>&) {}},
      {"emptied",
       [](SparseSet<std::string>& s) {
         s.insert({9, 0}, "gone");
         s.insert({2, 0}, "gone too");
         s.remove({9, 0});
         s.remove({2, 0});
       }},
      {"with room for them", [](SparseSet<std::string>& s) { s.reserve(8); }},
      {"holding others",
       [](SparseSet<std::string>& s) {
         s.insert({1, 0}, "kept");
         s.insert({12, 0}, "far");
       }},
      {"holding some",
       [](SparseSet<std::string>& s) {
         s.insert({1, 0}, "kept");
         s.insert({4, 2}, "stale");  // an older generation of index 4
         s.insert({12, 0}, "far");
       }},
  };
  // The other world's entities 0..3 stand for these handles here.
  const std::vector<Entity> handles = {{4, 3}, {0, 0}, {7, 1}, {20, 0}};
  for (const Case& c : cases) {
    SparseSet<std::string> from;
    from.insert({2, 0}, "c");
    from.insert({0, 0}, "a");
    from.insert({3, 0}, "d");
    from.insert({1, 0}, "b");
    from.remove({3, 0});  // moves b into d's place
    SparseSet<std::string> want, got;
    c.prepare(want);
    c.prepare(got);
    for (std::size_t p = 0; p < from.len(); ++p) want.insert(handles[from.dense()[p].index], from.values()[p]);
    got.append_from(from, handles);
    EXPECT_EQ(std::vector<Entity>(got.dense().begin(), got.dense().end()),
              std::vector<Entity>(want.dense().begin(), want.dense().end()))
        << c.what;
    EXPECT_EQ(std::vector<std::string>(got.values().begin(), got.values().end()),
              std::vector<std::string>(want.values().begin(), want.values().end()))
        << c.what;
    EXPECT_EQ(std::vector<std::uint32_t>(got.sparse().begin(), got.sparse().end()),
              std::vector<std::uint32_t>(want.sparse().begin(), want.sparse().end()))
        << c.what;
    EXPECT_EQ(got.changes(), want.changes()) << c.what;
    EXPECT_EQ(got.moves(), want.moves()) << c.what;
    EXPECT_TRUE(from.empty()) << c.what;
  }
}

// Several storages given room at once and moved in, in any order of moving, give what
// inserting their components one by one in turn gives, into each kind of storage of
// the test above; a storage of none counts as empty. A handle that has a component
// already, or that two of them bring, leaves the storage as it was, for appending them
// in turn.
TEST(SparseSet, StoragesMovedInSideBySideAreInsertingTheirComponentsInTurn) {
  using Set = SparseSet<std::string>;
  void (*const prepares[])(Set&) = {
      [](Set&) {},
      [](Set& s) {
        s.insert({9, 0}, "gone");
        s.remove({9, 0});
      },
      [](Set& s) { s.reserve(8); },
      [](Set& s) {
        s.insert({1, 0}, "kept");
        s.insert({12, 0}, "far");
      },
      [](Set& s) { s.insert({30, 2}, "stale"); },  // an older generation of an index brought
  };
  struct Pieces {
    const char* what;
    std::vector<std::vector<Entity>> handles;  // per storage: what its indices 0..2 stand for
    bool fits;  // no handle comes twice
  };
  const Pieces cases[] = {
      {"apart", {{{4, 3}, {0, 0}, {7, 1}}, {}, {{20, 0}, {5, 0}, {30, 0}}}, true},
      {"interleaved", {{{2, 0}, {6, 0}, {8, 0}}, {{3, 0}, {5, 0}, {40, 0}}, {}}, true},
      {"twice", {{{4, 3}, {0, 0}, {7, 1}}, {{20, 0}, {7, 1}, {6, 0}}, {}}, false},
      {"taken where held", {{{1, 0}, {0, 0}, {7, 1}}, {}, {}}, true},
  };
  for (std::size_t prepare = 0; prepare < std::size(prepares); ++prepare)
    for (const Pieces& c : cases) {
      std::vector<Set> from(c.handles.size());
      for (std::size_t k = 0; k < from.size(); ++k) {
        if (c.handles[k].empty()) continue;
        from[k].insert({2, 0}, fmt::format("{}c", k));
        from[k].insert({0, 0}, fmt::format("{}a", k));
        from[k].insert({1, 0}, fmt::format("{}b", k));
      }
      std::vector<Set*> sources;
      std::vector<std::span<const Entity>> handles;
      for (std::size_t k = 0; k < from.size(); ++k) {
        sources.push_back(c.handles[k].empty() ? nullptr : &from[k]);
        handles.emplace_back(c.handles[k]);
      }
      Set want, got;
      prepares[prepare](want);
      prepares[prepare](got);
      // An index the storage holds already, stale or not, is not appended whole.
      bool fits = c.fits;
      for (const auto& piece : c.handles)
        for (Entity h : piece)
          if (h.index < got.sparse().size() && got.sparse()[h.index] != Set::empty_slot) fits = false;
      for (std::size_t k = 0; k < from.size(); ++k)
        for (std::size_t p = 0; p < from[k].len(); ++p)
          want.insert(c.handles[k][from[k].dense()[p].index], from[k].values()[p]);
      const auto starts = got.make_room_for(sources, handles);
      ASSERT_EQ(starts.has_value(), fits) << c.what << " " << prepare;
      if (starts) {
        for (std::size_t k = from.size(); k-- > 0;)
          if (sources[k]) got.move_in(from[k], handles[k], (*starts)[k]);
      } else {
        // Refused, the storage takes them one by one as before.
        for (std::size_t k = 0; k < from.size(); ++k)
          if (sources[k]) got.append_from(from[k], handles[k]);
      }
      const std::string at = fmt::format("{} {}", c.what, prepare);
      EXPECT_EQ(std::vector<Entity>(got.dense().begin(), got.dense().end()),
                std::vector<Entity>(want.dense().begin(), want.dense().end()))
          << at;
      EXPECT_EQ(std::vector<std::string>(got.values().begin(), got.values().end()),
                std::vector<std::string>(want.values().begin(), want.values().end()))
          << at;
      for (std::uint32_t i = 0; i < 64; ++i)
        for (std::uint32_t g = 0; g < 4; ++g) EXPECT_EQ(got.position({i, g}), want.position({i, g})) << at;
      EXPECT_EQ(got.changes(), want.changes()) << at;
      EXPECT_EQ(got.moves(), want.moves()) << at;
    }
}

// Many stored at once give what inserting them in turn gives: the arrays, the counts,
// the change record and what removals afterwards leave, for plain values and others.
// New handles are appended together with their values made in any order; a handle
// whose index has a component (its own, a stale one's) or that comes twice sends them
// all one by one.
template <class T>
void check_insert_many(T (*value)(std::size_t)) {
  using Set = SparseSet<T>;
  const std::function<void(Set&)> prepares[] = {
      [](Set&) {},
      [&](Set& s) {
        s.insert({9, 0}, value(90));
        s.remove({9, 0});
      },
      [&](Set& s) {
        s.insert({1, 0}, value(10));
        s.insert({12, 0}, value(120));
      },
  };
  struct Case {
    const char* what;
    std::vector<Entity> handles;
    std::vector<Entity> removed;  // afterwards
  };
  const Case cases[] = {
      {"none", {}, {{1, 0}}},
      {"one", {{5, 0}}, {{5, 0}}},
      {"new", {{2, 0}, {3, 1}, {40, 0}, {7, 2}, {0, 0}}, {{3, 1}, {1, 0}, {40, 0}}},
      {"twice", {{2, 0}, {6, 0}, {2, 0}, {8, 0}}, {{2, 0}}},
      {"a stale one's index", {{3, 0}, {12, 1}, {14, 0}}, {{12, 1}, {14, 0}}},
      {"one held", {{4, 0}, {1, 0}, {5, 0}}, {{4, 0}}},
  };
  // Parts made last first, two at a time, as threads might take them.
  auto backwards = [](std::size_t n, auto&& part) {
    for (std::size_t to = n; to > 0; to -= std::min<std::size_t>(to, 2)) part(to - std::min<std::size_t>(to, 2), to);
  };
  for (std::size_t prepare = 0; prepare < std::size(prepares); ++prepare)
    for (const Case& c : cases) {
      const std::string at = fmt::format("{} {}", c.what, prepare);
      Set want, got;
      prepares[prepare](want);
      prepares[prepare](got);
      (void)want.take_changes();
      (void)got.take_changes();
      bool fresh = true;
      for (std::size_t i = 0; i < c.handles.size(); ++i) {
        const Entity e = c.handles[i];
        if ((e.index < want.sparse().size() && want.sparse()[e.index] != Set::empty_slot) ||
            std::count_if(c.handles.begin(), c.handles.begin() + i, [&](Entity o) { return o.index == e.index; }))
          fresh = false;
        want.insert(e, value(i));
      }
      std::vector<int> made(c.handles.size(), 0);
      EXPECT_EQ(got.insert_many(c.handles, [&](std::size_t i) { ++made[i]; return value(i); }, backwards), fresh) << at;
      EXPECT_EQ(made, std::vector<int>(c.handles.size(), 1)) << at << ": each made once";
      auto same = [&](const char* when) {
        EXPECT_EQ(std::vector<Entity>(got.dense().begin(), got.dense().end()),
                  std::vector<Entity>(want.dense().begin(), want.dense().end()))
            << at << when;
        EXPECT_EQ(std::vector<T>(std::as_const(got).values().begin(), std::as_const(got).values().end()),
                  std::vector<T>(std::as_const(want).values().begin(), std::as_const(want).values().end()))
            << at << when;
        for (std::uint32_t i = 0; i < 48; ++i)
          for (std::uint32_t g = 0; g < 3; ++g) EXPECT_EQ(got.position({i, g}), want.position({i, g})) << at << when;
        EXPECT_EQ(got.changes(), want.changes()) << at << when;
        EXPECT_EQ(got.moves(), want.moves()) << at << when;
      };
      same("");
      auto listed = [](const Set& s) {
        ChangeRecord r = s.take_changes();
        EXPECT_TRUE(r.complete());
        std::sort(r.handles.begin(), r.handles.end(), [](Entity a, Entity b) {
          return std::pair(a.index, a.generation) < std::pair(b.index, b.generation);
        });
        r.handles.erase(std::unique(r.handles.begin(), r.handles.end()), r.handles.end());
        return r.handles;
      };
      EXPECT_EQ(listed(got), listed(want)) << at;
      for (Entity e : c.removed) {
        EXPECT_EQ(got.remove(e).has_value(), want.remove(e).has_value()) << at;
      }
      same(" after removals");
    }
}

TEST(SparseSet, ManyInsertedAtOnceAreInsertedInTurn) {
  check_insert_many<int>([](std::size_t i) { return int(i) * 3 + 1; });
  check_insert_many<std::string>([](std::size_t i) { return fmt::format("value {} of some length", i); });
}

}  // namespace
}  // namespace zub::ecs
