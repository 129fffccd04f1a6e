/*
 * Checks parent links, child lists, subtree walks, despawning, activity, name look-up and world
 * placement on small hand-built worlds. The tests link entities with set_parent and read the
 * result from both ends: Parent on the child and the ordered list in the parent's Children. No
 * step here propagates transforms, so a test that needs a moved parent's world matrix writes its
 * GlobalTransform by hand.
 */
#include "zub/scene/hierarchy.hpp"

#include <gtest/gtest.h>

#include "zub/scene/transform.hpp"

namespace zub::scene {
namespace {

using List = std::vector<Entity>;

// Entities from make start without a parent, with a GlobalTransform that already agrees with their
// Transform.
struct Tree {
  World world;
  Entity make(const char* name) { return spawn_with_transform(world, name, Transform{}); }
};

TEST(Hierarchy, SpawnWithTransform) {
  World w;
  Transform t{{1, 2, 3}, Quat::identity(), {2, 2, 2}};
  Entity e = spawn_with_transform(w, "Box", t);
  EXPECT_EQ(w.get<Name>(e)->value, "Box");
  EXPECT_EQ(*w.get<Transform>(e), t);
  EXPECT_EQ(w.get<GlobalTransform>(e)->matrix, transform_matrix(t));
  EXPECT_FALSE(w.has<Parent>(e));
  EXPECT_FALSE(w.has<RootOrder>(e));
}

TEST(Hierarchy, RefusesLoops) {
  Tree t;
  Entity a = t.make("a"), b = t.make("b"), c = t.make("c");
  EXPECT_FALSE(set_parent(t.world, a, a, append_position));
  ASSERT_TRUE(set_parent(t.world, b, a, append_position));
  ASSERT_TRUE(set_parent(t.world, c, b, append_position));
  // The walk up from c meets b and then a, so the link is refused. That happens before
  // remove_parent runs, so a refused call leaves the existing links as they were.
  EXPECT_FALSE(set_parent(t.world, a, c, append_position));
  EXPECT_FALSE(t.world.has<Parent>(a));
  EXPECT_EQ(children_of(t.world, c), List{});
  // Moving c up under a takes it out of b, whose list then goes away.
  EXPECT_TRUE(set_parent(t.world, c, a, append_position));
  EXPECT_EQ(children_of(t.world, a), (List{b, c}));
  EXPECT_FALSE(t.world.has<Children>(b));
  EXPECT_EQ(t.world.get<Parent>(c)->entity, a);
}

TEST(Hierarchy, PositionsClampAndCountAmongOthers) {
  struct Row {
    std::uint64_t position;
    std::vector<int> expected;  // 0 x, 1 y, 2 z
  };
  // z is put into [x, y]: position 1 lands between them, and 7 is cut to the list's size, 2, which
  // is the end.
  const Row rows[] = {{1, {0, 2, 1}}, {0, {2, 0, 1}}, {7, {0, 1, 2}}, {append_position, {0, 1, 2}}};
  for (const Row& r : rows) {
    Tree t;
    Entity p = t.make("p");
    Entity kids[] = {t.make("x"), t.make("y"), t.make("z")};
    set_parent(t.world, kids[0], p, append_position);
    set_parent(t.world, kids[1], p, append_position);
    set_parent(t.world, kids[2], p, r.position);
    List expected;
    for (int i : r.expected) expected.push_back(kids[i]);
    EXPECT_EQ(children_of(t.world, p), expected) << r.position;
  }
  // Moving x within [x, y, z] of the same parent to position 2.
  Tree t;
  Entity p = t.make("p"), x = t.make("x"), y = t.make("y"), z = t.make("z");
  for (Entity e : {x, y, z}) set_parent(t.world, e, p, append_position);
  // x is taken out before the position is applied: [y, z] has size 2, so position 2 is the end.
  // Counted in the old list, the result would be [y, x, z].
  set_parent(t.world, x, p, 2);
  EXPECT_EQ(children_of(t.world, p), (List{y, z, x}));
}

TEST(Hierarchy, DetachingOnlyChildRemovesChildren) {
  Tree t;
  Entity p = t.make("p"), c = t.make("c");
  set_parent(t.world, c, p, append_position);
  remove_parent(t.world, c);
  EXPECT_FALSE(t.world.has<Children>(p));
  EXPECT_FALSE(t.world.has<Parent>(c));
  EXPECT_TRUE(children_of(t.world, p).empty());
  remove_parent(t.world, c);  // no parent: nothing happens
}

TEST(Hierarchy, SubtreeAndRecursiveDespawn) {
  Tree t;
  Entity top = t.make("top"), root = t.make("root"), b = t.make("b"), c = t.make("c"), d = t.make("d");
  Entity other = t.make("other");
  set_parent(t.world, root, top, append_position);
  set_parent(t.world, other, top, append_position);
  set_parent(t.world, b, root, append_position);
  set_parent(t.world, c, root, append_position);
  set_parent(t.world, d, b, append_position);
  // Pre-order with siblings in list order: the walk stacks children in reverse, so b comes off
  // first and its child d precedes c.
  EXPECT_EQ(collect_subtree(t.world, root), (List{root, b, d, c}));
  despawn_recursive(t.world, root);
  for (Entity e : {root, b, c, d}) EXPECT_FALSE(t.world.is_alive(e));
  // root is detached before anything is despawned, so top's list keeps no dead handle.
  EXPECT_EQ(children_of(t.world, top), (List{other}));
  EXPECT_EQ(t.world.entity_count(), 2u);
  // Despawned in pre-order: the indices come back last despawned first.
  EXPECT_EQ(t.world.spawn().index, c.index);
  EXPECT_EQ(t.world.spawn().index, d.index);

  std::uint64_t before = t.world.entity_count();
  despawn_recursive(t.world, root);  // dead: no change
  EXPECT_EQ(t.world.entity_count(), before);
  // The walk does not ask whether its root is alive; one without children yields just itself.
  EXPECT_EQ(collect_subtree(t.world, root), (List{root}));
}

// Several subtrees in one walk: each as collect_subtree gives it, one after another,
// also when one root lies inside an earlier root's subtree or has no children.
TEST(Hierarchy, SubtreesOfManyRootsInOneWalk) {
  Tree t;
  Entity a = t.make("a"), a1 = t.make("a1"), a2 = t.make("a2"), a11 = t.make("a11"), b = t.make("b"), c = t.make("c");
  set_parent(t.world, a1, a, append_position);
  set_parent(t.world, a2, a, append_position);
  set_parent(t.world, a11, a1, append_position);
  set_parent(t.world, c, b, append_position);
  struct Row {
    const char* what;
    List roots;
  } rows[] = {
      {"none", {}},
      {"one leaf", {a2}},
      {"roots in turn", {a, b}},
      {"a root inside an earlier subtree", {a, a1, b}},
      {"a leaf between", {b, a11, a}},
  };
  for (const Row& row : rows) {
    List want;
    std::vector<std::size_t> want_starts;
    // A root inside an earlier subtree is walked again, not skipped: {a, a1, b} lists a1 and a11
    // twice.
    for (Entity r : row.roots) {
      want_starts.push_back(want.size());
      const List one = collect_subtree(t.world, r);
      want.insert(want.end(), one.begin(), one.end());
    }
    List out{c};  // appended to what is there
    std::vector<std::size_t> starts;
    collect_subtrees_into(t.world, row.roots, out, &starts);
    want.insert(want.begin(), c);
    // c already sits at index 0 of out, so the starts move up by one: roots {a, b} give subtrees
    // of 4 and 2 entities, and starts 0 and 4 become 1 and 5.
    for (std::size_t& s : want_starts) ++s;
    EXPECT_EQ(out, want) << row.what;
    EXPECT_EQ(starts, want_starts) << row.what;
  }
}

TEST(Hierarchy, StaleLinksAfterPlainDespawn) {
  Tree t;
  Entity p = t.make("p"), c = t.make("c"), q = t.make("q");
  set_parent(t.world, c, p, append_position);
  t.world.despawn(p);
  // A plain despawn leaves the children alone, so c keeps a Parent naming a dead entity.
  EXPECT_EQ(t.world.get<Parent>(c)->entity, p);
  EXPECT_TRUE(is_active_in_hierarchy(t.world, c));
  t.world.insert(c, Inactive{});
  EXPECT_FALSE(is_active_in_hierarchy(t.world, c));
  t.world.remove<Inactive>(c);
  // remove_parent, called inside set_parent, takes the stale Parent off c and does not need p's
  // list to exist.
  EXPECT_TRUE(set_parent(t.world, c, q, append_position));
  EXPECT_EQ(children_of(t.world, q), (List{c}));
}

TEST(Hierarchy, LinkingDeadEntityIsTheStoresError) {
  Tree t;
  Entity p = t.make("p"), c = t.make("c");
  t.world.despawn(c);
  try {
    // p has no parent, so the loop check passes and the error comes from inserting Parent on c,
    // before p's Children is touched.
    set_parent(t.world, c, p, append_position);
    FAIL() << "no error";
  } catch (const ecs::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), fmt::format("insert zub_scene::Parent on dead entity {}", c));
  }
}

TEST(Hierarchy, FindByName) {
  Tree t;
  EXPECT_FALSE(find_entity_by_name(t.world, "x"));
  Entity first = t.make("Lamp"), second = t.make("Lamp");
  t.make("Other");
  // Both lamps match; the scan stops at the first in storage order, here the one spawned first.
  // Names must match whole and by case.
  EXPECT_EQ(find_entity_by_name(t.world, "Lamp"), first);
  EXPECT_FALSE(find_entity_by_name(t.world, "lamp"));
  EXPECT_FALSE(find_entity_by_name(t.world, "Lam"));
  t.world.despawn(first);
  EXPECT_EQ(find_entity_by_name(t.world, "Lamp"), second);
}

TEST(Hierarchy, SetWorldMatrix) {
  Tree t;
  Entity p = t.make("p"), c = t.make("c");
  t.world.get_mut<Transform>(p)->translation = {10, 0, 0};
  // set_world_matrix reads the parent's GlobalTransform, not its Transform, so the moved parent
  // needs its matrix refreshed first.
  t.world.get_mut<GlobalTransform>(p)->matrix = transform_matrix(*t.world.get<Transform>(p));
  set_parent(t.world, c, p, append_position);
  Mat4 target = transform_matrix({{10, 0, 0}, Quat::identity(), {1, 1, 1}});
  set_world_matrix(t.world, c, target);
  EXPECT_NEAR(t.world.get<Transform>(c)->translation.x, 0, 1e-6f);

  Entity bare = t.world.spawn();
  set_world_matrix(t.world, bare, target);  // no Transform: nothing happens
  EXPECT_FALSE(t.world.has<Transform>(bare));
}

TEST(Hierarchy, SetWorldMatrixUnderSingularParentStaysFinite) {
  Tree t;
  Entity p = t.make("p"), c = t.make("c");
  // The zero X scale makes the determinant zero, so mat4_inverse fails and set_world_matrix falls
  // back to the offset between the two positions.
  Transform flat{{1, 2, 3}, Quat::identity(), {0, 1, 1}};
  t.world.insert(p, flat);
  t.world.insert(p, GlobalTransform{transform_matrix(flat)});
  set_parent(t.world, c, p, append_position);
  set_world_matrix(t.world, c, transform_matrix({{4, 6, 8}, quat_from_axis_angle({0, 1, 0}, 1), {2, 2, 2}}));
  Transform local = *t.world.get<Transform>(c);
  EXPECT_TRUE(zub::is_finite(local.translation));
  EXPECT_EQ(local.rotation, Quat::identity());
  EXPECT_EQ(local.scale, (Vec3{1, 1, 1}));
  // {4, 6, 8} less {1, 2, 3}; the requested one-radian turn and scale of 2 are dropped.
  EXPECT_EQ(local.translation, (Vec3{3, 4, 5}));
}

TEST(Hierarchy, ActiveInHierarchyThroughTheInactiveStorageComingAndGoing) {
  Tree t;
  // g > p > c, and o on its own; before Inactive's storage exists, then with it
  // holding some, then emptied again.
  Entity g = t.make("g"), p = t.make("p"), c = t.make("c"), o = t.make("o");
  set_parent(t.world, p, g, append_position);
  set_parent(t.world, c, p, append_position);
  const Entity all[] = {g, p, c, o};
  struct Step {
    const char* what;
    std::vector<Entity> insert, remove;
    std::vector<bool> active;  // g, p, c, o
  };
  // Steps build on one another: marks left by one are still there for the next, so the expected
  // values describe the running state.
  const std::vector<Step> steps = {
      {"no storage", {}, {}, {true, true, true, true}},
      {"the one on its own", {o}, {}, {true, true, true, false}},
      {"and the grandparent", {g}, {}, {false, false, false, false}},
      {"the grandparent alone", {}, {o}, {false, false, false, true}},
      {"the child alone", {c}, {g}, {true, true, false, true}},
      {"an empty storage", {}, {c}, {true, true, true, true}},
      {"the parent", {p}, {}, {true, false, false, true}},
  };
  for (const Step& step : steps) {
    for (Entity e : step.insert) t.world.insert(e, Inactive{});
    for (Entity e : step.remove) t.world.remove<Inactive>(e);
    // Taken after the step's changes and released at the end of the loop body, so neither guard is
    // held while marks are inserted or removed. In the first step there is no Inactive storage,
    // and the pointer overload has to treat null as nothing inactive.
    auto parents = t.world.storage_ref<Parent>();
    auto inactive = t.world.storage_ref<Inactive>();
    for (std::size_t i = 0; i < std::size(all); ++i) {
      EXPECT_EQ(is_active_in_hierarchy(t.world, all[i]), step.active[i]) << step.what << ", entity " << i;
      // This overload has no shortcut for an empty storage, so the two must agree by different
      // routes.
      EXPECT_EQ(is_active_in_hierarchy(parents.get(), inactive.get(), all[i]), step.active[i]) << step.what << ", entity " << i;
    }
  }
}

TEST(Hierarchy, InactiveAncestor) {
  Tree t;
  Entity g = t.make("g"), p = t.make("p"), c = t.make("c");
  set_parent(t.world, p, g, append_position);
  set_parent(t.world, c, p, append_position);
  t.world.insert(g, Inactive{});
  EXPECT_FALSE(is_active_in_hierarchy(t.world, c));
  EXPECT_TRUE(world_has_inactive(t.world, g));
  // world_has_inactive looks at the entity's own mark only; c is inactive through g but carries
  // none.
  EXPECT_FALSE(world_has_inactive(t.world, c));
  t.world.remove<Inactive>(g);
  EXPECT_TRUE(is_active_in_hierarchy(t.world, c));
  EXPECT_EQ(world_get_parent(t.world, c), p);
  EXPECT_FALSE(world_get_parent(t.world, g));
}

}  // namespace
}  // namespace zub::scene
