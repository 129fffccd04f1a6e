// The bridge between the store and the physics engine, driven through collision_step.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/collider/module.hpp"
#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::collider {
namespace {

using ecs::Entity;
using gamesys::physics::BodyKind;
using gamesys::physics::BoxShape;
using gamesys::physics::CapsuleShape;
using gamesys::physics::Collider;
using gamesys::physics::RigidBody;
using gamesys::physics::SphereShape;
using gamesys::terrain::Terrain;
using scene::Transform;

// A default state steps at 1/60 s, so a frame of this length runs one fixed step and the tests
// below can count frames as steps.
constexpr float frame_dt = 1.0f / 60.0f;

// The size is the full extent, not half of it: a box of height 1 at y = -0.5 has its top at y = 0,
// which is how the floors below are placed.
Collider box(Vec3 size) {
  Collider c;
  c.shape = BoxShape{size};
  return c;
}
RigidBody body(BodyKind kind, float mass = 1.0f) {
  RigidBody b;
  b.kind = kind;
  b.mass = mass;
  return b;
}

// A world with just the resources the collision step uses. The Physics resource owns the state;
// the raw pointer only borrows it, so it is good for as long as that resource stays in the world.
struct Scene {
  ecs::World world;
  PhysicsState* state = nullptr;

  explicit Scene(bool enabled = true) {
    world.insert_resource(core::Time{});
    auto s = new_physics_state();
    s->enabled = enabled;
    // Taken before the move below, which leaves s null.
    state = s.get();
    world.insert_resource(Physics{std::move(s)});
    world.insert_resource(CollisionEvents{});
  }
  // Without a collider this gives a bare transform, used for parents. The position is local to the
  // parent, which equals the world position until a test sets one.
  Entity spawn(Vec3 at, std::optional<Collider> c, std::optional<RigidBody> b = std::nullopt,
               Vec3 scale = {1, 1, 1}) {
    Entity e = scene::spawn_with_transform(world, "thing", Transform{at, Quat::identity(), scale});
    if (c) world.insert(e, *c);
    if (b) world.insert(e, *b);
    return e;
  }
  // Runs one whole frame: sets the delta, steps, and returns a copy of the events, so a caller can
  // go on reading them while later frames change the resource.
  std::vector<CollisionEvent> frame(float dt = frame_dt) {
    world.resource_mut<core::Time>()->delta = dt;
    collision_step_run(world);
    return world.resource<CollisionEvents>()->events;
  }
  Transform transform(Entity e) { return *world.get<Transform>(e); }
  // An entity with no body reads as -999 on each axis, so a missing body fails a comparison with
  // zero instead of passing as a body at rest.
  Vec3 velocity(Entity e) { return state->linear_velocity(e).value_or(Vec3{-999, -999, -999}); }
};

// Time short of a step is carried to the next frame: 1/120 s gives no step after one frame, one
// after two and three after six. A frame of 0.25 s holds 15 steps of 1/60 s, but only 5 are run.
TEST(FixedSteps, FrameDeltasGiveWholeStepsAndDropTheExcess) {
  struct Row {
    float delta;
    int frames;
    std::uint64_t steps;
  };
  const Row rows[] = {
      {1.0f / 60.0f, 4, 4}, {1.0f / 30.0f, 3, 6}, {0.25f, 1, 5}, {1.0f / 120.0f, 1, 0},
      {1.0f / 120.0f, 2, 1}, {1.0f / 120.0f, 6, 3}, {0.0f, 3, 0},
  };
  for (const Row& row : rows) {
    auto state = new_physics_state();
    for (int i = 0; i < row.frames; ++i) step_physics(*state, row.delta);
    EXPECT_EQ(state->steps_run, row.steps) << row.delta << " x " << row.frames;
    // The ten steps not run, about 0.17 s, must not stay in the accumulator, or the following
    // frames would run them late.
    if (row.delta == 0.25f) {
      EXPECT_LT(state->accumulator, 1e-4f);  // the rest of the long frame is dropped
    }
  }
}

// Rates of 0 and 5 are raised to 10 and 5000 is lowered to 1000; 10, 11, 60 and 1000 pass
// unchanged. The lower bound also keeps a rate of 0 from giving an infinite step.
TEST(FixedSteps, RateIsKeptWithinTenToAThousand) {
  struct Row {
    std::uint32_t rate;
    float dt;
  };
  const Row rows[] = {{0, 1.0f / 10}, {5, 1.0f / 10}, {10, 1.0f / 10}, {11, 1.0f / 11},
                      {60, 1.0f / 60}, {1000, 1.0f / 1000}, {5000, 1.0f / 1000}};
  for (const Row& row : rows) {
    auto state = new_physics_state();
    resource::PhysicsSection section;
    section.rate = row.rate;
    section.gravity = {0, -3, 0};
    apply_physics_settings(*state, section);
    // Compared exactly: the step has to be the float quotient of one by the kept rate, with no
    // rounding on the way.
    EXPECT_EQ(state->fixed_dt, row.dt) << row.rate;
    EXPECT_TRUE(std::isfinite(state->fixed_dt));
    EXPECT_TRUE(state->enabled);
    EXPECT_EQ(state->gravity(), (Vec3{0, -3, 0}));
  }
}

TEST(Modules, BuildsInsertTheStateAndApplyTheProjectSettings) {
  core::App app;
  // The two modules are only named here, not added, so the world holds nothing of theirs.
  app.module_names = {"scene", "gamesys"};
  core::add_module(app, collider_module());
  resource::PhysicsSection section;
  // A rate of 0 ends up as a step of 1/10 s, which differs from the 1/60 s of a default state. The
  // last check therefore passes only if the section given to the module reached the state.
  section.rate = 0;
  core::add_module(app, physics_module(section));
  ASSERT_TRUE(app.world.has_resource<CollisionEvents>());
  auto physics = app.world.resource<Physics>();
  const PhysicsState* state = physics->service->as_physics_state();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->enabled);
  EXPECT_EQ(state->fixed_dt, 1.0f / 10);
}

// The floor's top is at y = 0, so the unit cube comes to rest with its centre at 0.5. Events are
// collected over all 180 frames, so a contact that was reported again while it lasted, or that
// flickered on landing, would raise the count above one.
TEST(Bridge, FallingBoxRestsOnTheFloorWithOneBeginAndOneEndEvent) {
  Scene s;
  Entity floor = s.spawn({0, -0.5f, 0}, box({20, 1, 20}), body(BodyKind::Static));
  Entity cube = s.spawn({0, 2, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));

  std::vector<CollisionEvent> all;
  for (int i = 0; i < 180; ++i)
    for (const CollisionEvent& ev : s.frame()) all.push_back(ev);
  ASSERT_EQ(all.size(), 1u);
  const CollisionEvent& begin = all[0];
  EXPECT_TRUE(begin.started);
  EXPECT_FALSE(begin.trigger);
  EXPECT_EQ(begin.entity_a, floor);  // spawned first, smaller entity
  EXPECT_EQ(begin.entity_b, cube);
  EXPECT_NEAR(length(begin.normal), 1.0f, 1e-3f);
  EXPECT_NEAR(begin.normal.y, 1.0f, 1e-3f);  // from the floor towards the cube
  EXPECT_GT(begin.impulse, 0.0f);
  EXPECT_NEAR(begin.point.y, 0.0f, 0.05f);

  EXPECT_NEAR(s.transform(cube).translation.y, 0.5f, 0.05f);
  // Exact on purpose: a static body's transform is not written back, so not even a rounding error
  // may appear in it.
  EXPECT_EQ(s.transform(floor).translation, (Vec3{0, -0.5f, 0}));
  EXPECT_EQ(s.state->contacts(cube), std::vector<Entity>{floor});

  // At 8 units a second, ten frames lift the cube by about 1.33 units less what gravity takes,
  // from 0.5 to above 1. That parts it from the floor once, for a single end event.
  s.state->set_linear_velocity(cube, {0, 8, 0});
  std::vector<CollisionEvent> after;
  for (int i = 0; i < 10; ++i)
    for (const CollisionEvent& ev : s.frame()) after.push_back(ev);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].started);
  // An end event has no contact to describe, so its normal and impulse are zero.
  EXPECT_EQ(after[0].normal, Vec3{});
  EXPECT_EQ(after[0].impulse, 0.0f);
  EXPECT_TRUE(s.state->contacts(cube).empty());
  EXPECT_GT(s.transform(cube).translation.y, 1.0f);
}

TEST(Bridge, RaysHitTheFloorThroughTriggersAndHonourLayers) {
  Scene s;
  Entity floor = s.spawn({0, -0.5f, 0}, box({20, 1, 20}));
  Collider trigger = box({2, 2, 2});
  trigger.trigger = true;
  Entity sensor = s.spawn({0, 3, 0}, trigger);
  Collider layered = box({1, 1, 1});
  layered.layer = 3;
  Entity upper = s.spawn({5, 2, 0}, layered);
  // Colliders enter the engine during the step; without this frame the queries below would find
  // nothing.
  s.frame();

  // The ray passes the trigger, which spans y = 2 to 4, and hits the floor's top at 0. The
  // direction has length 2, yet the distance is 10 and not 5: it is measured in world units, not
  // in multiples of the direction.
  auto hit = s.state->raycast({0, 10, 0}, {0, -2, 0}, 100, std::nullopt);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity, floor);
  EXPECT_NEAR(hit->distance, 10.0f, 1e-3f);
  EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-5f);
  // With the floor left out only the trigger is on the path, and rays do not report triggers. The
  // next check shows that a direction of zero length is a miss.
  EXPECT_FALSE(s.state->raycast({0, 10, 0}, {0, -1, 0}, 100, floor));
  EXPECT_FALSE(s.state->raycast({0, 10, 0}, {0, 0, 0}, 100, std::nullopt));

  // Bit n of the mask stands for layer n, so 1 << 3 sees only the box on layer 3. The floor, on
  // the default layer, is missed by the same mask at x = 0, and a mask of 0 matches nothing.
  auto layer3 = s.state->raycast_layers({5, 10, 0}, {0, -1, 0}, 100, std::nullopt, 1u << 3);
  ASSERT_TRUE(layer3);
  EXPECT_EQ(layer3->entity, upper);
  EXPECT_FALSE(s.state->raycast_layers({0, 10, 0}, {0, -1, 0}, 100, std::nullopt, 1u << 3));
  EXPECT_FALSE(s.state->raycast_layers({5, 10, 0}, {0, -1, 0}, 100, std::nullopt, 0));

  // Overlaps list triggers too, once each and in entity order.
  std::vector<Entity> near = s.state->overlap_sphere({0, 1, 0}, 3, std::nullopt, all_layers);
  // The sphere reaches from y = -2 to 4 and so meets both floor and trigger. The box on layer 3
  // begins at x = 4.5, outside the radius of 3, and is absent although the mask allows it.
  EXPECT_EQ(near, (std::vector<Entity>{floor, sensor}));
  // The sphere starts inside the floor, so the hit is at distance 0 instead of at the far side or
  // nowhere.
  auto inside = s.state->sphere_cast({0, -0.5f, 0}, {1, 0, 0}, 0.1f, 10, std::nullopt, all_layers);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->entity, floor);
  EXPECT_EQ(inside->distance, 0.0f);
}

TEST(Bridge, ImpulsesChangeVelocityByImpulseOverMass) {
  Scene s;
  // Without gravity, only the impulses can change the velocities compared below.
  s.state->set_gravity({0, 0, 0});
  Entity heavy = s.spawn({0, 5, 0}, box({1, 1, 1}), body(BodyKind::Dynamic, 2.0f));
  RigidBody flat = body(BodyKind::Dynamic, 2.0f);
  flat.lock_2d = true;
  Entity planar = s.spawn({5, 5, 0}, box({1, 1, 1}), flat);
  Entity still = s.spawn({-5, 5, 0}, box({1, 1, 1}));
  s.frame();

  Vec3 before = s.velocity(heavy);
  s.state->apply_impulse(heavy, {0, 5, 0});
  // An impulse of 5 on a mass of 2 adds 2.5 to the velocity, at once and without a step in
  // between.
  EXPECT_NEAR(s.velocity(heavy).y - before.y, 2.5f, 1e-5f);

  // The 2D lock holds against impulses as well: a push along z leaves the z velocity at exactly
  // zero.
  s.state->apply_impulse(planar, {0, 0, 4});
  EXPECT_EQ(s.velocity(planar).z, 0.0f);

  // A collider without a rigid body is kinematic: velocity requests do nothing.
  s.state->set_linear_velocity(still, {1, 0, 0});
  // Zero and not -999, so the entity does have a body; it just ignored the request.
  EXPECT_EQ(s.velocity(still), Vec3{});
}

// No frame has run when the first velocity is set, so there is no body to take it and the request
// waits in pending. The next frame makes the body, applies the request and then steps, which is
// why the mover has already left x = 0 after that one frame.
TEST(Bridge, RequestsBeforeTheFirstStepAreKeptAndForcesLastOneFrame) {
  Scene s;
  s.state->set_gravity({0, 0, 0});
  Entity mover = s.spawn({0, 0, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  s.state->set_linear_velocity(mover, {3, 0, 0});
  EXPECT_EQ(s.state->pending.size(), 1u);
  s.frame();
  EXPECT_TRUE(s.state->pending.empty());
  EXPECT_NEAR(s.velocity(mover).x, 3.0f, 1e-4f);
  EXPECT_GT(s.transform(mover).translation.x, 0.0f);

  s.state->add_force(mover, {0, 60, 0});
  s.frame();
  float vy = s.velocity(mover).y;
  EXPECT_NEAR(vy, 1.0f, 1e-3f);  // a = 60 over one step of 1/60 s
  // No new force was added, so the velocity must stay as it was; a force kept from the last frame
  // would raise it to 2.
  s.frame();
  EXPECT_NEAR(s.velocity(mover).y, vy, 1e-4f);
}

// At 3 units apart the unit boxes are clear of each other; at 0.5 they overlap. Neither has a
// rigid body, so this holds the rule that contacts between two such colliders are found too.
TEST(Bridge, CollidersWithoutBodiesReportTouchesAmongThemselves) {
  Scene s;
  Entity a = s.spawn({0, 0, 0}, box({1, 1, 1}));
  Entity b = s.spawn({3, 0, 0}, box({1, 1, 1}));
  EXPECT_TRUE(s.frame().empty());
  s.world.get_mut<Transform>(b)->translation = {0.5f, 0, 0};
  auto events = s.frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].started);
  EXPECT_EQ(events[0].entity_a, a);
  EXPECT_EQ(s.state->contacts(a), std::vector<Entity>{b});
  EXPECT_EQ(s.state->contacts(b), std::vector<Entity>{a});

  // Removing a touching collider leaves the pair without an end event.
  s.world.remove<Collider>(b);
  // The pair goes silently when one side is removed, so code that pairs begins with ends must
  // handle removal itself. The other side's contact list is cleared all the same.
  EXPECT_TRUE(s.frame().empty());
  EXPECT_TRUE(s.state->contacts(a).empty());
  EXPECT_FALSE(s.state->entries.contains(b));
}

// A scale of zero on one axis, a NaN and a negative length would each give the engine a shape
// without sense. The bodies must still fall and land, since one NaN in a pose would be written
// back to the store.
TEST(Bridge, DegenerateScalesAndShapesStayFinite) {
  Scene s;
  s.spawn({0, -0.5f, 0}, box({20, 1, 20}), body(BodyKind::Static));
  Entity flat = s.spawn({0, 3, 0}, box({1, 1, 1}), body(BodyKind::Dynamic), {0, 1, 1});
  Collider broken;
  broken.shape = CapsuleShape{std::nanf(""), 0.5f};
  Entity capsule = s.spawn({4, 3, 0}, broken, body(BodyKind::Dynamic));
  Collider negative;
  negative.shape = CapsuleShape{-3.0f, 0.5f};
  Entity other = s.spawn({8, 3, 0}, negative, body(BodyKind::Dynamic));
  for (int i = 0; i < 120; ++i) s.frame();

  for (Entity e : {flat, capsule, other}) {
    Transform t = s.transform(e);
    EXPECT_TRUE(is_finite(t.translation) && is_finite(t.rotation) && is_finite(t.scale)) << e.to_string();
    // Shows that each body really fell from y = 3. A NaN would fail here as well, as it is not
    // less than anything.
    EXPECT_LT(t.translation.y, 2.0f) << e.to_string();
  }
  // Whatever stands in for the zero scale in the engine stays there: writing the pose back leaves
  // the stored scale as it was.
  EXPECT_EQ(s.transform(flat).scale, (Vec3{0, 1, 1}));
  // The broken capsules are balls of radius 0.5 resting on the floor.
  EXPECT_NEAR(s.transform(capsule).translation.y, 0.5f, 0.05f);
  EXPECT_NEAR(s.transform(other).translation.y, 0.5f, 0.05f);
}

// The 64 units scaled by 2 give a terrain of 128 centred on the entity, reaching from -64 to 64.
// The ray at 60 hits, which the unscaled terrain, ending at 32, would not allow, and the one at 70
// misses.
TEST(Bridge, TerrainsCollideOverTheirScaledExtentAndShortListsArePadded) {
  Scene s;
  Terrain ground;  // 64 units, resolution 129, flat at 0
  for (float& h : ground.heights) h = 1.0f;
  Entity land = s.spawn({0, 0, 0}, std::nullopt, std::nullopt, {2, 1, 2});
  s.world.insert(land, ground);
  s.frame();
  // The mask holds bit 7 alone, so the hit also shows which layer terrains are on. With all
  // heights at 1, a ray from y = 10 travels 9.
  auto far = s.state->raycast_layers({60, 10, 60}, {0, -1, 0}, 100, std::nullopt, 1u << 7);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->entity, land);
  EXPECT_NEAR(far->distance, 9.0f, 1e-3f);
  EXPECT_FALSE(s.state->raycast({70, 10, 0}, {0, -1, 0}, 100, std::nullopt));

  // Sculpting changes the hash and rebuilds; a short list reads as flat ground past its end.
  s.world.get_mut<Terrain>(land)->heights.resize(10);
  s.frame();
  // Only the first ten heights are still 1. The middle of the grid lies past them and reads as 0,
  // so the distance grows from 9 to 10.
  auto padded = s.state->raycast({0, 10, 0}, {0, -1, 0}, 100, std::nullopt);
  ASSERT_TRUE(padded);
  EXPECT_NEAR(padded->distance, 10.0f, 1e-3f);

  // A single sample per side spans no surface, so the terrain is taken out of the engine instead
  // of being built.
  s.world.get_mut<Terrain>(land)->resolution = 1;
  s.frame();
  EXPECT_FALSE(s.state->entries.contains(land));
}

TEST(Bridge, DisabledFeaturesAndResetRemoveObjects) {
  Scene s;
  Entity cube = s.spawn({0, 0, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  s.frame();
  ASSERT_TRUE(s.state->entries.contains(cube));
  // Switched off as "collider" and on again as "Collider": both spellings name the same feature,
  // so case does not matter.
  gamesys::set_feature_disabled(s.world, cube, "collider", true);
  s.frame();
  EXPECT_FALSE(s.state->entries.contains(cube));
  gamesys::set_feature_disabled(s.world, cube, "Collider", false);
  s.frame();
  EXPECT_TRUE(s.state->entries.contains(cube));

  // No such entity exists, so the request stays in pending. Together with the time put into the
  // accumulator it gives the reset something to clear.
  s.state->set_linear_velocity(Entity{99, 0}, {1, 0, 0});
  s.state->accumulator = 0.01f;
  reset_physics(s.world);
  EXPECT_TRUE(s.state->entries.empty());
  EXPECT_EQ(s.state->body_count(), 0u);
  EXPECT_TRUE(s.state->pending.empty());
  EXPECT_EQ(s.state->accumulator, 0.0f);
  EXPECT_TRUE(s.world.resource<CollisionEvents>()->events.empty());
  // The reset drops the engine's side only. The collider is still in the store, so the next frame
  // makes its entry and body anew.
  s.frame();
  EXPECT_TRUE(s.state->entries.contains(cube));
}

// Entries are filed by entity index: a despawned entity's index taken by a new one
// must leave one entry and one body, the new entity's, with its own pose.
TEST(Bridge, AReusedIndexGetsItsOwnEntryAndBody) {
  Scene s;
  Entity floor = s.spawn({0, -0.5f, 0}, box({20, 1, 20}));
  Entity old = s.spawn({5, 0.5f, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  s.frame();
  ASSERT_TRUE(s.state->entries.contains(old));
  s.world.despawn(old);
  Entity fresh = s.spawn({-5, 0.5f, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  // The case depends on the index being taken again at once; without that, the checks below would
  // pass without testing anything.
  ASSERT_EQ(fresh.index, old.index);
  s.frame();
  EXPECT_FALSE(s.state->entries.contains(old));
  EXPECT_TRUE(s.state->entries.contains(fresh));
  // The floor and the new cube. A third entry or body would be the despawned cube's, left behind.
  EXPECT_EQ(s.state->entries.len(), 2u);
  EXPECT_EQ(s.state->body_count(), 2u);
  auto hit = s.state->raycast({-5, 5, 0}, {0, -1, 0}, 10.0f, std::nullopt);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity, fresh);
  // The floor is ignored here, so the only thing this ray could hit is a body left at the old
  // cube's place.
  EXPECT_FALSE(s.state->raycast({5, 5, 0}, {0, -1, 0}, 10.0f, floor));
}

// While physics is off, the step still runs but moves nothing, so the transform stays exactly
// equal. Turning it on lets the same body fall, with no need to spawn it again.
TEST(Bridge, PhysicsOffLeavesDynamicBodiesToTheirTransforms) {
  Scene s(false);
  Entity cube = s.spawn({0, 2, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  for (int i = 0; i < 30; ++i) s.frame();
  EXPECT_EQ(s.transform(cube).translation, (Vec3{0, 2, 0}));
  s.state->enabled = true;
  for (int i = 0; i < 30; ++i) s.frame();
  EXPECT_LT(s.transform(cube).translation.y, 1.5f);
}

TEST(Bridge, TriggersReportEntryAndExitWithoutContactData) {
  Scene s;
  s.state->set_gravity({0, 0, 0});
  Collider zone = box({2, 2, 2});
  zone.trigger = true;
  Entity sensor = s.spawn({0, 0, 0}, zone);
  Entity ball = s.spawn({-3, 0, 0}, box({0.5f, 0.5f, 0.5f}), body(BodyKind::Dynamic));
  // At 0.1 units a frame the ball covers 9 units in 90 frames. It overlaps the zone while its
  // centre is between -1.25 and 1.25, about 25 frames, so it enters and leaves well within the
  // loop.
  s.state->set_linear_velocity(ball, {6, 0, 0});

  std::vector<CollisionEvent> all;
  bool listed_inside = false;
  for (int i = 0; i < 90; ++i) {
    for (const CollisionEvent& ev : s.frame()) all.push_back(ev);
    // Looked at in each frame, because the contact is listed only while the two overlap and is
    // gone by the end.
    if (s.state->contacts(sensor) == std::vector<Entity>{ball}) listed_inside = true;
  }
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].started);
  EXPECT_FALSE(all[1].started);
  for (const CollisionEvent& ev : all) {
    EXPECT_TRUE(ev.trigger);
    EXPECT_EQ(ev.normal, Vec3{});
    EXPECT_EQ(ev.impulse, 0.0f);
  }
  EXPECT_TRUE(listed_inside);
  EXPECT_GT(s.transform(ball).translation.x, 2.0f);  // passed straight through
}

// The parent stands at x = 10 and the cube's local position is 0, so its body is at x = 10 in the
// world. Writing that back unconverted would put 10 into the local translation and move the cube
// on every frame.
TEST(Bridge, MovedBodiesTeleportAndChangedCollidersRebuild) {
  Scene s;
  s.state->set_gravity({0, 0, 0});
  Entity parent = s.spawn({10, 0, 0}, std::nullopt);
  Entity cube = s.spawn({0, 0, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  ASSERT_TRUE(scene::set_parent(s.world, cube, parent, scene::append_position));
  s.state->set_linear_velocity(cube, {0, 6, 0});
  s.frame();
  // Local translation under the parent puts the world position where the body is.
  Transform t = s.transform(cube);
  EXPECT_NEAR(t.translation.x, 0.0f, 1e-4f);
  // One step of 1/60 s at 6 units a second.
  EXPECT_NEAR(t.translation.y, 0.1f, 1e-4f);

  // Moved by the store: the body follows and keeps its velocity.
  s.world.get_mut<Transform>(cube)->translation.x += 0.5f;
  s.frame();
  EXPECT_NEAR(s.transform(cube).translation.x, 0.5f, 1e-4f);
  EXPECT_NEAR(s.velocity(cube).y, 6.0f, 1e-4f);

  // A changed collider is a new body: its velocity starts from zero.
  s.world.get_mut<Collider>(cube)->friction = 0.7f;
  s.frame();
  EXPECT_EQ(s.velocity(cube), Vec3{});
}

// A frame that makes many new colliders (some under freed indices) among older ones
// that move, rebuild and go: every entity's entry names its own body, where it is.
TEST(Bridge, NewCollidersAmongMovedRebuiltAndRemovedOnesEachGetTheirOwnBody) {
  Scene s;
  s.state->set_gravity({0, 0, 0});
  std::vector<Entity> older;
  for (int i = 0; i < 6; ++i) older.push_back(s.spawn({3.0f * static_cast<float>(i), 0, 0}, box({1, 1, 1})));
  s.frame();

  // These two despawns free indices for the spawns below, so some new entities take over the index
  // of an entry that has to go in the same frame.
  s.world.despawn(older[0]);
  s.world.despawn(older[3]);
  s.world.get_mut<Collider>(older[2])->shape = BoxShape{{2, 1, 2}};
  s.world.get_mut<Transform>(older[4])->translation.z = 3.0f;
  std::vector<std::pair<Entity, Vec3>> expected;
  // The survivors: 1 and 5 untouched, 2 rebuilt with a larger shape, 4 moved to z = 3.
  for (int i : {1, 2, 4, 5}) {
    Vec3 at{3.0f * static_cast<float>(i), 0, i == 4 ? 3.0f : 0.0f};
    expected.push_back({older[static_cast<std::size_t>(i)], at});
  }
  std::vector<Entity> moving;
  for (int i = 0; i < 3000; ++i) {  // enough to be built on threads
    // Rows of 60, 3 units apart and starting at z = 10, keep the unit boxes clear of each other
    // and of the older ones, so no contact disturbs the velocities checked at the end.
    Vec3 at{3.0f * static_cast<float>(i % 60), 0, 10.0f + 3.0f * static_cast<float>(i / 60)};
    Entity e = s.spawn(at, box({1, 1, 1}), i % 2 ? std::optional(body(BodyKind::Dynamic)) : std::nullopt);
    expected.push_back({e, at});
    if (i % 2) moving.push_back(e);
  }
  s.frame();
  // A body left by a despawn, or a second one made by the rebuild, would push the count over the
  // expected one.
  EXPECT_EQ(s.state->body_count(), expected.size());
  for (const auto& [e, at] : expected) {
    // Straight down onto the place where this entity should be: a hit that names another entity
    // means an entry was joined to the wrong body.
    std::optional<PhysicsHit> hit = s.state->raycast(at + Vec3{0.1f, 5, 0.1f}, {0, -1, 0}, 10.0f, std::nullopt);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->entity, e);
  }
  EXPECT_FALSE(s.state->raycast(Vec3{12.1f, 5, 0.1f}, {0, -1, 0}, 10.0f, std::nullopt));  // moved away from here
  EXPECT_FALSE(s.state->raycast(Vec3{9.1f, 5, 0.1f}, {0, -1, 0}, 10.0f, std::nullopt));   // despawned

  // Each entity's own body takes its velocity: its entity, and only it, moves by it.
  for (std::size_t k = 0; k < moving.size(); ++k)
    s.state->set_linear_velocity(moving[k], {0, 1.0f + static_cast<float>(k % 7), 0});
  s.frame();
  for (std::size_t k = 0; k < moving.size(); ++k)
    EXPECT_NEAR(s.transform(moving[k]).translation.y, (1.0f + static_cast<float>(k % 7)) * frame_dt, 1e-4f);
}

// Many new colliders are looked at together (on threads, in blocks): each entity's
// entry holds its own look, and the bodies are made in entity order, as one by one.
TEST(Bridge, NewCollidersLookedAtTogetherEachGetTheirOwnLookInEntityOrder) {
  // The reasons a collider may or may not get a body, one per entity; the last name is only the
  // count of the others.
  enum Kind { dynamic, fixed, physics_off, no_collider, not_finite, inactive, under_inactive, under_active, collider_off, kinds };
  for (int count : {100, 3000, 20000}) {  // alone; on threads; over several blocks
    SCOPED_TRACE(count);
    Scene s;
    const Entity off_parent = s.spawn({}, std::nullopt), on_parent = s.spawn({}, std::nullopt);
    s.world.insert(off_parent, scene::Inactive{});
    std::vector<std::pair<Entity, Kind>> made;
    for (int i = 0; i < count; ++i) {
      // Steps of 7 go through all nine kinds, and i / 5 shifts the pattern: i = 0, 1, 4, 5 give
      // kinds 0, 7, 1, 0. Each run of neighbours is thus a mixture of kinds, and results filed one
      // place off would show.
      const auto kind = static_cast<Kind>((i * 7 + i / 5) % kinds);
      Vec3 at{2.0f * static_cast<float>(i % 100), 0, 2.0f * static_cast<float>(i / 100)};
      if (kind == not_finite) at.y = std::nanf("");
      std::optional<RigidBody> b;
      if (kind == dynamic || kind == physics_off) b = body(BodyKind::Dynamic, 1.0f + static_cast<float>(i % 3));
      if (kind == fixed) b = body(BodyKind::Static);
      // Depths run from 1 to 1.08 and masses from 1 to 3 by index, so an entry holding a
      // neighbour's look can be told from the right one. At 2 units apart the boxes never touch.
      Entity e = s.spawn(at, kind == no_collider ? std::nullopt : std::optional(box({1, 1, 1 + 0.01f * (i % 9)})), b);
      if (kind == physics_off) gamesys::set_feature_disabled(s.world, e, "Physics", true);
      if (kind == collider_off) gamesys::set_feature_disabled(s.world, e, "Collider", true);
      if (kind == inactive) s.world.insert(e, scene::Inactive{});
      if (kind == under_inactive || kind == under_active)
        scene::set_parent(s.world, e, kind == under_inactive ? off_parent : on_parent, ~std::uint64_t{0});
      made.push_back({e, kind});
    }
    s.frame();
    EngineHandle last = 0;
    std::size_t bodies = 0;
    for (int i = 0; i < count; ++i) {
      const auto [e, kind] = made[static_cast<std::size_t>(i)];
      const PhysicsEntry* entry = s.state->entries.get(e);
      // These kinds get no entry at all. A collider with only its physics switched off, or one
      // under an active parent, does get one.
      if (kind == no_collider || kind == not_finite || kind == inactive || kind == under_inactive ||
          kind == collider_off) {
        EXPECT_EQ(entry, nullptr) << i;
        continue;
      }
      ASSERT_NE(entry, nullptr) << i;
      ++bodies;
      // Handles must rise strictly along the spawn order, which shows the bodies were made in
      // entity order even when the colliders were looked at on threads. Starting from 0 also
      // requires each handle to be nonzero.
      EXPECT_GT(entry->body, last) << i;
      last = entry->body;
      EXPECT_EQ(entry->write_back, kind == dynamic) << i;
      // With the physics feature off, the rigid body counts as absent: no snapshot is kept and no
      // pose is written back.
      EXPECT_EQ(entry->body_snapshot.has_value(), kind == dynamic || kind == fixed) << i;
      if (kind == dynamic) EXPECT_EQ(entry->body_snapshot->mass, 1.0f + static_cast<float>(i % 3)) << i;
      const auto* shape = std::get_if<BoxShape>(&entry->collider_snapshot.shape);
      ASSERT_NE(shape, nullptr);
      EXPECT_EQ(shape->size.z, 1 + 0.01f * (i % 9)) << i;
      EXPECT_EQ(entry->pose.translation.x, 2.0f * static_cast<float>(i % 100)) << i;
      EXPECT_EQ(entry->pose.translation.z, 2.0f * static_cast<float>(i / 100)) << i;
      // The engine's body has this entity's place and size: a ray just inside its far
      // edge hits it, from its top.
      const float edge = 2.0f * static_cast<float>(i / 100) + 0.5f * (1 + 0.01f * (i % 9));
      const float x = 2.0f * static_cast<float>(i % 100);
      // Half depths differ by 0.005 from one size to the next, so a ray 0.001 inside the right
      // edge would pass beside a body with any smaller size.
      std::optional<PhysicsHit> inside = s.state->raycast({x, 5, edge - 0.001f}, {0, -1, 0}, 10.0f, std::nullopt);
      ASSERT_TRUE(inside.has_value()) << i;
      EXPECT_EQ(inside->entity, e) << i;
      EXPECT_NEAR(inside->distance, 4.5f, 1e-2f) << i;  // a dynamic body has fallen for a step
    }
    EXPECT_EQ(s.state->body_count(), bodies);
  }
}

// Unchanged storages and matrices let the bridge skip entities; skipping must give
// exactly what looking at every entity gives, whatever the store does meanwhile.
TEST(Bridge, SkippingUnchangedEntitiesMatchesAFullLook) {
  // One of two copies of the same world. Both are built and changed by the same calls, so a
  // difference between them can only come from the skipping.
  struct Run {
    Scene s;
    std::vector<Entity> cubes;
    Entity parent, floor, mover;
  };
  auto build = [](Run& r) {
    r.floor = r.s.spawn({0, -0.5f, 0}, box({40, 1, 40}), body(BodyKind::Static));
    r.parent = r.s.spawn({2, 0, 0}, std::nullopt);
    r.mover = r.s.spawn({-6, 0.5f, 0}, box({1, 1, 1}));  // kinematic, moved by its transform
    // Three layers of four cubes, dropped onto the floor so that they touch and settle. One of
    // them hangs under the parent, so its pose also depends on another entity's transform.
    for (int i = 0; i < 12; ++i)
      r.cubes.push_back(r.s.spawn({float(i % 4) * 1.5f - 3, 1.0f + float(i / 4) * 1.2f, 0}, box({1, 1, 1}),
                                  body(BodyKind::Dynamic)));
    ASSERT_TRUE(scene::set_parent(r.s.world, r.cubes[5], r.parent, scene::append_position));
  };
  // What the frame does to the store before the step.
  auto change = [](Run& r, int f) {
    ecs::World& w = r.s.world;
    // Moves the kinematic box 0.1 a frame from x = -6 towards the cubes, so there is a change to
    // notice in each frame, while most other entities have none.
    w.get_mut<Transform>(r.mover)->translation.x += 0.1f;
    if (f == 20) w.get_mut<Transform>(r.cubes[1])->translation.y += 2.0f;
    // Written through the storage rather than through an entity, a route by which a change must be
    // noticed as well.
    if (f == 30) w.storage_mut<Collider>()->values()[3].friction = 0.2f;
    if (f == 40) w.insert(r.cubes[7], scene::Inactive{});
    if (f == 55) w.remove<scene::Inactive>(r.cubes[7]);
    // Only the parent is written; the child's own transform is not, yet its body has to follow.
    if (f == 60) w.get_mut<Transform>(r.parent)->translation.z += 1.0f;
    if (f == 70) gamesys::set_feature_disabled(w, r.cubes[2], "Physics", true);
    if (f == 80) w.get_mut<RigidBody>(r.cubes[4])->gravity_scale = -0.5f;
    if (f == 90) w.despawn(r.cubes[9]);
    if (f == 100) r.s.state->enabled = false;
    if (f == 110) r.s.state->enabled = true;
  };
  Run skipping, full;
  build(skipping);
  build(full);
  for (int f = 0; f < 150; ++f) {
    change(skipping, f);
    change(full, f);
    // Set again before each frame, as one forced look would not hold for the later frames.
    full.s.state->sync_mark.complete = false;  // forces the look at every entity
    skipping.s.frame();
    full.s.frame();
    for (std::size_t i = 0; i < full.cubes.size(); ++i) {
      // Cube 9 is despawned at frame 90 in both worlds and has no transform after that.
      if (!full.s.world.is_alive(full.cubes[i])) continue;
      Transform a = skipping.s.transform(skipping.cubes[i]), b = full.s.transform(full.cubes[i]);
      // Exact, not near: skipping may not change a single bit, because small differences would
      // grow through the contacts.
      ASSERT_EQ(a.translation, b.translation) << "frame " << f << " cube " << i;
      ASSERT_EQ(a.rotation, b.rotation) << "frame " << f << " cube " << i;
      ASSERT_EQ(skipping.s.velocity(skipping.cubes[i]), full.s.velocity(full.cubes[i])) << f << " " << i;
    }
  }
}

TEST(Bridge, SuspendedGravityAndSphereCasts) {
  Scene s;
  Entity floor = s.spawn({0, -0.5f, 0}, box({20, 1, 20}));
  Entity cube = s.spawn({0, 5, 0}, box({1, 1, 1}), body(BodyKind::Dynamic));
  for (int i = 0; i < 10; ++i) s.frame();
  // Suspending gravity stops the acceleration, not the motion: the cube keeps falling at the speed
  // it had and speeds up again once gravity is back.
  s.state->suspend_gravity(cube, true);
  float vy = s.velocity(cube).y;
  EXPECT_LT(vy, 0.0f);
  for (int i = 0; i < 5; ++i) s.frame();
  EXPECT_NEAR(s.velocity(cube).y, vy, 1e-4f);
  s.state->suspend_gravity(cube, false);
  s.frame();
  EXPECT_LT(s.velocity(cube).y, vy);

  // A sphere of radius 0.5 from y = 5 touches the floor when its centre is at 0.5, so the distance
  // is the centre's travel, 4.5, while the point lies on the surface at 0. At x = 3 it passes
  // clear of the cube.
  auto sweep = s.state->sphere_cast({3, 5, 0}, {0, -1, 0}, 0.5f, 20, std::nullopt, all_layers);
  ASSERT_TRUE(sweep);
  EXPECT_EQ(sweep->entity, floor);
  EXPECT_NEAR(sweep->distance, 4.5f, 1e-2f);
  EXPECT_NEAR(sweep->point.y, 0.0f, 1e-2f);
  EXPECT_NEAR(sweep->normal.y, 1.0f, 1e-3f);
  EXPECT_FALSE(s.state->sphere_cast({3, 5, 0}, {0, 0, 0}, 0.5f, 20, std::nullopt, all_layers));
  EXPECT_FALSE(s.state->sphere_cast({3, 5, 0}, {0, -1, 0}, 0.5f, 20, floor, all_layers));
}

// Any other implementation of the service is left alone by the collision module.
struct ForeignService final : PhysicsService {
  // The answer of as_physics_state is left to the base class; the test below expects null from it.
  std::optional<Vec3> linear_velocity(Entity) const override { return std::nullopt; }
  void set_linear_velocity(Entity, Vec3) override {}
  std::optional<Vec3> angular_velocity(Entity) const override { return std::nullopt; }
  void set_angular_velocity(Entity, Vec3) override {}
  void apply_impulse(Entity, Vec3) override {}
  void add_force(Entity, Vec3) override {}
  std::optional<PhysicsHit> raycast(Vec3, Vec3, float, std::optional<Entity>) const override { return std::nullopt; }
  std::optional<PhysicsHit> raycast_layers(Vec3, Vec3, float, std::optional<Entity>, std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<Entity> overlap_sphere(Vec3, float, std::optional<Entity>, std::uint32_t) const override { return {}; }
  std::optional<PhysicsHit> sphere_cast(Vec3, Vec3, float, float, std::optional<Entity>,
                                        std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<Entity> contacts(Entity) const override { return {}; }
  void suspend_gravity(Entity, bool) override {}
  Vec3 gravity() const override { return {}; }
  void set_gravity(Vec3) override {}
};

TEST(Bridge, MissingOrForeignServicesAreLeftAlone) {
  ecs::World world;
  world.insert_resource(core::Time{.delta = frame_dt});
  // The one event is a marker: a step that went ahead would replace the list, so finding it still
  // there shows that the step returned early.
  world.insert_resource(CollisionEvents{{CollisionEvent{}}});
  collision_step_run(world);  // no service: nothing happens
  EXPECT_EQ(world.resource<CollisionEvents>()->events.size(), 1u);

  world.insert_resource(Physics{std::make_unique<ForeignService>()});
  collision_step_run(world);
  EXPECT_EQ(world.resource<CollisionEvents>()->events.size(), 1u);
  reset_physics(world);
  // Unlike the step, a reset empties the event list whatever the service is, and leaves the
  // service in place.
  EXPECT_TRUE(world.resource<CollisionEvents>()->events.empty());
  ASSERT_TRUE(world.has_resource<Physics>());
  EXPECT_EQ(world.resource<Physics>()->service->as_physics_state(), nullptr);
}

TEST(Bridge, ABeginAndEndWithinOneFrameAreBothListed) {
  Scene s;
  s.state->set_gravity({0, 0, 0});
  Collider zone = box({1, 1, 1});
  zone.trigger = true;
  s.spawn({0, 0, 0}, zone);
  Entity dart = s.spawn({-1.0f, 0, 0}, box({0.5f, 0.5f, 0.5f}), body(BodyKind::Dynamic));
  s.state->set_linear_velocity(dart, {30, 0, 0});
  // Five steps of half a unit each; each step tests contacts where the step begins.
  auto events = s.frame(0.25f);
  // The five steps begin at x = -1, -0.5, 0, 0.5 and 1. The dart overlaps the zone while within
  // 0.75 of its centre, so the contact begins in the second step and ends in the fifth, and both
  // events must survive to the end of the frame.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].started);
  EXPECT_FALSE(events[1].started);
  EXPECT_TRUE(s.state->contacts(dart).empty());
}

// The events of colliders removed in the frame are left out and the others keep their
// order and contact data: a floor made far beside a floor losing every fifth tile gives
// the events the same floor gives alone, for a few events and for a start's many.
TEST(Bridge, EventsOfRemovedCollidersAreLeftOutAndTheRestKeepTheirOrder) {
  for (int side : {6, 44}) {
    SCOPED_TRACE(side);
    // Unit tiles set only 0.5 apart overlap their neighbours, so that a floor gives many events
    // from few entities.
    auto floor = [&](Scene& s, float x0) {
      std::vector<Entity> tiles;
      for (int i = 0; i < side * side; ++i)
        tiles.push_back(s.spawn({x0 + static_cast<float>(i % side) * 0.5f, 0, static_cast<float>(i / side) * 0.5f},
                                box({1, 1, 1})));
      return tiles;
    };
    // An event told by places instead of entities, as the same tile is a different entity in each
    // of the two scenes.
    struct Seen {
      Vec3 a, b, point, normal;
      float impulse;
      bool started, trigger;
      bool operator==(const Seen&) const = default;
    };
    auto seen = [](Scene& s, const std::vector<CollisionEvent>& events) {
      std::vector<Seen> out;
      for (const CollisionEvent& e : events)
        out.push_back({s.transform(e.entity_a).translation, s.transform(e.entity_b).translation, e.point, e.normal,
                       e.impulse, e.started, e.trigger});
      return out;
    };
    Scene alone;
    floor(alone, 100.0f);
    const std::vector<Seen> expected = seen(alone, alone.frame());
    // Tiles up to two apart on each axis meet, the outermost just at their faces. For a side of 44
    // that makes (214 * 214 - 1936) / 2 = 21930 pairs; direct neighbours alone would give 7482,
    // too few.
    if (side == 44) ASSERT_GE(expected.size(), 16384u);  // enough to be spread over threads

    Scene s;
    std::vector<Entity> first = floor(s, 0.0f);
    // The first floor reports its begins here, so its pairs are already known when the despawns
    // break some of them.
    ASSERT_FALSE(s.frame().empty());
    floor(s, 100.0f);  // before the despawns: no index is reused, so made in the same order
    for (std::size_t i = 0; i < first.size(); i += 5) s.world.despawn(first[i]);
    // The despawned tiles give no end events and the remaining pairs of the first floor do not
    // begin again, so what is left is the second floor's begins alone.
    EXPECT_EQ(seen(s, s.frame()), expected);
  }
}

}  // namespace
}  // namespace zub::collider
