/*
 * Builds small worlds, runs the transform walk over them and compares the matrices that come out.
 * Transform and the Parent and Children links are the input; propagate_transforms carries them
 * down from the roots into GlobalTransform, and translation_of reads a position back. An edit to a
 * Transform shows in the matrices only after another walk, so checks on edited values come after
 * one. Root selection and order are tested first, then the walk, its skipping of still worlds and
 * its one-branch form, and last its registration as a system.
 */
#include <gtest/gtest.h>

#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"
#include "zub/scene/transform.hpp"

namespace zub::scene {
namespace {

using List = std::vector<Entity>;

TEST(RootOrder, SortsByKeyThenHandleMissingLast) {
  World w;
  Entity e[5];
  for (auto& x : e) x = spawn_with_transform(w, "", Transform{});
  // c = index 0 (none), b = 1 (1), d = 2 (0), a = 3 (1), x = 4 (largest value)
  w.insert(e[1], RootOrder{1});
  w.insert(e[2], RootOrder{0});
  w.insert(e[3], RootOrder{1});
  w.insert(e[4], RootOrder{UINT32_MAX});
  // Key 0 comes first, then e[1] and e[3] tie on key 1 and the lower handle wins. e[0] has no key
  // yet precedes e[4], because a missing key ranks level with UINT32_MAX and the handle decides
  // again.
  EXPECT_EQ(root_entities(w), (List{e[2], e[1], e[3], e[0], e[4]}));
}

TEST(RootOrder, OnlyParentlessEntitiesWithTransform) {
  World w;
  EXPECT_TRUE(root_entities(w).empty());
  propagate_transforms(w);  // nothing to do
  // Parentless but without a Transform, so it must not be listed.
  Entity bare = w.spawn();
  Entity p = spawn_with_transform(w, "p", Transform{});
  Entity c = spawn_with_transform(w, "c", Transform{});
  set_parent(w, c, p, append_position);
  w.insert(c, RootOrder{0});  // ignored on a child
  Entity orphan = spawn_with_transform(w, "o", Transform{});
  Entity gone = spawn_with_transform(w, "gone", Transform{});
  // Losing its parent to a despawn does not make the orphan a root, which leaves p alone in the
  // expected list.
  set_parent(w, orphan, gone, append_position);
  w.despawn(gone);
  EXPECT_EQ(root_entities(w), (List{p}));
  (void)bare;
}

TEST(Propagate, ParentTimesChild) {
  World w;
  Entity p = spawn_with_transform(w, "p", {{10, 0, 0}, Quat::identity(), {1, 1, 1}});
  Entity c = spawn_with_transform(w, "c", {{0, 5, 0}, Quat::identity(), {1, 1, 1}});
  set_parent(w, c, p, append_position);
  propagate_transforms(w);
  EXPECT_EQ(translation_of(w.get<GlobalTransform>(c)->matrix), (Vec3{10, 5, 0}));

  // A quarter turn about Z carries the child's local (0, 5, 0) to (-5, 0, 0); adding the parent's
  // (10, 0, 0) gives (5, 0, 0). The sine and cosine round, hence the tolerance here and the exact
  // comparison above.
  w.get_mut<Transform>(p)->rotation = quat_from_axis_angle({0, 0, 1}, 1.5707964f);
  propagate_transforms(w);
  Vec3 t = translation_of(w.get<GlobalTransform>(c)->matrix);
  EXPECT_NEAR(t.x, 5, 1e-5f);
  EXPECT_NEAR(t.y, 0, 1e-5f);
  EXPECT_NEAR(t.z, 0, 1e-5f);
}

// A still world leaves GlobalTransform untouched, so readers of its change count (the
// editor's kept view pictures) see that nothing moved; a move is written.
TEST(Propagate, OnlyMovedMatricesAreWritten) {
  World w;
  Entity p = spawn_with_transform(w, "p", {{10, 0, 0}, Quat::identity(), {1, 1, 1}});
  Entity c = spawn_with_transform(w, "c", {{0, 5, 0}, Quat::identity(), {1, 1, 1}});
  set_parent(w, c, p, append_position);
  propagate_transforms(w);
  auto changes = [&] { return w.storage_ref<GlobalTransform>()->changes(); };
  // The baseline is taken after the first walk, since that one still has the child's matrix to
  // bring up to date.
  const std::uint64_t still = changes();
  propagate_transforms(w);
  propagate_transforms(w);
  EXPECT_EQ(changes(), still);
  w.get_mut<Transform>(p)->translation.x = 11;
  propagate_transforms(w);
  // Only growth is checked, so the test does not depend on how many writes one move costs.
  EXPECT_GT(changes(), still);
  EXPECT_EQ(translation_of(w.get<GlobalTransform>(c)->matrix), (Vec3{11, 5, 0}));
}

// A still world is not walked again; every kind of change the walk reads, made after
// still walks, still reaches the matrices.
TEST(Propagate, EachChangeAfterStillWalksIsWalked) {
  // The change is a plain function pointer, so its lambdas cannot capture and must get the world
  // and entities as arguments. The text names the failing row.
  struct Case {
    const char* what;
    void (*change)(World&, Entity p, Entity c, Entity other);
    Vec3 child_at;
  };
  // Unchanged, the child sits at (10, 0, 0) + (0, 5, 0) = (10, 5, 0). Under the other parent it is
  // (-3, 5, 0), and with no parent its own (0, 5, 0). The last two rows damage only the output, so
  // the walk has to restore (10, 5, 0).
  const Case cases[] = {
      {"the parent's transform", [](World& w, Entity p, Entity, Entity) { w.get_mut<Transform>(p)->translation.x = 11; },
       {11, 5, 0}},
      {"the child's transform", [](World& w, Entity, Entity c, Entity) { w.get_mut<Transform>(c)->translation.y = 6; },
       {10, 6, 0}},
      {"another parent", [](World& w, Entity, Entity c, Entity o) { set_parent(w, c, o, append_position); },
       {-3, 5, 0}},
      {"no parent", [](World& w, Entity, Entity c, Entity) { remove_parent(w, c); }, {0, 5, 0}},
      {"its global matrix written by hand",
       [](World& w, Entity, Entity c, Entity) { w.get_mut<GlobalTransform>(c)->matrix = Mat4::identity(); },
       {10, 5, 0}},
      {"its global matrix removed", [](World& w, Entity, Entity c, Entity) { w.remove<GlobalTransform>(c); },
       {10, 5, 0}},
  };
  // A fresh world for each row keeps one change from hiding or causing the next.
  for (const Case& k : cases) {
    World w;
    Entity p = spawn_with_transform(w, "p", {{10, 0, 0}, Quat::identity(), {1, 1, 1}});
    Entity c = spawn_with_transform(w, "c", {{0, 5, 0}, Quat::identity(), {1, 1, 1}});
    Entity other = spawn_with_transform(w, "o", {{-3, 0, 0}, Quat::identity(), {1, 1, 1}});
    set_parent(w, c, p, append_position);
    // Repeated walks let the world settle first; a change made before that would be picked up even
    // if still worlds were never skipped.
    for (int i = 0; i < 3; ++i) propagate_transforms(w);
    k.change(w, p, c, other);
    propagate_transforms(w);
    // Guards the dereference below, which matters for the row that removes the component: the walk
    // must have put it back.
    ASSERT_TRUE(w.get<GlobalTransform>(c)) << k.what;
    EXPECT_EQ(translation_of(w.get<GlobalTransform>(c)->matrix), k.child_at) << k.what;
  }
}

TEST(Propagate, UnreachableEntitiesKeepTheirValue) {
  World w;
  Entity holder = w.spawn();  // no Transform: not a root, children unreachable
  Entity c = spawn_with_transform(w, "c", {{1, 1, 1}, Quat::identity(), {1, 1, 1}});
  // Both sides of the link are written directly, so the child is properly listed and only the
  // holder's lack of a Transform cuts it off.
  w.insert(holder, Children{{c}});
  w.insert(c, Parent{holder});
  Mat4 marker;
  // Element 12 is the x translation. Had the walk reached the child, its own x of 1 would have
  // replaced the 42.
  marker.m[12] = 42;
  w.insert(c, GlobalTransform{marker});
  propagate_transforms(w);
  EXPECT_EQ(w.get<GlobalTransform>(c)->matrix.m[12], 42.0f);

  // A stale child entry is skipped.
  Entity p = spawn_with_transform(w, "p", Transform{});
  Entity dead = spawn_with_transform(w, "d", Transform{});
  set_parent(w, dead, p, append_position);
  w.despawn(dead);
  propagate_transforms(w);
  // The walk must not attach a matrix to the despawned handle while going through p's children.
  EXPECT_FALSE(w.has<GlobalTransform>(dead));
}

TEST(Propagate, InsertsOnFirstReachThenOverwritesInPlace) {
  World w;
  // Assembled from plain inserts because spawn_with_transform already supplies a GlobalTransform,
  // and here the first walk has to add it.
  Entity p = w.spawn();
  w.insert(p, Transform{{1, 0, 0}, Quat::identity(), {1, 1, 1}});
  Entity c = w.spawn();
  w.insert(c, Transform{{0, 2, 0}, Quat::identity(), {1, 1, 1}});
  set_parent(w, c, p, append_position);
  propagate_transforms(w);
  ASSERT_TRUE(w.has<GlobalTransform>(c));
  EXPECT_EQ(translation_of(w.get<GlobalTransform>(c)->matrix), (Vec3{1, 2, 0}));
  // Copied into a vector, as the storage's own list could change along with the storage during the
  // next walk.
  auto dense_before = std::vector<Entity>(w.storage_ref<GlobalTransform>()->dense().begin(),
                                          w.storage_ref<GlobalTransform>()->dense().end());
  w.get_mut<Transform>(p)->translation = {3, 0, 0};
  propagate_transforms(w);
  EXPECT_EQ(translation_of(w.get<GlobalTransform>(c)->matrix), (Vec3{3, 2, 0}));
  auto dense_after = std::vector<Entity>(w.storage_ref<GlobalTransform>()->dense().begin(),
                                         w.storage_ref<GlobalTransform>()->dense().end());
  // Same entities in the same order: the second walk overwrote the values and neither added nor
  // reordered entries.
  EXPECT_EQ(dense_before, dense_after);
}

// One entity's branch brought up to date gives it and its ancestors, bit for bit, what
// the whole walk gives them, and leaves the rest alone; an entity the walk does not
// reach gets nothing.
TEST(Propagate, AboveOneEntityIsTheWalkOnItsBranch) {
  // Keeps a world together with its handles, so two identical builds can be compared entity by
  // entity.
  struct Made {
    World w;
    Entity root, mid, leaf, other, under_bare, orphan;
  };
  auto make = [](Made& m) {
    // Turns combined with uneven scales make the products round, so multiplying in a different
    // order would be likely to show in the exact comparisons below.
    const Quat turn = quat_from_axis_angle({0, 1, 0}, 0.3f);
    m.root = spawn_with_transform(m.w, "root", {{1, 2, 3}, turn, {2, 2, 2}});
    m.mid = spawn_with_transform(m.w, "mid", {{0.1f, 0, 0}, turn, {1, 0.5f, 1}});
    m.leaf = spawn_with_transform(m.w, "leaf", {{0, 0.7f, 0}, turn, {1, 1, 3}});
    m.other = spawn_with_transform(m.w, "other", {{5, 0, 0}, Quat::identity(), {1, 1, 1}});
    set_parent(m.w, m.mid, m.root, append_position);
    set_parent(m.w, m.leaf, m.mid, append_position);
    set_parent(m.w, m.other, m.root, append_position);
    Entity bare = m.w.spawn();  // no Transform: what hangs below it is not reached
    m.under_bare = spawn_with_transform(m.w, "under bare", Transform{});
    m.w.insert(bare, Children{{m.under_bare}});
    m.w.insert(m.under_bare, Parent{bare});
    Entity gone = spawn_with_transform(m.w, "gone", Transform{});
    m.orphan = spawn_with_transform(m.w, "orphan", Transform{});
    set_parent(m.w, m.orphan, gone, append_position);
    m.w.despawn(gone);
  };
  Made whole, branch;
  make(whole);
  make(branch);
  propagate_transforms(whole.w);
  // Dereferences without a check, so it may be used only on entities that hold a GlobalTransform;
  // spawn_with_transform gives these one from the start.
  const auto matrix = [](World& w, Entity e) { return w.get<GlobalTransform>(e)->matrix; };
  const auto found = propagate_transforms_above(branch.w, branch.leaf);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, matrix(whole.w, whole.leaf));
  for (auto [a, b] : {std::pair{whole.root, branch.root}, {whole.mid, branch.mid}, {whole.leaf, branch.leaf}})
    EXPECT_EQ(matrix(whole.w, a), matrix(branch.w, b));
  // The root's other child keeps the matrix it was spawned with.
  EXPECT_EQ(matrix(branch.w, branch.other), transform_matrix(*branch.w.get<Transform>(branch.other)));
  // Proves that the check above means something: the full walk does move this entity, since its
  // root is offset, turned and scaled by 2.
  EXPECT_FALSE(matrix(branch.w, branch.other) == matrix(whole.w, whole.other));
  // No root with a Transform lies above either entity, one hanging below a bare parent and one
  // below a despawned one. The call must return nothing and leave the stored matrix as it was.
  for (Entity e : {branch.under_bare, branch.orphan}) {
    const Mat4 before = matrix(branch.w, e);
    EXPECT_FALSE(propagate_transforms_above(branch.w, e).has_value());
    EXPECT_EQ(matrix(branch.w, e), before);
  }
}

TEST(Propagate, DeepChainNeedsNoRecursion) {
  World w;
  Entity prev = spawn_with_transform(w, "0", {{1, 0, 0}, Quat::identity(), {1, 1, 1}});
  // A walk that called itself per level would need 100000 nested frames here and could exhaust the
  // stack.
  for (int i = 1; i < 100000; ++i) {
    Entity e = spawn_with_transform(w, "", {{1, 0, 0}, Quat::identity(), {1, 1, 1}});
    // Linked by hand: set_parent's loop check walks the whole chain each time.
    w.insert(e, Parent{prev});
    w.insert(prev, Children{{e}});
    prev = e;
  }
  propagate_transforms(w);
  // Each link adds 1 to x. Whole numbers up to 2^24 are exact in a float, so the sum can be
  // compared without tolerance.
  EXPECT_EQ(translation_of(w.get<GlobalTransform>(prev)->matrix).x, 100000.0f);
}

TEST(SceneModule, RegistersOnceAndRunsWhilePaused) {
  core::App app;
  add_module(app, scene_module());
  // Adding the module a second time must change nothing; the checks below would otherwise find a
  // second system or module name.
  add_module(app, scene_module());
  // Stops the test on a wrong size, because the lines below index into the schedule.
  ASSERT_EQ(app.schedule.size(), 1u);
  EXPECT_EQ(app.schedule[0].first, core::Stage::PostUpdate);
  ASSERT_EQ(app.schedule[0].second.size(), 1u);
  EXPECT_EQ(app.schedule[0].second[0].name, "propagate_transforms");
  EXPECT_FALSE(app.schedule[0].second[0].pausable);
  EXPECT_EQ(app.module_names, (std::vector<std::string>{"scene"}));

  app.paused = true;
  Entity e = spawn_with_transform(app.world, "e", Transform{});
  // Moved after spawning, so the stored matrix still has z = 0 and 7 can only appear if the system
  // ran in the paused frame.
  app.world.get_mut<Transform>(e)->translation = {0, 0, 7};
  core::run_frame(app, 0.016f);
  EXPECT_EQ(translation_of(app.world.get<GlobalTransform>(e)->matrix).z, 7.0f);
}

}  // namespace
}  // namespace zub::scene
