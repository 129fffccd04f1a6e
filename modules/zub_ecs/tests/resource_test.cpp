/*
 * Checks the resources of a world, held one per type: replacing, removing, borrowing through
 * guards, taking out for a scope and dropping all at once. Misses and conflicts are compared as
 * message text, caught by fatal_message. Destruction is observed through the use count of a
 * shared_ptr or through Note, which writes its name to a list that the test owns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zub/ecs/world.hpp"

#include "fatal_message.hpp"

namespace zub::ecs {
namespace {

struct Clock {
  // The fatal messages name the resource by this string, not by the C++ type, so the expected
  // texts below depend on it.
  static constexpr std::string_view type_name = "zub_core::Time";
  int ticks = 0;
};
struct Log {
  static constexpr std::string_view type_name = "zub_core::Console";
  std::shared_ptr<int> counter;  // shows when a value is destroyed
};

using test::fatal_message;

TEST(Resources, SecondInsertReplacesAndDestroysFirst) {
  World w;
  auto first = std::make_shared<int>(1);
  w.insert_resource(Log{first});
  // Two owners: the local pointer and the stored Log. The count falls to 1 once the replaced Log
  // is destroyed.
  EXPECT_EQ(first.use_count(), 2);
  w.insert_resource(Log{std::make_shared<int>(2)});
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(*w.resource<Log>()->counter, 2);
}

TEST(Resources, RemoveAndMissing) {
  World w;
  EXPECT_FALSE(w.remove_resource<Clock>());
  w.insert_resource(Clock{3});
  auto out = w.remove_resource<Clock>();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->ticks, 3);
  EXPECT_FALSE(w.remove_resource<Clock>());
  // The get_ forms and has_resource report absence quietly, while resource and resource_mut throw.
  EXPECT_FALSE(w.get_resource<Clock>());
  EXPECT_FALSE(w.get_resource_mut<Clock>());
  EXPECT_FALSE(w.has_resource<Clock>());
  EXPECT_EQ(fatal_message([&] { w.resource<Clock>(); }), "missing resource zub_core::Time");
  EXPECT_EQ(fatal_message([&] { w.resource_mut<Clock>(); }), "missing resource zub_core::Time");
  w.insert_resource(Clock{4});
  EXPECT_EQ(w.resource<Clock>()->ticks, 4);
  EXPECT_EQ(w.get_resource<Clock>()->ticks, 4);
}

TEST(Resources, BorrowConflicts) {
  World w;
  w.insert_resource(Clock{});
  w.insert_resource(Log{});
  {
    auto a = w.resource<Clock>();
    auto b = w.resource<Clock>();  // two shared guards are fine
    EXPECT_EQ(fatal_message([&] { w.resource_mut<Clock>(); }), "zub_core::Time is already borrowed");
    // Borrows are tracked per resource: the shared guards on Clock do not stop an exclusive one on
    // Log.
    EXPECT_TRUE(w.resource_mut<Log>());
    EXPECT_TRUE(w.has_resource<Clock>());
    // Replacing or taking out a borrowed value would leave the guards dangling.
    EXPECT_EQ(fatal_message([&] { w.insert_resource(Clock{}); }), "zub_core::Time is already borrowed");
    EXPECT_EQ(fatal_message([&] { w.remove_resource<Clock>(); }), "zub_core::Time is already borrowed");
  }
  {
    auto m = w.resource_mut<Clock>();
    m->ticks = 9;
    // An empty result from get_resource means absent only; a conflict still throws.
    EXPECT_EQ(fatal_message([&] { w.get_resource<Clock>(); }), "zub_core::Time is already borrowed exclusively");
    EXPECT_TRUE(w.has_resource<Clock>());
  }
  // The exclusive guard ended with its block, so a shared borrow works again and sees the write.
  EXPECT_EQ(w.resource<Clock>()->ticks, 9);
}

TEST(Resources, TakenResourceGoesBackOnScopeExit) {
  World w;
  w.insert_resource(Clock{1});
  {
    auto taken = w.take_resource<Clock>();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(w.has_resource<Clock>());
    taken->ticks = 2;
  }
  EXPECT_EQ(w.resource<Clock>()->ticks, 2);

  // Also while a failure unwinds.
  try {
    // Unwinding destroys the guard before the handler is entered, so the changed value is back in
    // the world for the check that follows.
    auto taken = w.take_resource<Clock>();
    taken->ticks = 3;
    throw FatalError("boom");
  } catch (const FatalError&) {
  }
  EXPECT_EQ(w.resource<Clock>()->ticks, 3);

  // Absent: empty, and nothing appears afterwards.
  w.remove_resource<Clock>();
  { auto taken = w.take_resource<Clock>(); EXPECT_FALSE(taken); }
  EXPECT_FALSE(w.has_resource<Clock>());

  // release() keeps it out.
  w.insert_resource(Clock{5});
  {
    auto taken = w.take_resource<Clock>();
    // The value now belongs to the caller, and the guard's destructor has nothing left to put
    // back.
    auto kept = taken.release();
    EXPECT_EQ(kept->ticks, 5);
  }
  EXPECT_FALSE(w.has_resource<Clock>());
}

// Notes its name in `ended` when the last copy goes.
struct Note {
  std::vector<std::string>* ended;
  std::string name;
  ~Note() { ended->push_back(name); }
};
// Sharing the Note lets an Ends be copied or moved on its way into the world without a name being
// recorded; only the last owner's end counts.
struct Ends {
  std::shared_ptr<Note> note;
  Ends(std::vector<std::string>* ended, std::string name) : note(std::make_shared<Note>(ended, std::move(name))) {}
};
struct Audio : Ends {
  static constexpr std::string_view type_name = "zub_test::Audio";
  using Ends::Ends;
};
struct Saves : Ends {
  static constexpr std::string_view type_name = "zub_test::Saves";
  using Ends::Ends;
};
struct Mesh : Ends {
  static constexpr std::string_view type_name = "zub_test::Mesh";
  using Ends::Ends;
};

TEST(Resources, DroppedResourcesEndAsAtTheWorldsEndWhileComponentsStay) {
  auto fill = [](World& w, std::vector<std::string>& ended) {
    w.insert_resource(Saves{&ended, "saves"});
    w.insert_resource(Audio{&ended, "audio"});
    Entity e = w.spawn();
    w.insert(e, Mesh{&ended, "mesh"});
    return e;
  };
  // Declared before the world, as the notes write into it while the world is being destroyed.
  std::vector<std::string> at_end;
  {
    World w;
    fill(w, at_end);
  }
  std::vector<std::string> dropped;
  World w;
  Entity e = fill(w, dropped);
  w.drop_resources();
  EXPECT_FALSE(w.has_resource<Audio>());
  EXPECT_FALSE(w.has_resource<Saves>());
  ASSERT_TRUE(w.get<Mesh>(e));
  EXPECT_EQ(w.get<Mesh>(e)->note->name, "mesh");
  // With this entry added, the lists match only if the world's end destroys its resources first,
  // in the order drop_resources does, and the component last.
  dropped.push_back("mesh");  // what the world's end would still destroy
  EXPECT_EQ(dropped, at_end);

  // A guard still out would dangle.
  w.insert_resource(Clock{});
  // Named so that the borrow lasts through the next call; a temporary guard would already have
  // ended.
  auto held = w.resource<Clock>();
  EXPECT_EQ(fatal_message([&] { w.drop_resources(); }), "a resource is already borrowed");
}

}  // namespace
}  // namespace zub::ecs
