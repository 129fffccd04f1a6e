/*
 * Exercises a World through its public calls and checks entity handles, component storages,
 * queries and borrows with GoogleTest. A handle pairs an index with a generation, and many tests
 * turn on a freed index coming back one generation on, so that old handles stop matching. The
 * query tests set two routes to one answer side by side: a query's list or its rows against a
 * fresh query, or against asking the world entity by entity. Some case tables run in turn on one
 * world, so their order and what earlier steps left behind belong to the test. Calls that break a
 * borrow or liveness rule run inside fatal_message, whose result is compared with the expected
 * failure text.
 */
#include "zub/ecs/world.hpp"

#include "fatal_message.hpp"
#include "test_components.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zub::ecs {
namespace {

using test::Pos;
using test::Vel;
// Holds no data, so tests can check presence apart from a value; some use it as a type that was
// not inserted.
struct Tag {
  static constexpr std::string_view type_name = "zub_test::Tag";
};
// Has neither a type_name member nor a ZUB_TYPE_NAME line, so its name has to come from the
// compiler's spelling.
struct Unnamed {
  int q = 0;
};

}  // namespace
}  // namespace zub::ecs

// Lives outside zub::ecs and has no type_name member; the macro below gives it its name. The query
// tests never insert it, which makes it their listed type without a storage.
struct Outside {
  int n = 0;
};
ZUB_TYPE_NAME(Outside, "zub_test::Outside");

namespace zub::ecs {
namespace {

using test::fatal_message;

TEST(World, FirstSpawnsAndCount) {
  World w;
  // The parentheses round Entity{0, 0} are needed: the preprocessor does not treat braces as
  // grouping, so the comma would split the macro's argument. The same goes for template lists such
  // as <Pos, Vel> further down.
  EXPECT_EQ(w.spawn(), (Entity{0, 0}));
  EXPECT_EQ(w.spawn(), (Entity{1, 0}));
  EXPECT_EQ(w.entity_count(), 2u);
  // Index 7 was never spawned, so this asks past the two known entities and must get a plain
  // false.
  EXPECT_FALSE(w.is_alive({7, 0}));
}

// Index 0 goes out as 0v0, is freed, and comes back as 0v1. The old handle must stay dead although
// its index is in use again, and despawning through it must not take the new entity away.
TEST(World, ReuseComesBackWithHigherGeneration) {
  World w;
  Entity a = w.spawn();
  EXPECT_TRUE(w.despawn(a));
  Entity b = w.spawn();
  EXPECT_EQ(b, (Entity{0, 1}));
  EXPECT_FALSE(w.is_alive(a));
  EXPECT_FALSE(w.despawn(a));
  EXPECT_TRUE(w.is_alive(b));
  EXPECT_EQ(w.entity_count(), 1u);
}

TEST(World, SecondDespawnChangesNothing) {
  World w;
  Entity a = w.spawn();
  w.spawn();
  EXPECT_TRUE(w.despawn(a));
  EXPECT_FALSE(w.despawn(a));
  EXPECT_EQ(w.entity_count(), 1u);
}

TEST(World, FreedIndicesReusedLastFreedFirst) {
  World w;
  for (int i = 0; i < 6; ++i) w.spawn();
  // Handles can be written out by hand here because a new world gives indices 0 to 5 in order, all
  // at generation 0.
  w.despawn({2, 0});
  w.despawn({5, 0});
  EXPECT_EQ(w.spawn(), (Entity{5, 1}));
  EXPECT_EQ(w.spawn(), (Entity{2, 1}));
}

TEST(World, EntitiesSkipDespawned) {
  World w;
  for (int i = 0; i < 3; ++i) w.spawn();
  w.despawn({1, 0});
  EXPECT_EQ(w.entities(), (std::vector<Entity>{{0, 0}, {2, 0}}));
}

// Clearing takes whole storages at once; it must leave what despawning each live
// entity in turn leaves: the same counts, generations and reuse order.
TEST(World, ClearIsDespawningEachInTurn) {
  // Pos goes on all twelve, Vel on the odd ones and Tag on multiples of 3. Indices 4 and 9 are
  // then freed in that order, so the next spawn takes 9 as 9v1 and gives it Vel alone. Index 4
  // stays free, so clearing must also cope with an index that was freed earlier.
  auto build = [](World& w) {
    for (int i = 0; i < 12; ++i) {
      Entity e = w.spawn();
      w.insert(e, Pos{i});
      if (i % 2) w.insert(e, Vel{i});
      if (i % 3 == 0) w.insert(e, Tag{});
    }
    w.despawn({4, 0});
    w.despawn({9, 0});
    w.insert(w.spawn(), Vel{99});  // takes index 9 again, a generation on
  };
  World cleared, one_by_one;
  // Both worlds take identical steps, so a later difference can only come from how they were
  // emptied.
  build(cleared);
  build(one_by_one);
  cleared.clear();
  for (Entity e : one_by_one.entities()) one_by_one.despawn(e);
  EXPECT_EQ(cleared.entity_count(), 0u);
  // The change and move counters are compared as well as the lengths: two storages can both be
  // empty and still disagree on how much happened to them.
  auto counts = [](const World& w) {
    return std::vector<std::uint64_t>{w.storage_ref<Pos>()->changes(), w.storage_ref<Pos>()->moves(),
                                      w.storage_ref<Pos>()->len(),     w.storage_ref<Vel>()->changes(),
                                      w.storage_ref<Vel>()->moves(),   w.storage_ref<Vel>()->len(),
                                      w.storage_ref<Tag>()->changes(), w.storage_ref<Tag>()->moves()};
  };
  EXPECT_EQ(counts(cleared), counts(one_by_one));
  // Twelve indices are free in both worlds by now, so the first 12 spawns compare reuse order and
  // generations, and the last 2 compare the first new indices, 12 and 13.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(cleared.spawn(), one_by_one.spawn()) << "spawn " << i;
  EXPECT_FALSE(cleared.get<Pos>({0, 1}));  // an index taken again holds nothing of before
  World empty;
  empty.clear();
  EXPECT_TRUE(empty.entities().empty());
}

TEST(World, ClearKeepsStoragesAndReusesFromTheTop) {
  World w;
  for (int i = 0; i < 4; ++i) w.insert(w.spawn(), Pos{i});
  w.clear();
  EXPECT_TRUE(w.entities().empty());
  // The storage outlives the clear with length 0; a null here would mean it had been dropped with
  // its contents.
  ASSERT_NE(w.storage<Pos>(), nullptr);
  EXPECT_EQ(w.storage_ref<Pos>()->len(), 0u);
  // Clearing frees 0, 1, 2, 3 in that order and the last one freed is reused first, so 3 leads and
  // 0 comes last, all at generation 1.
  EXPECT_EQ(w.spawn(), (Entity{3, 1}));
  EXPECT_EQ(w.spawn(), (Entity{2, 1}));
  EXPECT_EQ(w.spawn(), (Entity{1, 1}));
  EXPECT_EQ(w.spawn(), (Entity{0, 1}));
}

TEST(World, DespawnRemovesFromEveryStorage) {
  World w;
  Entity e = w.spawn();
  w.insert(e, Pos{1});
  w.insert(e, Vel{2});
  w.despawn(e);
  EXPECT_FALSE(w.has<Pos>(e));
  EXPECT_FALSE(w.get<Vel>(e));
  // Nothing ever inserted a Tag into this world, so the answer must be false without a storage to
  // look in.
  EXPECT_FALSE(w.has<Tag>(e));
  EXPECT_EQ(w.storage_ref<Pos>()->len(), 0u);
}

TEST(Entity, TextForm) {
  EXPECT_EQ((Entity{12, 3}).to_string(), "12v3");
  EXPECT_EQ(fmt::format("{}", Entity{4, 1}), "4v1");
  // Ordering looks at the index before the generation: 1v5 sorts below 2v0 despite its higher
  // generation. The next line shows the generation deciding between equal indices.
  EXPECT_LT((Entity{1, 5}), (Entity{2, 0}));
  EXPECT_LT((Entity{2, 0}), (Entity{2, 1}));
}

// Takes the three sources of a name in turn: the member constant, the macro and, where neither
// exists, the compiler's own spelling of the type.
TEST(TypeNames, DeclaredByMemberMacroOrCompiler) {
  EXPECT_EQ(type_name<Pos>(), "zub_test::Pos");
  EXPECT_EQ(type_name<Outside>(), "zub_test::Outside");
  EXPECT_EQ(type_name<Unnamed>(), "zub::ecs::{anonymous}::Unnamed");
  // The compiler's spelling is worked out when compiling: no borrow searches for it.
  static_assert(type_name<Unnamed>() == std::string_view("zub::ecs::{anonymous}::Unnamed"));
  EXPECT_NE(type_id<Pos>(), type_id<Vel>());
  EXPECT_EQ(type_id<Pos>(), type_id<Pos>());
}

// Covers two kinds of dead handle. 4v0 is stale because index 4 is alive again as 4v1, while 9v0
// has an index that was never given out.
TEST(Components, InsertOnDeadEntityIsFatalAndCreatesNothing) {
  World w;
  for (int i = 0; i < 5; ++i) w.spawn();
  w.despawn({4, 0});
  w.spawn();  // 4v1
  EXPECT_EQ(fatal_message([&] { w.insert(Entity{4, 0}, Pos{}); }), "insert zub_test::Pos on dead entity 4v0");
  // The liveness check has to come before the storage is made, otherwise a refused first insert
  // would leave an empty Pos storage behind.
  EXPECT_EQ(w.storage<Pos>(), nullptr);
  EXPECT_EQ(fatal_message([&] { w.insert(Entity{9, 0}, Outside{}); }),
            "insert zub_test::Outside on dead entity 9v0");
}

TEST(Components, ReplaceHandsBackOldValueAndKeepsPosition) {
  World w;
  Entity a = w.spawn(), b = w.spawn();
  w.insert(a, Pos{1});
  w.insert(b, Pos{2});
  // Inserting over a present component returns the former value, 1, and writes the new one into
  // the same slot. So a stays at dense position 0 and the length stays 2.
  auto old = w.insert(a, Pos{10});
  ASSERT_TRUE(old);
  EXPECT_EQ(old->x, 1);
  auto set = w.storage_ref<Pos>();
  EXPECT_EQ(set->len(), 2u);
  EXPECT_EQ(set->dense()[0], a);
  EXPECT_EQ(set->values()[0].x, 10);
}

TEST(Components, StaleHandleFindsNothingAfterReuse) {
  World w;
  for (int i = 0; i < 4; ++i) w.spawn();
  w.despawn({3, 0});
  Entity e = w.spawn();
  ASSERT_EQ(e, (Entity{3, 1}));
  // The slot for index 3 now belongs to 3v1. Looking up or removing by 3v0 reaches the same index
  // and has to be turned down on the generation alone.
  w.insert(e, Pos{7});
  EXPECT_FALSE(w.get<Pos>({3, 0}));
  ASSERT_TRUE(w.get<Pos>(e));
  EXPECT_EQ(w.get<Pos>(e)->x, 7);
  EXPECT_FALSE(w.remove<Pos>({3, 0}));
}

TEST(Components, RemoveKeepsEntityAndEmptyStorage) {
  World w;
  Entity e = w.spawn();
  w.insert(e, Tag{});
  EXPECT_TRUE(w.remove<Tag>(e));
  EXPECT_TRUE(w.is_alive(e));
  EXPECT_FALSE(w.has<Tag>(e));
  EXPECT_NE(w.storage<Tag>(), nullptr);
  // The emptied Tag storage still exists, so this query runs over a storage of length 0, unlike
  // one for a type that has no storage.
  EXPECT_TRUE(w.query<Tag>().empty());
}

// With no Pos storage in the world, lookups answer with an empty result instead of failing,
// including the one that asks for write access.
TEST(Components, NeverInsertedTypeTakesNoBorrow) {
  World w;
  Entity e = w.spawn();
  EXPECT_FALSE(w.get<Pos>(e));
  EXPECT_FALSE(w.get_mut<Pos>(e));
  EXPECT_FALSE(w.has<Pos>(e));
  EXPECT_FALSE(w.storage_ref<Pos>());
}

TEST(Components, GetMutChangesValue) {
  World w;
  Entity e = w.spawn();
  w.insert(e, Pos{1});
  // The guard is a temporary, so its exclusive borrow ends with this statement; kept in a
  // variable, it would make the get on the next line fatal.
  w.get_mut<Pos>(e)->x = 5;
  EXPECT_EQ(w.get<Pos>(e)->x, 5);
}

TEST(Query, SortedSnapshotOfEntitiesHoldingAll) {
  World w;
  std::vector<Entity> es;
  for (int i = 0; i < 6; ++i) es.push_back(w.spawn());
  // Dense orders differ from handle order.
  for (int i : {5, 1, 3, 0}) w.insert(es[i], Pos{i});
  // Pos sits on 5, 1, 3, 0 and Vel on 3, 0, 5, 2, so 0, 3 and 5 hold both. The results are
  // expected in handle order, which neither insertion order gives.
  for (int i : {3, 0, 5, 2}) w.insert(es[i], Vel{i});
  w.insert(es[3], Tag{});
  w.insert(es[5], Tag{});
  EXPECT_EQ((w.query2<Pos, Vel>()), (std::vector<Entity>{es[0], es[3], es[5]}));
  EXPECT_EQ((w.query3<Vel, Tag, Pos>()), (std::vector<Entity>{es[3], es[5]}));
  EXPECT_EQ(w.query1<Pos>(), (std::vector<Entity>{es[0], es[1], es[3], es[5]}));
  EXPECT_EQ(w.entities_with<Vel>(), (std::vector<Entity>{es[0], es[2], es[3], es[5]}));
  EXPECT_TRUE((w.query2<Pos, Outside>().empty()));  // no storage for the second type
}

// Handle order however the shortest storage came to be out of order: a few
// components far apart on many entities (a long sparse index), and many components
// put back after removals on entities whose indices came back with new generations.
TEST(Query, HandleOrderAfterChurn) {
  for (const bool spread_out : {true, false}) {
    SCOPED_TRACE(spread_out ? "few components, far apart" : "many components, churned");
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 20000; ++i) es.push_back(w.spawn());
    for (int i = 0; i < 20000; i += 7) {
      // Since the last freed index is reused first, spawning straight after the despawn is what
      // returns the same index. Indices 0, 7, 14 and so on end up at generation 1.
      w.despawn(es[std::size_t(i)]);
      es[std::size_t(i)] = w.spawn();  // the same index, one generation on
    }
    for (Entity e : es) w.insert(e, Pos{int(e.index)});
    // Counting down from 19999, a step of 997 gives Vel to 21 entities, the last being 59; a step
    // of 2 gives it to the 10000 odd ones.
    const int step = spread_out ? 997 : 2;
    // Inserting from the highest index down makes the dense order the reverse of handle order, so
    // a result copied from the storage unsorted would fail.
    for (int i = 19999; i >= 0; i -= step) w.insert(es[std::size_t(i)], Vel{i});
    for (int i = 0; i < 20000; i += 3 * step) {
      w.remove<Vel>(es[std::size_t(i)]);
      // At the wide step the even ones are 0, 5982, 11964 and 17946. Their values are appended
      // after the descending run, which leaves a dense order that neither rises nor falls
      // throughout.
      if (i % 2 == 0) w.insert(es[std::size_t(i)], Vel{i});
    }
    // The reference answer is built without a query, by asking has for each living entity in the
    // order entities() lists them.
    std::vector<Entity> expected;
    for (Entity e : w.entities())
      if (w.has<Pos>(e) && w.has<Vel>(e)) expected.push_back(e);
    // Guards against a hollow pass, since two empty lists would also compare equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ((w.query2<Pos, Vel>()), expected);
    EXPECT_EQ((w.query_rows<Vel, Pos>().entities()), expected);
    for (auto row : w.query_rows<Pos, Vel>()) {  // each row finds its own entity's values
      EXPECT_EQ(row.get<Pos>()->x, int(row.entity().index));
      EXPECT_EQ(row.get<Vel>()->v, int(row.entity().index));
    }
    std::vector<Entity> with_vel;
    for (Entity e : w.entities())
      if (w.has<Vel>(e)) with_vel.push_back(e);
    EXPECT_EQ(w.entities_with<Vel>(), with_vel);
  }
}

TEST(Query, CallerMayChangeTheWorldWhileWalking) {
  World w;
  for (int i = 0; i < 4; ++i) w.insert(w.spawn(), Pos{i});
  // The query's answer is a list that keeps no borrow on Pos; with one held, the despawn in the
  // body would be fatal. Entities 1 and 3 go, 0 and 2 gain Vel, which leaves two matches.
  for (Entity e : w.query<Pos>()) {
    if (e.index % 2) w.despawn(e);
    else w.insert(e, Vel{1});
  }
  EXPECT_EQ((w.query2<Pos, Vel>().size()), 2u);
}

// query_rows gives query's entities, and each row's get / get_mut answer as the
// world's do for that entity, also after the walk has changed the storages.
TEST(Query, RowsAnswerAsTheWorldWhileItChanges) {
  struct Case {
    const char* what;
    void (*change)(World&, const std::vector<Entity>&);
  };
  const Case cases[] = {
      {"nothing changes", [](World&, const std::vector<Entity>&) {}},
      {"values replaced in place", [](World& w, const std::vector<Entity>& es) { w.insert(es[5], Pos{50}); }},
      {"a component appended", [](World& w, const std::vector<Entity>& es) { w.insert(es[4], Vel{40}); }},
      {"a component removed (the last moves into its place)",
       [](World& w, const std::vector<Entity>& es) { w.remove<Pos>(es[5]); }},
      {"the last component removed", [](World& w, const std::vector<Entity>& es) { w.remove<Pos>(es[0]); }},
      {"an entity despawned and its index reused",
       [](World& w, const std::vector<Entity>& es) {
         // The row still names 3v0 while the slot now holds 3v1 with both components. The row must
         // answer empty, as the world does for the old handle.
         w.despawn(es[3]);
         Entity again = w.spawn();
         w.insert(again, Pos{33});
         w.insert(again, Vel{33});
       }},
  };
  for (const Case& c : cases) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 6; ++i) es.push_back(w.spawn());
    // Pos's dense order is 5, 1, 3, 0. Removing entity 5's moves entity 0's value from the last
    // slot to the first, so the row for 0 has to find it at a new place; removing entity 0's moves
    // nothing.
    for (int i : {5, 1, 3, 0}) w.insert(es[i], Pos{i});
    for (int i : {3, 0, 5, 2}) w.insert(es[i], Vel{i * 10});
    // The rows are made before the change and walked after it, so whatever places they noted may
    // be out of date by then. The list of entities itself stays as it was.
    auto rows = w.query_rows<Pos, Vel>();
    ASSERT_EQ(rows.entities(), (w.query2<Pos, Vel>())) << c.what;
    c.change(w, es);
    for (auto row : rows) {
      const Entity e = row.entity();
      auto p = row.get<Pos>();
      auto world_p = w.get<Pos>(e);
      ASSERT_EQ(bool(p), bool(world_p)) << c.what << " " << e.to_string();
      if (p) {
        // Compares addresses, not values, so a row that reached a copy or a slot holding an equal
        // value would still fail.
        EXPECT_EQ(p.get(), world_p.get()) << c.what << " " << e.to_string();
      }
      p.release();
      world_p.release();
      // value_unchecked reads past the borrow check. That is needed further down, where v holds
      // Vel exclusively and an ordinary get would be fatal.
      const std::uint64_t before = w.storage<Vel>()->value_unchecked().changes();
      const bool has = w.has<Vel>(e);
      auto v = row.get_mut<Vel>();
      EXPECT_EQ(bool(v), has) << c.what << " " << e.to_string();
      if (v) {
        EXPECT_EQ(v->v, w.storage<Vel>()->value_unchecked().get(e)->v) << c.what << " " << e.to_string();
        // Nothing is written through v, yet the count has to rise: handing out write access is
        // itself the change.
        EXPECT_GT(w.storage<Vel>()->value_unchecked().changes(), before) << "get_mut counts as a change";
      }
    }
  }
}

// A later query_rows may hand out the same rows only while no component of the
// listed types came or went; each case's change must show in the next rows.
TEST(Query, RowsMadeAgainAfterAnyComponentComesOrGoes) {
  // The vector of handles is not const because a case may put a respawned entity's new handle in
  // place of the old one.
  struct Case {
    const char* what;
    void (*change)(World&, std::vector<Entity>&);
  };
  const Case cases[] = {
      {"values changed only", [](World& w, std::vector<Entity>& es) { w.get_mut<Pos>(es[0])->x = 7; }},
      {"a component added", [](World& w, std::vector<Entity>& es) { w.insert(es[1], Vel{}); }},
      {"one removed and one added: same lengths",
       [](World& w, std::vector<Entity>& es) {
         // Vel starts with entities 0 and 2 and ends with 2 and 1. Its length is 2 both times, so
         // comparing lengths alone would miss the change.
         w.remove<Vel>(es[0]);
         w.insert(es[1], Vel{});
       }},
      {"despawned and the index reused",
       [](World& w, std::vector<Entity>& es) {
         w.despawn(es[2]);
         es[2] = w.spawn();
         w.insert(es[2], Pos{});
         w.insert(es[2], Vel{});
       }},
      {"the second storage created afterwards", [](World&, std::vector<Entity>&) {}},
  };
  for (const Case& c : cases) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 3; ++i) es.push_back(w.spawn());
    for (Entity e : es) w.insert(e, Pos{});
    // Picks out the last case by its position, so the 4 must follow if cases are added before it
    // or reordered.
    const bool late = &c == &cases[4];
    if (!late)
      for (int i : {0, 2}) w.insert(es[i], Vel{});
    // Held until the end of the iteration, so the queries after the change run while older rows
    // are still in someone's hands.
    const auto before = w.query_rows<Pos, Vel>();
    // The rows above were made when the world had no Vel storage. This insert creates it, and
    // entity 0 must appear in the next rows.
    if (late) w.insert(es[0], Vel{});
    c.change(w, es);
    EXPECT_EQ((w.query_rows<Pos, Vel>().entities()), (w.query2<Pos, Vel>())) << c.what;
    for (auto row : w.query_rows<Pos, Vel>()) EXPECT_EQ(row.get<Pos>().get(), w.get<Pos>(row.entity()).get()) << c.what;
  }
}

// Rows nobody holds are brought up to date from the entities that came, went or
// moved: after each change, in turn on one world, they must be what new rows would be.
TEST(Query, RowsKeptUpToDateMatchNewRows) {
  struct Case {
    const char* what;
    void (*change)(World&, std::vector<Entity>&);
  };
  const Case cases[] = {
      {"values changed only", [](World& w, std::vector<Entity>& es) { w.get_mut<Pos>(es[4])->x = 9; }},
      {"a match appended after the others", [](World& w, std::vector<Entity>& es) { w.insert(es[39], Vel{39}); }},
      {"a match appended between others", [](World& w, std::vector<Entity>& es) { w.insert(es[7], Vel{7}); }},
      {"one removed: the last moves into its place", [](World& w, std::vector<Entity>& es) { w.remove<Pos>(es[2]); }},
      {"the last removed", [](World& w, std::vector<Entity>& es) { w.remove<Vel>(es[7]); }},
      {"one removed, another appended where the storage ended then", [](World& w, std::vector<Entity>& es) {
         // Vel's last value moves into the place entity 22 leaves, and 23 is then appended at the
         // position where the storage used to end. The length comes out unchanged.
         w.remove<Vel>(es[22]);
         w.insert(es[23], Vel{23});
       }},
      {"removed and put back", [](World& w, std::vector<Entity>& es) {
         w.remove<Vel>(es[10]);
         w.insert(es[10], Vel{10});
       }},
      {"changes spread over the rows, some gone and some come in one step", [](World& w, std::vector<Entity>& es) {
         for (std::size_t i : {2u, 10u, 26u, 36u}) w.remove<Vel>(es[i]);
         for (std::size_t i : {11u, 13u, 33u, 10u}) w.insert(es[i], Vel{int(i)});
       }},
      {"despawned and the index reused", [](World& w, std::vector<Entity>& es) {
         w.despawn(es[12]);
         es[12] = w.spawn();
         w.insert(es[12], Vel{12});
         w.insert(es[12], Pos{12});
       }},
      {"a live handle's slot taken over by another generation", [](World& w, std::vector<Entity>& es) {
         // Inserting on the set goes round the world's liveness check, so a handle that was never
         // spawned can take the slot. The live entity at that index no longer finds a Vel and its
         // row has to go.
         w.storage_mut<Vel>()->insert(Entity{es[14].index, es[14].generation + 1}, Vel{14});
       }},
      {"changed through the storage itself", [](World& w, std::vector<Entity>& es) {
         w.storage_mut<Vel>()->remove(es[16]);
         w.storage_mut<Pos>()->insert(es[17], Pos{17});
       }},
      {"more changes than are redone one by one", [](World& w, std::vector<Entity>& es) {
         for (int round = 0; round < 3; ++round)
           for (int i = 0; i < 40; ++i) {
             w.remove<Vel>(es[std::size_t(i)]);
             if ((i + round) % 3) w.insert(es[std::size_t(i)], Vel{i});
           }
         // Entity 18 has a Vel after the loop above, as (18 + 2) % 3 is not 0, so these 2000
         // inserts replace a value in place. The 1100 rounds on entity 20 take its component away
         // and put it back each time.
         for (int i = 0; i < 2000; ++i) w.insert(es[18], Vel{i});
         for (int i = 0; i < 1100; ++i) {
           w.remove<Vel>(es[20]);
           w.insert(es[20], Vel{i});
         }
       }},
      {"the world cleared and filled again", [](World& w, std::vector<Entity>& es) {
         w.clear();
         for (std::size_t i = 0; i < es.size(); ++i) {
           // Reuse runs from the top, so es[0] now holds index 39 and es[39] index 0. From here
           // on, position in es runs against handle order.
           es[i] = w.spawn();
           if (i % 5) w.insert(es[i], Pos{int(i)});
         }
         for (std::size_t i = 1; i < es.size(); i += 2) w.insert(es[i], Vel{int(i)});
       }},
      {"the storage replaced whole", [](World& w, std::vector<Entity>& es) {
         // A separately built set is copied over the world's own, so the contents change without
         // the world's insert or remove being called.
         SparseSet<Vel> other;
         for (int i = 0; i < 40; i += 3) other.insert(es[std::size_t(i)], Vel{i});
         *w.storage_mut<Vel>() = other;
       }},
      {"one removed, then a storage appended from another world", [](World& w, std::vector<Entity>& es) {
         w.remove<Pos>(es[6]);
         World from;
         for (std::uint32_t i = 0; i < 40; ++i) {
           from.spawn();
           // Entity{i, 0} is the handle the new world's spawn has just given. Entities that
           // already have Vel here are passed over, so the append brings no second value for them.
           if (i % 4 == 1 && !w.has<Vel>(es[i])) from.insert(Entity{i, 0}, Vel{int(i)});
         }
         w.append_storage<Vel>(from, es);
       }},
  };
  World w;
  std::vector<Entity> es;
  for (int i = 0; i < 40; ++i) es.push_back(w.spawn());
  for (int i = 0; i < 40; ++i)
    if (i % 5) w.insert(es[std::size_t(i)], Pos{i});
  // Inserted from 38 down, so Vel's dense order opposes handle order. At the start the matches are
  // the even entities that are not multiples of 10.
  for (int i = 38; i >= 0; i -= 2) w.insert(es[std::size_t(i)], Vel{i});
  (void)w.query_rows<Pos, Vel>();
  for (const Case& c : cases) {
    c.change(w, es);
    // These rows end with the iteration, so nobody holds them when the next case changes the
    // world. Declared outside the loop, they would still be held during the change, which is
    // another situation.
    const auto rows = w.query_rows<Pos, Vel>();
    ASSERT_EQ(rows.entities(), (w.query2<Pos, Vel>())) << c.what;
    for (auto row : rows) {
      EXPECT_EQ(row.get<Pos>().get(), w.get<Pos>(row.entity()).get()) << c.what << " " << row.entity().to_string();
      EXPECT_EQ(row.get<Vel>().get(), w.get<Vel>(row.entity()).get()) << c.what << " " << row.entity().to_string();
    }
  }
}

// The rows of one query, `Ts`, against a new query's entities and the world's answers.
template <class... Ts>
void expect_rows_as_new(World& w, const std::string& what) {
  // The reference list comes from query, whose answer does not rest on rows made earlier.
  const std::vector<Entity> want = w.query<Ts...>();
  const auto rows = w.query_rows<Ts...>();
  ASSERT_EQ(rows.entities(), want) << what;
  ASSERT_EQ(rows.size(), want.size()) << what;
  std::size_t walked = 0;
  for (auto row : rows) {
    (
        [&] {
          // The fold over the comma operator calls this lambda once for each type in Ts. It
          // compares addresses, so a row pointing at a stale slot fails even where the values
          // agree.
          EXPECT_EQ(row.template get<Ts>().get(), w.get<Ts>(row.entity()).get()) << what << " " << row.entity().to_string();
        }(),
        ...);
    ++walked;
  }
  EXPECT_EQ(walked, want.size()) << what;
  // Probes indexing at the first row, a third in, halfway and at the end. With no rows, size() - 1
  // wraps round to the largest size_t, and the check inside the loop then skips all four.
  for (std::size_t i : {std::size_t{0}, want.size() / 3, want.size() / 2, want.size() - 1}) {
    if (i < want.size()) {
      EXPECT_EQ(rows[i].entity(), want[i]) << what << " row " << i;
    }
  }
}

// Rows kept from pass to pass stay what a new query would give however the world
// changes between: few changes and many, spread over the world, below and above the
// number past which the rows are made anew, and the number of gone rows past which
// they are packed again. The steps run in turn on one world, twice over, so the
// second round starts from what the first left.
TEST(Query, RowsKeptBetweenPassesMatchANewQuery) {
  // What happens to `count` of the entities from `first` on, `step` apart.
  enum class Act { lose_vel, get_vel, lose_pos, respawn_with_both, respawn_with_pos };
  // Describes the entities at positions first, first + step and so on in es. {lose_vel, 2, 1000,
  // 5} touches 2, 1002, 2002, 3002 and 4002.
  struct Spread {
    Act act;
    std::size_t first, step, count;
  };
  // The spreads are applied in their order, then other if one is given. That order is how a step
  // can take Vel away and give it back before the rows are asked for again.
  struct Step {
    const char* what;
    std::vector<Spread> spreads;
    void (*other)(World&, std::vector<Entity>&) = nullptr;
  };
  const Step steps[] = {
      {"values changed only", {}, [](World& w, std::vector<Entity>& es) { w.get_mut<Pos>(es[11])->x = -1; }},
      {"5 spread lose Vel", {{Act::lose_vel, 2, 1000, 5}}},
      {"the 5 get it back", {{Act::get_vel, 2, 1000, 5}}},
      {"300 spread lose Vel and get it back in one step", {{Act::lose_vel, 4, 18, 300}, {Act::get_vel, 4, 18, 300}}},
      {"600 spread lose Vel: gone rows kept as gaps", {{Act::lose_vel, 0, 8, 600}}},
      {"300 more: too many gaps, the rows packed", {{Act::lose_vel, 6, 8, 300}}},
      {"all 900 get Vel back, between rows with no gap beside", {{Act::get_vel, 0, 8, 600}, {Act::get_vel, 6, 8, 300}}},
      {"1500 lose Vel and get it back: more than are redone, the rows made anew",
       {{Act::lose_vel, 0, 4, 1500}, {Act::get_vel, 0, 4, 1500}}},
      {"40 odd entities get Vel: new rows between others", {{Act::get_vel, 1, 150, 40}}},
      {"50 spread lose Pos, the other listed type", {{Act::lose_pos, 10, 100, 50}}},
      {"30 despawned, their indices taken again with both types", {{Act::respawn_with_both, 12, 190, 30}}},
      {"20 despawned, their indices taken again with Pos only", {{Act::respawn_with_pos, 14, 290, 20}}},
      {"the last row a gap, then an entity spawned with both past it",
       {{Act::lose_vel, 5998, 1, 1}},
       [](World& w, std::vector<Entity>& es) {
         // Each despawn so far was followed by a spawn, so no index is free and these are new
         // ones: 6000 to 6020 in the first round. Only the last gets components, which leaves a
         // run of bare entities before the new row.
         for (int i = 0; i < 21; ++i) es.push_back(w.spawn());
         w.insert(es.back(), Pos{});
         w.insert(es.back(), Vel{});
       }},
      {"100 spawned with both, after all others", {},
       [](World& w, std::vector<Entity>& es) {
         for (int i = 0; i < 100; ++i) {
           es.push_back(w.spawn());
           w.insert(es.back(), Pos{});
           w.insert(es.back(), Vel{});
         }
       }},
      {"a later generation takes over a Vel slot of a listed entity", {},
       [](World& w, std::vector<Entity>& es) {
         w.storage_mut<Vel>()->insert(Entity{es[16].index, es[16].generation + 1}, Vel{});
       }},
      {"every Vel removed", {{Act::lose_vel, 0, 1, SIZE_MAX}}},
      {"Vel on every third again", {{Act::get_vel, 0, 3, SIZE_MAX}}},
  };
  const auto take = [](World& w, std::vector<Entity>& es, const Step& step) {
    for (const Spread& s : step.spreads)
      for (std::size_t i = s.first, done = 0; i < es.size() && done < s.count; i += s.step, ++done) {
        // Taken by reference, so that a respawn stores the new handle back in es and later steps
        // do not work with a dead one.
        Entity& e = es[i];
        if (s.act == Act::lose_vel) w.remove<Vel>(e);
        if (s.act == Act::get_vel) w.insert(e, Vel{});
        if (s.act == Act::lose_pos) w.remove<Pos>(e);
        if (s.act == Act::respawn_with_both || s.act == Act::respawn_with_pos) {
          w.despawn(e);
          e = w.spawn();  // the index just freed, a generation on
          w.insert(e, Pos{});
          if (s.act == Act::respawn_with_both) w.insert(e, Vel{});
        }
      }
    if (step.other) step.other(w, es);
  };
  World w;
  std::vector<Entity> es;
  for (int i = 0; i < 6000; ++i) {
    es.push_back(w.spawn());
    if (i % 7) w.insert(es.back(), Pos{i});
    if (i % 2 == 0) w.insert(es.back(), Vel{i});
  }
  // Of the 3000 even entities, 429 are multiples of 14 and lack Pos, so the first query starts
  // with 2571 rows and the one on Vel alone with 3000.
  expect_rows_as_new<Pos, Vel>(w, "at first");
  expect_rows_as_new<Vel, Pos>(w, "at first");
  expect_rows_as_new<Vel>(w, "at first");
  for (int round = 1; round <= 2; ++round)
    for (const Step& step : steps) {
      take(w, es, step);
      const std::string what = fmt::format("round {}: {}", round, step.what);
      expect_rows_as_new<Pos, Vel>(w, what);
      // The same two types in the other order, and then Vel alone, are checked after the same
      // step, so rows kept for one list of types must not stand in for another's.
      expect_rows_as_new<Vel, Pos>(w, what);
      expect_rows_as_new<Vel>(w, what);
    }
}

// The same through many rounds of mixed changes, each of a different size, drawn from
// a fixed sequence: gaps filled beside and away from their place, rows added among
// others and after all, indices taken again, one query's rows held while the world
// changes. In the large world, thousands of changes at a time.
TEST(Query, RowsKeptThroughMixedChangesMatchANewQuery) {
  struct Size {
    const char* what;
    int entities, rounds;
    std::size_t least_changes, spread;  // changes: least_changes << (0 to spread - 1)
    bool spawn_after;                  // some entities spawned with both after all others
  };
  // The small world makes between 1 and 1024 changes a round, 1 << 0 to 1 << 10; the large one
  // makes 9000, 18000 or 36000.
  const Size sizes[] = {
      {"small world", 3000, 120, 1, 11, false},
      {"large world", 600'000, 24, 9000, 3, true},
  };
  for (const Size& size : sizes) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < size.entities; ++i) {
      es.push_back(w.spawn());
      if (i % 3) w.insert(es.back(), Pos{i});
      if (i % 2) w.insert(es.back(), Vel{i});
    }
    // A fixed start makes each run draw the same sequence, so a failing round can be reached
    // again.
    std::uint64_t state = 12345;
    // A linear congruential generator that wraps modulo 2^64. Its low bits repeat after short
    // periods, so the top 31 are used. They reach far beyond the number of entities here; below
    // must not be 0.
    const auto next = [&](std::size_t below) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      return std::size_t(state >> 33) % below;
    };
    for (int round = 0; round < size.rounds; ++round) {
      // Rounds 0, 7, 14 and so on keep these rows alive across the changes, so an update in place
      // would show through them. In other rounds the object is empty and the next query finds no
      // holder.
      const auto held = round % 7 == 0 ? w.query_rows<Vel, Pos>() : QueryRows<Vel, Pos>();
      // A copy taken before the changes, to be compared with the held rows at the end of the
      // round.
      const std::vector<Entity> held_entities = held.entities();
      const std::size_t changes = size.least_changes << next(size.spread);
      for (std::size_t c = 0; c < changes; ++c) {
        Entity& e = es[next(es.size())];
        // Removing a component the entity lacks, or inserting over one it has, is allowed and may
        // come up here. About one draw in five respawns the entity, with each component then given
        // half the time.
        switch (next(5)) {
          case 0: w.remove<Vel>(e); break;
          case 1: w.insert(e, Vel{}); break;
          case 2: w.remove<Pos>(e); break;
          case 3: w.insert(e, Pos{}); break;
          default:
            w.despawn(e);
            e = w.spawn();
            if (next(2)) w.insert(e, Pos{});
            if (next(2)) w.insert(e, Vel{});
        }
      }
      // Up to 199 entities come after the others, and those where n is a multiple of 3 get both
      // types.
      if (size.spawn_after)
        for (std::size_t n = next(200); n-- > 0;) {
          es.push_back(w.spawn());
          if (n % 3 == 0) {
            w.insert(es.back(), Pos{});
            w.insert(es.back(), Vel{});
          }
        }
      const std::string what = fmt::format("{}, round {}, {} changes", size.what, round, changes);
      expect_rows_as_new<Pos, Vel>(w, what);
      expect_rows_as_new<Vel, Pos>(w, what);
      EXPECT_EQ(held.entities(), held_entities) << what << ": rows held stay as they were";
    }
  }
}

TEST(Query, RowsBorrowAsTheWorldDoes) {
  World w;
  Entity a = w.spawn();
  w.insert(a, Pos{1});
  w.insert(a, Vel{1});
  EXPECT_TRUE((w.query_rows<Pos, Outside>().empty()));  // no storage for the second type
  auto rows = w.query_rows<Pos, Vel>();
  ASSERT_EQ(rows.size(), 1u);
  {
    // The inner block bounds the exclusive borrow. While it lasts, reading through a row fails,
    // and so does asking for new rows, since making them has to read Pos.
    auto held = rows[0].get_mut<Pos>();
    EXPECT_EQ(fatal_message([&] { rows[0].get<Pos>(); }), "zub_test::Pos is already borrowed exclusively");
    EXPECT_EQ(fatal_message([&] { w.query_rows<Vel, Pos>(); }), "zub_test::Pos is already borrowed exclusively");
  }
  {
    auto shared = rows[0].get<Pos>();
    EXPECT_EQ(fatal_message([&] { w.remove<Pos>(a); }), "zub_test::Pos is already borrowed");
  }
  // rows still exists at this point, yet the remove succeeds: rows hold no borrow by themselves,
  // just the guards taken from them.
  EXPECT_TRUE(w.remove<Pos>(a));
  EXPECT_FALSE(rows[0].get_mut<Pos>());
  EXPECT_FALSE(w.storage<Pos>()->is_borrowed()) << "an empty answer keeps no borrow";
}

TEST(Query, EachWalksTheShortestStorageWithComponents) {
  World w;
  std::vector<Entity> es;
  for (int i = 0; i < 6; ++i) es.push_back(w.spawn());
  // Pos's dense order is 5, 1, 3, 0, 4. Vel's starts as 3, 0, 5, 2, and taking entity 0 out moves
  // 2 into its place.
  for (int i : {5, 1, 3, 0, 4}) w.insert(es[i], Pos{i});
  for (int i : {3, 0, 5, 2}) w.insert(es[i], Vel{10 * i});
  w.remove<Vel>(es[0]);  // Vel's dense order is now 3, 2, 5
  // The rows build on one another, so each expected order depends on the changes before it.
  struct Row {
    const char* step;
    void (*change)(World&, const std::vector<Entity>&);
    std::vector<std::uint32_t> pos_first, vel_first;  // entities visited, in order
  };
  const Row rows[] = {
      {"Vel shorter", [](World&, const std::vector<Entity>&) {}, {3, 5}, {3, 5}},
      {"equal lengths: the earlier type leads",
       [](World& w, const std::vector<Entity>& es) {
         // Brings Vel to 3, 2, 5, 1, 4, level with Pos at five. Led by Pos, the walk skips 0,
         // which has no Vel; led by Vel, it skips 2, which has no Pos.
         w.insert(es[1], Vel{10});
         w.insert(es[4], Vel{40});
       },
       {5, 1, 3, 4},
       {3, 5, 1, 4}},
      {"Pos shorter",
       [](World& w, const std::vector<Entity>& es) {
         w.remove<Pos>(es[5]);  // Pos's dense order becomes 4, 1, 3, 0
         w.remove<Pos>(es[0]);
       },
       {4, 1, 3},
       {4, 1, 3}},
  };
  for (const Row& row : rows) {
    row.change(w, es);
    std::vector<std::uint32_t> pos_first, vel_first;
    w.each<const Pos, const Vel>([&](Entity e, const Pos& p, const Vel& v) {
      EXPECT_EQ(p.x, int(e.index));
      EXPECT_EQ(v.v, 10 * int(e.index));
      pos_first.push_back(e.index);
    });
    w.each<const Vel, const Pos>([&](Entity e, const Vel&, const Pos&) { vel_first.push_back(e.index); });
    EXPECT_EQ(pos_first, row.pos_first) << row.step;
    EXPECT_EQ(vel_first, row.vel_first) << row.step;
  }
  // Changes through a plainly listed type stay.
  w.each<Pos, const Vel>([](Entity, Pos& p, const Vel& v) { p.x += v.v; });
  // Entity 3 had x = 3 and v = 30, hence 33.
  EXPECT_EQ(w.get<Pos>(es[3])->x, 33);
  int calls = 0;
  w.each<Pos, Outside>([&](Entity, Pos&, Outside&) { ++calls; });  // no storage for the second type
  EXPECT_EQ(calls, 0);
  const World& read_only = w;
  read_only.each<const Pos>([&](Entity, const Pos&) { ++calls; });
  // calls was still 0 after the walk over Outside, so the 3 comes from the entities left in Pos:
  // 4, 1 and 3.
  EXPECT_EQ(calls, 3);
}

TEST(Query, EachHoldsItsBorrowsForTheWalk) {
  World w;
  Entity a = w.spawn();
  w.insert(a, Pos{1});
  w.insert(a, Vel{2});
  std::string held = "zub_test::Pos is already borrowed exclusively";
  // A type listed plainly is borrowed exclusively for the whole walk and a const one is shared. So
  // even reading Pos fails inside, while Vel can be read but not taken for writing.
  w.each<Pos, const Vel>([&](Entity e, Pos&, const Vel&) {
    EXPECT_EQ(fatal_message([&] { w.insert(e, Pos{}); }), held);
    EXPECT_EQ(fatal_message([&] { w.get<Pos>(e); }), held);
    EXPECT_EQ(fatal_message([&] { w.get_mut<Vel>(e); }), "zub_test::Vel is already borrowed");
    EXPECT_EQ(fatal_message([&] { w.despawn(e); }), held);
    EXPECT_TRUE(w.get<Vel>(e));  // shared with the walk
  });
  // A failure inside the walk gives the borrows back as it leaves.
  EXPECT_THROW(w.each<Pos>([](Entity, Pos&) { throw FatalError("stop"); }), FatalError);
  EXPECT_TRUE(w.get_mut<Pos>(a));
  EXPECT_TRUE(w.get_mut<Vel>(a));
}

TEST(Borrows, ConflictsAreFatalDifferentTypesAreNot) {
  World w;
  Entity a = w.spawn(), b = w.spawn();
  w.insert(a, Pos{1});
  w.insert(a, Vel{1});
  {
    auto shared = w.get<Pos>(a);
    auto second = w.get<Pos>(a);  // two shared borrows are fine
    // Borrows are kept per storage, not per entity: b has no Pos, but asking to write still
    // collides with the guards on a's.
    EXPECT_EQ(fatal_message([&] { w.get_mut<Pos>(b); }), "zub_test::Pos is already borrowed");
    auto other = w.get_mut<Vel>(a);  // another storage
    EXPECT_TRUE(other);
    // Despawning needs all the storages, including those the entity has nothing in. Vel is held as
    // well, but Pos is the one reported.
    EXPECT_EQ(fatal_message([&] { w.despawn(b); }), "zub_test::Pos is already borrowed");
  }
  {
    auto excl = w.get_mut<Pos>(a);
    std::string held = "zub_test::Pos is already borrowed exclusively";
    EXPECT_EQ(fatal_message([&] { w.get<Pos>(a); }), held);
    // Even a yes or no question reads the storage, so it conflicts with an exclusive holder.
    EXPECT_EQ(fatal_message([&] { w.has<Pos>(a); }), held);
    EXPECT_EQ(fatal_message([&] { w.storage_ref<Pos>(); }), held);
    EXPECT_EQ(fatal_message([&] { w.query2<Vel, Pos>(); }), held);
    EXPECT_EQ(fatal_message([&] { w.insert(b, Pos{}); }), held);
  }
  // Every guard has ended: all of it works again.
  EXPECT_TRUE(w.get_mut<Pos>(a));
  EXPECT_TRUE(w.despawn(a));
}

TEST(Borrows, FailedDespawnChangesNothing) {
  World w;
  Entity e = w.spawn();
  w.insert(e, Pos{1});
  w.insert(e, Vel{2});
  {
    auto v = w.get<Vel>(e);  // the second storage is the borrowed one
    // Pos was created first and is free, so a despawn that removed as it went would have dropped
    // Pos before meeting the borrowed Vel. The checks below require that nothing was removed and
    // the entity still lives.
    EXPECT_EQ(fatal_message([&] { w.despawn(e); }), "zub_test::Vel is already borrowed");
  }
  EXPECT_TRUE(w.is_alive(e));
  EXPECT_TRUE(w.has<Pos>(e));
  EXPECT_TRUE(w.has<Vel>(e));
}

TEST(Borrows, MissReleasesAtOnce) {
  World w;
  Entity a = w.spawn(), b = w.spawn();
  w.insert(a, Pos{});
  // miss stays in scope through the next borrow, so this passes only if an empty result gave its
  // borrow back at once.
  auto miss = w.get<Pos>(b);
  EXPECT_FALSE(miss);
  EXPECT_TRUE(w.get_mut<Pos>(a));
}

TEST(Storage, WalkAndErasedInterface) {
  World w;
  for (int i = 0; i < 3; ++i) w.insert(w.spawn(), Pos{i});
  {
    // The block ends the exclusive borrow before storage_ref asks for a shared one.
    auto set = w.storage_mut<Pos>();
    set->each([](Entity, Pos& p) { p.x *= 10; });
  }
  int sum = 0;
  w.storage_ref<Pos>()->each([&](Entity, const Pos& p) { sum += p.x; });
  EXPECT_EQ(sum, 30);
  ComponentStorage* erased = w.component_storage(type_id<Pos>());
  ASSERT_NE(erased, nullptr);
  // The identity is that of the cell wrapping the storage, not of Pos, although the lookup above
  // goes by Pos.
  EXPECT_EQ(erased->type_identity(), type_id<StorageCell<Pos>>());
  EXPECT_EQ(erased->len(), 3u);
  EXPECT_TRUE(erased->contains({1, 0}));
  erased->remove_entity({0, 0});
  // Removing the first of 0, 1, 2 moves the last into its place, which gives 2, 1 rather than 1,
  // 2.
  EXPECT_EQ(erased->entity_list(), (std::vector<Entity>{{2, 0}, {1, 0}}));
  EXPECT_EQ(erased->as_concrete(), w.storage<Pos>());
}

}  // namespace
}  // namespace zub::ecs
