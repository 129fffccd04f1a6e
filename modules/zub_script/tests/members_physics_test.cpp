// Physics, Collider and Terrain members run from scripts against a real physics
// state: queries hit the expected entities, body and collider settings change the
// components, and the body commands wait for the next step.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/collider/state.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::script::test {
namespace {

using gamesys::physics::BoxShape;
using gamesys::physics::Collider;
using gamesys::physics::RigidBody;

// Drives the physics, collider and terrain modules against a small scene with known distances. The
// fixture stores a physics state as a resource, adds box colliders and syncs them into that state,
// and the queries then run from scripts on Self. Collider settings can be read back within the
// same snippet, whereas velocities are queued and show up only after another sync_physics. Tests
// that change a body therefore call sync_physics themselves between writing and reading.
struct Row {
  const char* body;
  const char* expected;
};

// Self sits at the origin on layer 0. The top of Floor is at y = -5 + 0.5 = -4.5, and the near
// face of Crate is at z = -10 + 0.5 = -9.5 on layer 3. The expected distances follow from these
// numbers, so moving or resizing a box means working them out again.
class PhysicsMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = collider::new_physics_state();
    s->enabled = true;
    // The raw pointer has to be taken before the move on the next line, which leaves s null. The
    // Physics resource owns the state, so the pointer is good only as long as that resource stays
    // in the world.
    state = s.get();
    w.world().insert_resource(collider::Physics{std::move(s)});
    w.world().insert_resource(collider::CollisionEvents{});
    self = add("Self", {0, 0, 0}, 0);
    floor = add("Floor", {0, -5, 0}, 0, Vec3{20, 1, 20});
    crate = add("Crate", {0, 0, -10}, 3);
    // Only Self gets a body. It must be in place before the sync below, which brings the colliders
    // and the body into the physics state.
    w.world().insert(self, RigidBody{});
    collider::sync_physics(*state, w.world());
  }
  // The size is the full edge length, not half of it: a height of 1 puts the surfaces 0.5 from the
  // centre.
  Entity add(std::string_view name, Vec3 at, std::uint8_t layer, Vec3 size = {1, 1, 1}) {
    Entity e = w.spawn(name, at);
    Collider c;
    c.shape = BoxShape{size};
    c.layer = layer;
    w.world().insert(e, c);
    return e;
  }
  void check(std::span<const Row> rows) {
    for (const Row& r : rows) EXPECT_EQ(w.run(self, "Physics Collider Scene", r.body), r.expected) << r.body;
  }
  ScriptWorld w;
  collider::PhysicsState* state = nullptr;
  Entity self, floor, crate;
};

TEST_F(PhysicsMembers, RaycastsHitTheExpectedEntity) {
  // Distances are in world units even if the direction isn't of unit length: (0, -3, 0) still
  // gives 4.5. Crate is 9.5 away, so a limit of 5 misses it. The swept sphere of radius 0.5
  // touches it at about 9. A zero direction gives NULL. Layers may be one number or a list: [0, 1]
  // leaves out Crate on layer 3, and both an empty list and layer 40 match nothing. FindNear also
  // leaves out the caller.
  const Row rows[] = {
      // Starting inside its own box, the caller is never reported.
      {"OBJECT hit: Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, -1))\nGIVE Scene.Name(hit[\"Entity\"])", "Crate"},
      {"OBJECT hit: Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, -3, 0))\nGIVE hit[\"Distance\"]", "4.5"},
      {"OBJECT hit: Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, -1, 0))\nGIVE hit[\"Normal\"]", "(0.0, 1.0, 0.0)"},
      {"GIVE Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, -1), 5)", "NULL"},
      {"GIVE Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, 0))", "NULL"},
      {"GIVE Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, -1), \"far\")",
       "error: Physics.Raycast: maxDistance must be a number, got STRING"},
      {"GIVE Physics.Raycast(VECTOR(0, 0, 0))",
       "error: Physics.Raycast: Raycast(VECTOR origin, VECTOR direction[, FLOAT max])"},
      // Four arguments: the layered form.
      {"GIVE Scene.Name(Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, -1), 50, 3)[\"Entity\"])", "Crate"},
      {"GIVE Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, -1), 50, [0, 1])", "NULL"},
      {"GIVE Physics.Raycast(VECTOR(0, 0, 0), VECTOR(0, 0, -1), 50, 3.5)",
       "error: Physics.Raycast: layers are numbers 0-31"},
      {"GIVE Physics.Raycast(1, VECTOR(0, 0, -1), 50, 3)", "error: Physics.Raycast: the origin must be a VECTOR"},
      {"GIVE Physics.SweepSphere(VECTOR(0, 0, 0), VECTOR(0, 0, -1), 0.5, \"x\")[\"Distance\"] > 8", "TRUE"},
      {"GIVE LENGTH(Physics.FindNear(VECTOR(0, 0, 0), 1))", "0"},
      {"GIVE Scene.Name(Physics.FindNear(VECTOR(0, -5, 0), 1)[0])", "Floor"},
      {"GIVE Physics.FindNear(VECTOR(0, -5, 0), 1, [])", "[]"},
      {"GIVE Physics.FindNear(VECTOR(0, -5, 0), 1, 40)", "[]"},
      {"GIVE Physics.FindNear(VECTOR(0, -5, 0))", "error: Physics.FindNear: the radius must be a number"},
  };
  check(rows);
}

TEST_F(PhysicsMembers, BodiesAndGravity) {
  // The table is declared here but runs after the velocity checks, because one of its rows turns
  // the body Static. A mass of 0 is raised to about 0.001. The long decimals come from float
  // values printed with the precision of a double. A gravity scale of -2 is kept.
  const Row rows[] = {
      {"GIVE Physics.SetVelocity(\"x\")", "error: Physics.SetVelocity: expected a VECTOR or (x, y, z)"},
      {"GIVE Physics.Gravity", "(0.0, -9.8100004196167, 0.0)"},
      {"Physics.SetGravity(0, -1, 0)\nGIVE Physics.Gravity", "(0.0, -1.0, 0.0)"},
      {"GIVE Physics.Touching()", "error: Physics.Touching: Touching(id)"},
      {"GIVE Physics.Wobble()", "error: Physics.Wobble: unknown member `Wobble`"},
      {"GIVE Physics.Kind", "Dynamic"},
      {"Physics.SetKind(\"STATIC\")\nGIVE Physics.Kind", "Static"},
      {"GIVE Physics.SetKind(\"rocket\")", "error: Physics.SetKind: Kind is \"Dynamic\", \"Kinematic\" or \"Static\""},
      {"Physics.SetMass(0)\nGIVE Physics.Mass", "0.0010000000474974513"},
      {"Physics.SetGravityScale(-2)\nGIVE Physics.GravityScale", "-2.0"},
      {"GIVE Physics.SetMass(\"x\")", "error: Physics.SetMass: the mass must be a number"},
  };
  // Setters wait for the next physics step: a read in the same call, or in a later call
  // before the step, still sees the old velocity.
  EXPECT_EQ(w.run(self, "Physics", "Physics.SetVelocity(1, 2, 3)\nGIVE Physics.Velocity"), "(0.0, 0.0, 0.0)");
  EXPECT_EQ(w.run(self, "Physics", "Physics.SetAngularVelocity(0, 1, 0)\nGIVE Physics.AngularVelocity"),
            "(0.0, 0.0, 0.0)");
  EXPECT_EQ(w.run(self, "Physics", "GIVE Physics.Velocity"), "(0.0, 0.0, 0.0)");
  // This sync applies the queued velocities, so the same read that gave zeros now gives (1, 2, 3).
  collider::sync_physics(*state, w.world());
  EXPECT_EQ(w.run(self, "Physics", "GIVE Physics.Velocity"), "(1.0, 2.0, 3.0)");
  // The angular velocity is read from the state itself. Comparing with an engaged optional also
  // proves that Self has a body there.
  EXPECT_EQ(state->angular_velocity(self), std::optional<Vec3>(Vec3{0, 1, 0}));
  check(rows);

  // Without a body, reading or setting the velocity quietly gives NULL, whereas Mass reports an
  // error.
  Entity loose = w.spawn("Loose");
  EXPECT_EQ(w.run(loose, "Physics", "GIVE Physics.Velocity"), "NULL");
  EXPECT_EQ(w.run(loose, "Physics", "GIVE Physics.SetVelocity(1, 0, 0)"), "NULL");
  EXPECT_EQ(w.run(loose, "Physics", "GIVE Physics.Mass"), "error: Physics.Mass: this object has no Physics body");
  Entity gone = w.spawn("Gone");
  // The handle still gives its id after the despawn, so the script can ask about an entity known
  // to be dead.
  w.world().despawn(gone);
  EXPECT_EQ(w.run(self, "Physics", fmt::format("GIVE Physics.Touching({})", entity_id(gone))),
            fmt::format("error: Physics.Touching: entity {} does not exist", entity_id(gone)));

  // This destroys the physics state, so the fixture's state pointer must not be used below this
  // line. The unknown member Anything gets the same answer as FindNear, because the absent module
  // is reported first.
  w.world().remove_resource<collider::Physics>();
  EXPECT_EQ(w.run(self, "Physics", "GIVE Physics.Anything()"),
            "error: Physics.Anything: the physics module is not loaded");
  EXPECT_EQ(w.run(self, "Physics", "GIVE Physics.FindNear(VECTOR(0, 0, 0), 1)"),
            "error: Physics.FindNear: the physics module is not loaded");
}

TEST_F(PhysicsMembers, ColliderSettings) {
  // Layers are clamped to 0-31, so 40 becomes 31 and -1 becomes 0. A whole float such as 7.0 is
  // accepted but 2.5 is refused. Friction is held at 0 from below and bounciness at 1 from above.
  // SetTrigger() without an argument means FALSE.
  const Row rows[] = {
      {"Collider.SetLayer(40)\nGIVE Collider.Layer", "31"},
      {"Collider.SetLayer(-1)\nGIVE Collider.Layer", "0"},
      {"Collider.SetLayer(7.0)\nGIVE Collider.Layer", "7"},
      {"GIVE Collider.SetLayer(2.5)", "error: Collider.SetLayer: SetLayer(0-31)"},
      {"Collider.SetTrigger(TRUE)\nGIVE Collider.Trigger", "TRUE"},
      {"Collider.SetTrigger()\nGIVE Collider.Trigger", "FALSE"},
      {"Collider.SetFriction(-1)\nGIVE Collider.Friction", "0.0"},
      {"Collider.SetBounciness(3)\nGIVE Collider.Bounciness", "1.0"},
      {"GIVE Collider.SetFriction(\"x\")", "error: Collider.SetFriction: friction must be a number"},
      {"GIVE Collider.Shape", "error: Collider.Shape: unknown member `Shape`"},
  };
  check(rows);
  Entity bare = w.spawn("Bare");
  // Shape is unknown on Self, yet here the missing collider is reported instead, as it is checked
  // first.
  EXPECT_EQ(w.run(bare, "Collider", "GIVE Collider.Shape"), "error: Collider.Shape: this object has no Collider");
}

TEST(TerrainMembers, HeightOfTheFirstTerrainBelow) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  // A grid of 2 by 2 samples, each 1 high, makes a level surface, so the result doesn't depend on
  // where inside it the point lies.
  gamesys::terrain::Terrain flat;
  flat.resolution = 2;
  flat.size = 10;
  flat.heights = {1, 1, 1, 1};
  Entity low = w.spawn("Low", {0, 0, 0});
  w.world().insert(low, flat);
  // The surface of High lies at 5 + 1 = 6, so an answer of 1.0 can only come from Low. Low must
  // get its terrain first for this to hold.
  Entity high = w.spawn("High", {0, 5, 0});
  w.world().insert(high, flat);
  scene::propagate_transforms(w.world());
  // The VECTOR form uses x and z and ignores the y of 99. The point (100, 100) is outside both
  // terrains of size 10 and gives NULL.
  const Row rows[] = {
      {"GIVE Terrain.HeightAt(1, 2)", "1.0"},  // the first in storage order, not the highest
      {"GIVE Terrain.HeightAt(VECTOR(1, 99, 2))", "1.0"},
      {"GIVE Terrain.HeightAt(100, 100)", "NULL"},
      {"GIVE Terrain.HeightAt(1, 2, 3)", "error: Terrain.HeightAt: HeightAt(x, z)"},
      {"GIVE Terrain.HeightAt(\"a\", 2)", "error: Terrain.HeightAt: x must be a number, got STRING"},
      {"GIVE Terrain.Raise()", "error: Terrain.Raise: unknown member `Raise`"},
  };
  for (const Row& r : rows) EXPECT_EQ(w.run(self, "Terrain", r.body), r.expected) << r.body;
}

}  // namespace
}  // namespace zub::script::test
