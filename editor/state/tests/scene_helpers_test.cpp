// The small helpers of renames and scene walks: hierarchy order and the rewrite of
// whole string values in a JSON value tree.

#include "editor_fixture.hpp"
#include "zub/editor/references.hpp"
#include "zub/json/reader.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, HierarchyOrderWalksRootsInRootOrderThenTheirSubtrees) {
  World& world = w();
  // Removes the scene entities the fixture may start with, so the expected order holds just the
  // ones made below.
  for (Entity e : hierarchy_order(world)) world.despawn(e);
  Entity a = world.spawn(), b = world.spawn(), c = world.spawn();
  for (Entity e : {a, b, c}) world.insert(e, scene::Transform{});
  world.insert(a, scene::RootOrder{1});
  world.insert(b, scene::RootOrder{0});
  // The child c has no RootOrder of its own; it is placed through its parent and so follows a,
  // while b comes first with root order 0.
  ASSERT_TRUE(scene::set_parent(world, c, a, 0));
  Entity no_transform = world.spawn();  // not part of the scene tree
  (void)no_transform;
  EXPECT_EQ(hierarchy_order(world), (std::vector<Entity>{b, a, c}));
}

TEST(RewriteValueReferences, WholeStringsOnlyAndNeverKeys) {
  auto tree = json::parse(R"({"entities": [
      {"script": {"path": "scripts/a.x", "values": {"other": "scripts/a.x.bak"}},
       "diagram": {"graph": "scripts/a.x"}, "scripts/a.x": 1, "list": ["x", ["scripts/a.x"]]}]})");
  ASSERT_TRUE(tree);
  // The three hits are the script path, the graph and the string in the nested list. The ".bak"
  // value merely starts with the old path, so it does not count.
  EXPECT_EQ(rewrite_value_references(*tree, "scripts/a.x", "scripts/b.x"), 3u);
  const json::Value& e = tree->find("entities")->as_array()[0];
  EXPECT_EQ(e.find("script")->find("path")->as_string(), "scripts/b.x");
  EXPECT_EQ(e.find("diagram")->find("graph")->as_string(), "scripts/b.x");
  EXPECT_EQ(e.find("script")->find("values")->find("other")->as_string(), "scripts/a.x.bak");
  EXPECT_TRUE(e.find("scripts/a.x"));  // the key stays
  EXPECT_EQ(e.find("list")->as_array()[1].as_array()[0].as_string(), "scripts/b.x");
  // A second pass finds nothing, since the old path is no longer a value anywhere in the tree.
  EXPECT_EQ(rewrite_value_references(*tree, "scripts/a.x", "scripts/b.x"), 0u);
  // A number is not compared by its printed form, so 5 does not match "5".
  json::Value number(5);
  EXPECT_EQ(rewrite_value_references(number, "5", "6"), 0u);
}

}  // namespace
}  // namespace zub::editor::testing
