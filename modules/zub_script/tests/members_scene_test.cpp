// Scene, Entity and Transform members run from small scripts: their results, their
// effect on the store and the queued requests, and their argument errors.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/scene/transform.hpp"

namespace zub::script::test {
namespace {

// Exercises the members that look up, rename, move and destroy entities and that ask for scene
// changes. Snippets run as a chosen entity of a small hierarchy, and the tests compare the
// returned text and then the store. Changes to transforms and names take effect at once, while
// destroying and scene loading are queued in w.requests until apply_requests runs. World positions
// depend on the last propagation, which the fixture runs once at the end of its setup.
struct Row {
  const char* body;
  const char* expected;  // the result's text, or "error: ..."
};

// Kid is a child of Box, so its (0, 5, 0) is local and its world position is (10, 5, 0). The two
// twins share a name to test lookups with duplicates.
class SceneMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    hero = w.spawn("Hero", {1, 2, 3});
    box = w.spawn("Box", {10, 0, 0});
    child = w.spawn("Kid", {0, 5, 0});
    scene::set_parent(w.world(), child, box, scene::append_position);
    twin_a = w.spawn("Twin");
    twin_b = w.spawn("Twin");
    // Spawned through the world itself, without a name, to cover entities that have no Name
    // component. It needs its Transform added by hand.
    unnamed = w.world().spawn();
    w.world().insert(unnamed, scene::Transform{});
    // This must follow the parenting and the last added transform, since the tests read world
    // positions without propagating again.
    scene::propagate_transforms(w.world());
  }
  // The caller is a parameter because Entity and Transform members act on the entity that runs the
  // script.
  void check(std::span<const Row> rows, Entity self) {
    for (const Row& r : rows) EXPECT_EQ(w.run(self, "Scene Entity Transform", r.body), r.expected) << r.body;
  }
  ScriptWorld w;
  Entity hero, box, child, twin_a, twin_b, unnamed;
};

TEST_F(SceneMembers, ReadsAndArgumentErrors) {
  // With two twins, Find gives the first one that FindAll lists. Exists answers FALSE for a
  // missing or fractional id, where Name reports an error. Position refuses an argument but Up
  // ignores it. Forward is -Z, which the rotation checks further down rely on.
  const Row rows[] = {
      {"GIVE Scene.Name(Scene.Find(\"Box\"))", "Box"},
      {"GIVE Scene.Find(\"Nobody\")", "NULL"},
      {"GIVE Scene.Find(3)", "error: Scene.Find: Find(\"Name\")"},
      {"GIVE Scene.Find(\"Twin\") == Scene.FindAll(\"Twin\")[0]", "TRUE"},
      {"GIVE Scene.Exists()", "FALSE"},
      {"GIVE Scene.Exists(3.5)", "FALSE"},
      {"GIVE Scene.Exists(Entity.Id)", "TRUE"},
      {"GIVE Scene.Name()", "error: Scene.Name: Name(id)"},
      {"GIVE Scene.Name(2.5)", "error: Scene.Name: expected an entity id (INTEGER)"},
      {"GIVE Scene.Name(4000)", "error: Scene.Name: entity 4000 does not exist"},
      {"GIVE Scene.Current", ""},
      {"GIVE Scene.Position(Scene.Find(\"Box\"))", "(10.0, 0.0, 0.0)"},
      {"GIVE Scene.Position()", "error: Scene.Position: Scene.Position(id, ...)"},
      {"GIVE Scene.Wobble(Entity.Id)", "error: Scene.Wobble: unknown member `Wobble`"},
      {"GIVE Entity.Name", "Hero"},
      {"GIVE Entity.Parent", "NULL"},
      {"GIVE LENGTH(Entity.Children)", "0"},
      {"GIVE Scene.Name(Entity.Id)", "Hero"},
      {"GIVE Entity.SetName()", "error: Entity.SetName: SetName(\"Name\")"},
      {"GIVE Entity.Fly()", "error: Entity.Fly: unknown member `Fly`"},
      {"GIVE Transform.Position", "(1.0, 2.0, 3.0)"},
      {"GIVE Transform.Position(1)", "error: Transform.Position: Position takes no arguments"},
      {"GIVE Transform.Scale", "(1.0, 1.0, 1.0)"},
      {"GIVE Transform.Forward", "(0.0, 0.0, -1.0)"},
      {"GIVE Transform.Up(5)", "(0.0, 1.0, 0.0)"},
      {"GIVE Transform.Right", "(1.0, 0.0, 0.0)"},
      {"GIVE Transform.WorldPosition", "(1.0, 2.0, 3.0)"},
      {"GIVE Transform.Move(VECTOR(1, 2), 3)", "error: Transform.Move: x must be a number, got VECTOR"},
      {"GIVE Transform.SetPosition(1, 2, 3, 4)", "error: Transform.SetPosition: expected a VECTOR or (x, y, z)"},
      {"GIVE Transform.SetScale(\"big\")", "error: Transform.SetScale: expected a VECTOR or (x, y, z)"},
      {"GIVE Transform.Spin()", "error: Transform.Spin: unknown member `Spin`"},
      {"GIVE Scene.Load(3)", "error: Scene.Load: Scene.Load(\"scenes/name\")"},
  };
  check(rows, hero);
  // A scene path that leaves the project is refused before anything is queued.
  std::string outside = w.run(hero, "Scene", "GIVE Scene.Load(\"../outside\")");
  EXPECT_TRUE(outside.starts_with("error: Scene.Load: ")) << outside;
  EXPECT_TRUE(w.requests.empty());
}

TEST_F(SceneMembers, UnnamedEntityAndChildren) {
  // Without a Name component, Entity.Name falls back to the entity's own text form.
  EXPECT_EQ(w.run(unnamed, "Entity", "GIVE Entity.Name"), unnamed.to_string());
  EXPECT_EQ(w.run(hero, "Scene", fmt::format("GIVE Scene.Name({})", entity_id(unnamed))), "");
  // SetName returns NULL but adds no Name component to an entity that lacks one, as the next check
  // shows.
  EXPECT_EQ(w.run(unnamed, "Entity", "GIVE Entity.SetName(42)"), "NULL");
  EXPECT_FALSE(w.world().has<scene::Name>(unnamed));
  EXPECT_EQ(w.run(box, "Entity Scene", "GIVE Scene.Name(Entity.Children[0])"), "Kid");
  EXPECT_EQ(w.run(child, "Entity Scene", "GIVE Scene.Name(Entity.Parent)"), "Box");
  // A child's WorldPosition is its parent's placement plus its own.
  EXPECT_EQ(w.run(child, "Transform", "GIVE Transform.WorldPosition"), "(10.0, 5.0, 0.0)");
}

TEST_F(SceneMembers, ChangesTheStore) {
  // Move(1, 1) takes the missing z as 0, so (1, 2, 3) becomes (2, 3, 3), and the read in the same
  // snippet sees it. A single number for SetScale fills all three axes. The 42 is stored as the
  // text "42".
  EXPECT_EQ(w.run(hero, "Transform Entity",
                  "Transform.Move(1, 1)\nTransform.SetScale(2)\nEntity.SetName(42)\nGIVE Transform.Position"),
            "(2.0, 3.0, 3.0)");
  EXPECT_EQ(w.world().get<scene::Transform>(hero)->scale, (Vec3{2, 2, 2}));
  EXPECT_EQ(w.world().get<scene::Name>(hero)->value, "42");
  // Two numbers are not spread over the axes: the missing z becomes 0, so the scale is flat along
  // z.
  EXPECT_EQ(w.run(hero, "Transform", "Transform.SetScale(2, 3)\nGIVE Transform.Scale"), "(2.0, 3.0, 0.0)");
  EXPECT_EQ(w.run(hero, "Transform", "Transform.Scale: 4\nGIVE Transform.Scale"), "(4.0, 4.0, 4.0)");
  // WorldPosition shows the last propagation, not the Move of this call.
  EXPECT_EQ(w.run(hero, "Transform", "Transform.SetPosition(VECTOR(0, 0, 0))\nGIVE Transform.WorldPosition"),
            "(1.0, 2.0, 3.0)");

  std::string angles = w.run(hero, "Transform", "Transform.SetRotation(10, 20, 30)\nGIVE Transform.Rotation");
  // The rotation is turned back into degrees and compared with a tolerance, as the round trip
  // through a quaternion isn't exact.
  Vec3 e = scene::transform_euler_degrees(w.world().get<scene::Transform>(hero)->rotation);
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);

  // Rotate adds to the present rotation. Starting from zero, two quarter turns about Y make 180
  // degrees and take forward from -Z to +Z, hence z = 1.
  w.run(hero, "Transform", "Transform.SetRotation(0, 0, 0)\nTransform.Rotate(0, 90, 0)\nTransform.Rotate(0, 90, 0)");
  Vec3 forward = rotate(w.world().get<scene::Transform>(hero)->rotation, {0, 0, -1});
  EXPECT_NEAR(forward.z, 1, 1e-5);

  // The Scene form takes an id first, so hero's script moves Box and not itself.
  w.run(hero, "Scene", fmt::format("Scene.SetPosition({}, 7, 8, 9)", entity_id(box)));
  EXPECT_EQ(w.world().get<scene::Transform>(box)->translation, (Vec3{7, 8, 9}));

  // LookAt with one target faces it with +Y up.
  w.run(hero, "Transform", "Transform.SetPosition(0, 0, 0)\nTransform.LookAt(VECTOR(5, 0, 0))");
  // The target lies 5 units along +X, so the unit forward vector has x = 1.
  forward = rotate(w.world().get<scene::Transform>(hero)->rotation, {0, 0, -1});
  EXPECT_NEAR(forward.x, 1, 1e-5);
}

TEST_F(SceneMembers, DestroyAndScenesAreQueued) {
  // Both destroy calls only queue a request. Box therefore still exists for the rest of the
  // snippet, even after its own Destroy.
  EXPECT_EQ(w.run(hero, "Scene Entity",
                  fmt::format("Scene.Destroy({})\nEntity.Destroy()\nGIVE Scene.Exists({})", entity_id(box),
                              entity_id(box))),
            "TRUE");
  // Two requests, not three: Kid isn't queued separately although it goes with Box. ASSERT_EQ also
  // protects the indexing below.
  ASSERT_EQ(w.requests.size(), 2u);
  EXPECT_EQ(std::get<DestroyRequest>(w.requests[0]).entity, box);
  EXPECT_EQ(std::get<DestroyRequest>(w.requests[1]).entity, hero);
  w.apply_requests();
  EXPECT_FALSE(w.world().is_alive(box));
  EXPECT_FALSE(w.world().is_alive(child));  // with its subtree
  EXPECT_FALSE(w.world().is_alive(hero));

  // Hero is dead by now, so another entity has to run the remaining script.
  Entity other = w.spawn("Other");
  // apply_requests passes the scene requests on to this resource, so it is inserted before they
  // are applied.
  w.world().insert_resource(gamesys::SceneRequests{});
  EXPECT_EQ(w.run(other, "Scene", "Scene.Load(\"scenes/two\")\nScene.LoadAdditive(\"scenes/hud\")\n"
                                  "GIVE Scene.Unload(\"scenes/hud\")"),
            "NULL");
  w.apply_requests();
  auto queued = w.world().resource<gamesys::SceneRequests>();
  // The three requests keep the order of the calls. Load becomes a Switch, LoadAdditive an Add.
  ASSERT_EQ(queued->requests.size(), 3u);
  EXPECT_EQ(queued->requests[0].kind, gamesys::SceneRequestKind::Switch);
  EXPECT_EQ(queued->requests[1].kind, gamesys::SceneRequestKind::Add);
  EXPECT_EQ(queued->requests[2].kind, gamesys::SceneRequestKind::Unload);
  EXPECT_EQ(queued->requests[2].path, "scenes/hud");
}

TEST_F(SceneMembers, CurrentSceneName) {
  gamesys::LoadedScenes loaded;
  // The stored path has the .zscene ending, but Current gives it back without, in the form
  // Scene.Load is called with elsewhere in these tests.
  loaded.scenes.push_back({"scenes/level1.zscene", {}});
  w.world().insert_resource(std::move(loaded));
  EXPECT_EQ(w.run(hero, "Scene", "GIVE Scene.Current"), "scenes/level1");
}

// ToWorld adds Kid's world position to the point, (1, 0, 0) + (10, 5, 0) = (11, 5, 0), while
// ToWorldDirection leaves out the offset and keeps the length of 2. SetWorldPosition converts
// back: (10, 5, 0) under Box is local (0, 5, 0). Its result shows in WorldPosition within the same
// snippet, unlike that of SetPosition.
TEST_F(SceneMembers, WorldSpaceMembers) {
  // Kid sits at (0, 5, 0) under Box at (10, 0, 0).
  const Row rows[] = {
      {"GIVE Transform.ToWorld(VECTOR(1, 0, 0))", "(11.0, 5.0, 0.0)"},
      {"GIVE Transform.ToLocal(Transform.ToWorld(VECTOR(1, 2, 3)))", "(1.0, 2.0, 3.0)"},
      {"GIVE Transform.ToWorldDirection(VECTOR(0, 0, 2))", "(0.0, 0.0, 2.0)"},
      {"GIVE Transform.WorldRotation", "(0.0, 0.0, 0.0)"},
      {"GIVE Transform.ToWorld(1)", "error: Transform.ToWorld: the point must be a VECTOR"},
      {"GIVE Transform.LookAt(VECTOR(1, 0, 0), 3)", "error: Transform.LookAt: up must be a VECTOR"},
      {"GIVE Transform.TurnToward(VECTOR(1, 0, 0))",
       "error: Transform.TurnToward: the most degrees to turn must be a number"},
      {"Transform.SetWorldPosition(10, 5, 0)\nGIVE Transform.Position", "(0.0, 5.0, 0.0)"},
      {"Transform.SetWorldPosition(VECTOR(12, 5, 0))\nGIVE Transform.WorldPosition", "(12.0, 5.0, 0.0)"},
  };
  check(rows, child);

  // With no Transform, ToWorld returns the point as it came and WorldRotation is zero, but LookAt
  // and Position report errors.
  Entity bare = w.world().spawn();
  EXPECT_EQ(w.run(bare, "Transform", "GIVE Transform.ToWorld(VECTOR(1, 2, 3))"), "(1.0, 2.0, 3.0)");
  EXPECT_EQ(w.run(bare, "Transform", "GIVE Transform.WorldRotation"), "(0.0, 0.0, 0.0)");
  EXPECT_EQ(w.run(bare, "Transform", "GIVE Transform.LookAt(VECTOR(1, 0, 0), VECTOR(0, 1, 0))"),
            "error: Transform.LookAt: no transform");
  EXPECT_EQ(w.run(bare, "Transform", "GIVE Transform.Position"), "error: Transform.Position: entity has no transform");
}

TEST_F(SceneMembers, LookAtAndTurnToward) {
  // Reads the rotation anew at each call, so it can be used after every script run.
  auto forward = [&] { return rotate(w.world().get<scene::Transform>(hero)->rotation, {0, 0, -1}); };
  w.run(hero, "Transform", "Transform.SetPosition(0, 0, 0)");
  // Up parallel to the direction falls back to another up.
  w.run(hero, "Transform", "Transform.LookAt(VECTOR(0, 0, -5), VECTOR(0, 0, 1))");
  EXPECT_NEAR(forward().z, -1, 1e-5);
  // Target at the position: nothing changes.
  scene::Transform before = *w.world().get<scene::Transform>(hero);
  w.run(hero, "Transform", "Transform.LookAt(VECTOR(0, 0, 0), VECTOR(0, 1, 0))");
  // The whole transform is compared, so a change to position or scale would be caught as well as
  // one to rotation.
  EXPECT_EQ(*w.world().get<scene::Transform>(hero), before);

  w.run(hero, "Transform", "Transform.TurnToward(VECTOR(5, 0, 0), 0)");
  EXPECT_NEAR(forward().z, -1, 1e-5);
  // A negative limit acts like 0: hero neither turns toward the target nor away from it.
  w.run(hero, "Transform", "Transform.TurnToward(VECTOR(5, 0, 0), -10)");
  EXPECT_NEAR(forward().z, -1, 1e-5);
  // From -Z to +X is 90 degrees. A limit of 45 stops halfway, where x is the sine of 45 degrees,
  // the square root of 0.5.
  w.run(hero, "Transform", "Transform.TurnToward(VECTOR(5, 0, 0), 45)");
  EXPECT_NEAR(forward().x, std::sqrt(0.5f), 1e-4);
  // Only 45 degrees are left, so a limit of 180 ends at the target and doesn't overshoot.
  w.run(hero, "Transform", "Transform.TurnToward(VECTOR(5, 0, 0), 180)");
  EXPECT_NEAR(forward().x, 1, 1e-5);
}

}  // namespace
}  // namespace zub::script::test
