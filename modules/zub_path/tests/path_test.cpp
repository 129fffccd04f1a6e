/*
 * Checks how a path's points become a sampled curve and how an entity is moved along it frame by
 * frame. The curve tests call the sampling and hashing functions directly, while the following
 * tests build an app with the path module, spawn a follower, run frames of fixed length and
 * compare its world position and PathState with values worked out by hand. Followers are driven in
 * three ways: by plain transform steps, by velocities given to a dynamic body, and by steps that a
 * physics world can block. Each test builds its own app, so no progress carries over between them.
 */
#include "zub/path/path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/path/module.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::path {
namespace {

using gamesys::physics::BodyKind;
using gamesys::physics::Collider;
using gamesys::physics::PathFollow;
using gamesys::physics::PathLoop;
using gamesys::physics::RigidBody;
using scene::Transform;

// The default speed of 3 and the default frame of 0.1 s give steps of 0.3 units, which the
// expected positions below are built on. Facing is off, so a test that wants rotation has to
// switch it on itself.
PathFollow path_of(std::vector<Vec3> points, PathLoop mode = PathLoop::Once, bool smooth = false, float speed = 3.0f) {
  PathFollow p;
  p.points = std::move(points);
  p.mode = mode;
  p.smooth = smooth;
  p.speed = speed;
  p.face_direction = false;
  return p;
}

TEST(PathSampling, SampleCounts) {
  struct Row {
    const char* what;
    PathFollow path;
    std::size_t expected;
  };
  // A smoothed path yields one sample for the start plus a number of steps per segment that
  // depends on its length. Unit segments get 4, so three points give 2 * 4 + 1 = 9 and the closed
  // square gives 4 * 4 + 1 = 17; segments of 0.3 give 2 * 2 + 1 = 5, and segments of 10 give 2 *
  // 32 + 1 = 65.
  const Row rows[] = {
      {"no points", path_of({}, PathLoop::Once, true), 0},
      {"not smooth: the points", path_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), 4},
      {"two points stay a straight segment", path_of({{0, 0, 0}, {5, 0, 0}}, PathLoop::Once, true), 2},
      {"three points one unit apart", path_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, PathLoop::Once, true), 9},
      {"short segments get 2", path_of({{0, 0, 0}, {0.3f, 0, 0}, {0.6f, 0, 0}}, PathLoop::Once, true), 5},
      {"long segments get 32", path_of({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, PathLoop::Once, true), 65},
      {"closed loop of four unit sides",
       path_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}}, PathLoop::Loop, true), 17},
  };
  for (const Row& r : rows) {
    const std::vector<Vec3> s = sample_path_curve(r.path);
    ASSERT_EQ(s.size(), r.expected) << r.what;
    // The path without points has its size checked above and must stop here, because front() and
    // back() of an empty vector are undefined.
    if (s.empty()) continue;
    EXPECT_EQ(s.front(), r.path.points.front()) << r.what;
    // The first sample must equal the first point exactly; the last may differ by rounding.
    const Vec3 end = s.back() - r.path.points.back();
    EXPECT_LT(length(end), 1e-5f) << r.what;
  }
}

TEST(PathSampling, ClosedLoopHasNoKinkAtTheJoin) {
  // On a closed square every corner is alike, the join included; an open one is flat at its ends.
  const std::vector<Vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}};
  // A second difference, previous - 2 * current + next, which is zero where evenly spaced samples
  // run straight. The last sample coincides with s[0], so the neighbour before the join is s[size
  // - 2].
  auto bend_at_join = [](const std::vector<Vec3>& s) { return length(s[s.size() - 2] - s[0] * 2.0f + s[1]); };
  // With 4 samples to a unit side, s[4] is the square's second point, an ordinary corner to
  // compare the join with.
  auto bend_at_corner = [](const std::vector<Vec3>& s) { return length(s[3] - s[4] * 2.0f + s[5]); };
  const std::vector<Vec3> closed = sample_path_curve(path_of(square, PathLoop::Loop, true));
  const std::vector<Vec3> open = sample_path_curve(path_of(square, PathLoop::Once, true));
  EXPECT_NEAR(bend_at_join(closed), bend_at_corner(closed), 1e-5f);
  EXPECT_GT(std::abs(bend_at_join(open) - bend_at_corner(open)), 0.01f);
}

TEST(PathSampling, PointsHash) {
  // An empty list hashes to the bare starting value, as no coordinate has been mixed in.
  EXPECT_EQ(path_points_hash({}), 0xcbf29ce484222325ull);
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The expected hash is built by hand: the bit patterns of 1.0f, 2.0f and -0.0f are mixed in x,
  // y, z order, each by an exclusive or and then a multiplication that wraps at 64 bits.
  for (std::uint32_t bits : {0x3f800000u, 0x40000000u, 0x80000000u}) h = (h ^ bits) * 0x100000001b3ull;
  EXPECT_EQ(path_points_hash({{1.0f, 2.0f, -0.0f}}), h);
  // 0.0f and -0.0f compare equal as floats, but the hash works on bits and so tells them apart.
  EXPECT_NE(path_points_hash({{1.0f, 2.0f, 0.0f}}), h);
}

// The "scene" and "gamesys" modules are registered with empty setup functions, so they add no
// systems of their own and the path module's system is alone in the Update stage.
struct Rig {
  core::App app;
  Rig() {
    core::add_module(app, "scene", {}, [](core::App&) {});
    core::add_module(app, "gamesys", {}, [](core::App&) {});
    core::add_module(app, path_module());
  }
  ecs::World& w() { return app.world; }
  ecs::Entity follower(PathFollow p, Vec3 at = {}) {
    ecs::Entity e = scene::spawn_with_transform(w(), "walker", Transform{at, Quat::identity(), {1, 1, 1}});
    w().insert(e, std::move(p));
    return e;
  }
  // Reads the world position from GlobalTransform, not the local Transform, which matters once a
  // follower has a parent. The entity must have the component, since the pointer is dereferenced
  // unchecked.
  Vec3 pos(ecs::Entity e) { return translation_of(w().get<scene::GlobalTransform>(e)->matrix); }
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) core::run_frame(app, dt);
  }
};

// An eps of 0 is meaningful here: it demands that the components are equal, which tests use to
// show that nothing moved at all.
void expect_near(Vec3 a, Vec3 b, float eps, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST(PathModule, RegistersFollowPaths) {
  Rig r;
  const auto& update = core::stage_systems(r.app, core::Stage::Update);
  // An assertion rather than an expectation, so that the test ends before update[0] is read from
  // an empty list.
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].name, "follow_paths");
  EXPECT_TRUE(update[0].pausable);
}

// At 0.3 a frame the corner is reached after two frames and the end after three more; the sixth
// expected entry repeats the end to show that the follower stays there.
TEST(PathFollowing, FreeFollowerStepsAndLandsOnEachPoint) {
  Rig r;
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {0.6f, 0, 0}, {0.6f, 0, 0.9f}}));
  // Starts within 0.25 of the first point, so heads for the second at once.
  const Vec3 expected[] = {{0.3f, 0, 0}, {0.6f, 0, 0}, {0.6f, 0, 0.3f}, {0.6f, 0, 0.6f}, {0.6f, 0, 0.9f},
                           {0.6f, 0, 0.9f}};
  for (const Vec3& x : expected) {
    r.frames(1);
    expect_near(r.pos(e), x, 1e-5f);
  }
  EXPECT_TRUE(r.w().get<PathState>(e)->finished);
  r.frames(5);
  expect_near(r.pos(e), {0.6f, 0, 0.9f}, 1e-5f);
}

TEST(PathFollowing, EndOfPathModes) {
  struct Row {
    const char* what;
    PathLoop mode;
    int frames;
    Vec3 expected;
    bool finished;
  };
  // 0 -> 0.6 -> 1.2 along x at 0.3 a frame, then what the mode does at the end.
  const Row rows[] = {
      {"Once stays at the end", PathLoop::Once, 12, {1.2f, 0, 0}, true},
      {"PingPong turns back", PathLoop::PingPong, 7, {0.3f, 0, 0}, false},
      {"PingPong turns at the start too", PathLoop::PingPong, 11, {0.9f, 0, 0}, false},
      {"Loop on an open path goes straight back", PathLoop::Loop, 7, {0.3f, 0, 0}, false},
  };
  // The end at 1.2 is reached in 4 frames. PingPong after 7 has come back 3 steps to 0.3; after 11
  // it has spent 4 frames returning to 0 and 3 going out again, which gives 0.9. Loop heads from
  // 1.2 straight for the first point, so 7 frames also give 0.3.
  for (const Row& row : rows) {
    Rig r;
    ecs::Entity e = r.follower(path_of({{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}}, row.mode));
    r.frames(row.frames);
    expect_near(r.pos(e), row.expected, 1e-4f, row.what);
    EXPECT_EQ(r.w().get<PathState>(e)->finished, row.finished) << row.what;
  }
}

// Three units is beyond the 0.25 start radius, so the target index stays 0 and the first step
// leads down from y = 3 to 2.7.
TEST(PathFollowing, StartFarAwayGoesToTheFirstPointFirst) {
  Rig r;
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {3, 0, 0}}), {0, 3, 0});
  r.frames(1);
  expect_near(r.pos(e), {0, 2.7f, 0}, 1e-5f);
  EXPECT_EQ(r.w().get<PathState>(e)->index, 0u);
}

// The first step covers 0.3 and the second only the 0.2 that remain, so the follower lands on the
// point without passing it, and the third frame leaves it there.
TEST(PathFollowing, OnePointPath) {
  Rig r;
  ecs::Entity e = r.follower(path_of({{0.5f, 0, 0}}), {0, 0, 0});
  r.frames(3);
  expect_near(r.pos(e), {0.5f, 0, 0}, 1e-6f);
  EXPECT_TRUE(r.w().get<PathState>(e)->finished);
}

TEST(PathFollowing, NoTimeNoMotionNoState) {
  Rig r;
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {3, 0, 0}}));
  r.app.paused = true;
  r.frames(3);
  // Pausing is lifted before the time scale is set to zero, so that each way of stopping time is
  // tried on its own.
  r.app.paused = false;
  r.w().resource_mut<core::Time>()->time_scale = 0.0f;
  r.frames(3);
  // PathState is added by the follower system once time passes, so its absence shows that neither
  // kind of stopped frame began the path.
  EXPECT_FALSE(r.w().has<PathState>(e));
  expect_near(r.pos(e), {}, 0.0f);
}

TEST(PathFollowing, ChildOfAMovedParentReachesWorldPoints) {
  Rig r;
  ecs::Entity parent = scene::spawn_with_transform(r.w(), "parent", Transform{{10, 0, 0}, Quat::identity(), {2, 2, 2}});
  ecs::Entity e = r.follower(path_of({{10, 0, 0}, {10, 0, 1.5f}}));
  scene::set_parent(r.w(), e, parent, scene::append_position);
  r.frames(20);
  // The world matrices are brought up to date from the local transforms before the position is
  // read through the parent.
  scene::propagate_transforms(r.w());
  expect_near(r.pos(e), {10, 0, 1.5f}, 1e-4f);
  // Path points are in world space, so the step has to be converted to the parent's space: with
  // the parent scaled by 2, a local z of 0.75 gives the world's 1.5.
  expect_near(r.w().get<Transform>(e)->translation, {0, 0, 0.75f}, 1e-4f);
}

TEST(PathFollowing, FacingTurnsTowardsHorizontalTravelOnly) {
  Rig r;
  PathFollow across = path_of({{0, 0, 0}, {100, 0, 0}});
  across.face_direction = true;
  ecs::Entity e = r.follower(across);
  PathFollow up = path_of({{5, 0, 0}, {5, 100, 0}});
  up.face_direction = true;
  ecs::Entity climber = r.follower(up, {5, 0, 0});
  r.frames(10);
  // -Z now points along +X.
  const Quat q = r.w().get<Transform>(e)->rotation;
  expect_near(rotate(q, {0, 0, -1}), {1, 0, 0}, 1e-4f);
  // Straight upward travel has no horizontal direction to face, so the rotation must remain
  // exactly the one it was spawned with.
  EXPECT_EQ(r.w().get<Transform>(climber)->rotation, Quat::identity());
}

TEST(PathFollowing, ChangedPointsRestartTheProgress) {
  Rig r;
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {0.6f, 0, 0}}, PathLoop::PingPong));
  r.frames(3);  // at the end, turned round
  EXPECT_EQ(r.w().get<PathState>(e)->direction, -1);
  // Only one coordinate of one point changes, and that is enough to discard the progress, the
  // reversed direction included.
  r.w().get_mut<PathFollow>(e)->points[1] = {0.6f, 0, 0.3f};
  r.frames(1);
  EXPECT_EQ(r.w().get<PathState>(e)->direction, 1);

  // Speed and mode changes that leave the list alone keep it (a restart from
  // here would head for the first point again).
  ecs::Entity f = r.follower(path_of({{0, 0, 0}, {30, 0, 0}}, PathLoop::PingPong));
  r.frames(3);
  r.w().get_mut<PathFollow>(f)->speed = 1.0f;
  r.w().get_mut<PathFollow>(f)->mode = PathLoop::Loop;
  // Three frames at 0.3 reach x = 0.9, and one at the new speed of 1 adds 0.1, giving 1.0. A
  // restart at 0.9 would be outside the 0.25 radius and would set the index back to 0.
  r.frames(1);
  EXPECT_EQ(r.w().get<PathState>(f)->index, 1u);
  expect_near(r.pos(f), {1.0f, 0, 0}, 1e-5f);
}

TEST(PathFollowing, SkippedFollowersKeepTheirState) {
  Rig r;
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {30, 0, 0}}));
  r.frames(2);
  // Copied by value, because the later comparison needs the state as it was before the feature was
  // disabled.
  const PathState before = *r.w().get<PathState>(e);
  const Vec3 at = r.pos(e);
  gamesys::set_feature_disabled(r.w(), e, "path", true);
  r.frames(2);
  EXPECT_EQ(*r.w().get<PathState>(e), before);
  expect_near(r.pos(e), at, 0.0f);
  reset_path_progress(r.w());
  EXPECT_FALSE(r.w().has<PathState>(e));
}

// A physics service that records what the follower asks of a dynamic body.
class FakeBodies final : public collider::PhysicsService {
 public:
  Vec3 velocity{0, -1, 0};
  std::vector<bool> gravity_calls;
  std::vector<Vec3> velocity_calls;

  std::optional<Vec3> linear_velocity(ecs::Entity) const override { return velocity; }
  // Stores the velocity as well as recording it, so the next linear_velocity call answers with
  // what was last set, whichever entity is asked about.
  void set_linear_velocity(ecs::Entity, Vec3 v) override {
    velocity = v;
    velocity_calls.push_back(v);
  }
  std::optional<Vec3> angular_velocity(ecs::Entity) const override { return Vec3{}; }
  void set_angular_velocity(ecs::Entity, Vec3) override {}
  void apply_impulse(ecs::Entity, Vec3) override {}
  void add_force(ecs::Entity, Vec3) override {}
  std::optional<collider::PhysicsHit> raycast(Vec3, Vec3, float, std::optional<ecs::Entity>) const override {
    return std::nullopt;
  }
  std::optional<collider::PhysicsHit> raycast_layers(Vec3, Vec3, float, std::optional<ecs::Entity>,
                                                     std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<ecs::Entity> overlap_sphere(Vec3, float, std::optional<ecs::Entity>, std::uint32_t) const override {
    return {};
  }
  std::optional<collider::PhysicsHit> sphere_cast(Vec3, Vec3, float, float, std::optional<ecs::Entity>,
                                                  std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<ecs::Entity> contacts(ecs::Entity) const override { return {}; }
  // Keeps every call instead of the latest flag, so that a repeated release would show up in the
  // list.
  void suspend_gravity(ecs::Entity, bool suspended) override { gravity_calls.push_back(suspended); }
  Vec3 gravity() const override { return {0, -9.81f, 0}; }
  void set_gravity(Vec3) override {}
};

TEST(PathFollowing, BodyDriveSetsVelocityAndReleasesOnce) {
  Rig r;
  auto fake = std::make_unique<FakeBodies>();
  // Ownership moves into the Physics resource below; this plain pointer stays usable only while
  // that resource holds the object.
  FakeBodies* bodies = fake.get();
  r.w().insert_resource(collider::Physics{std::move(fake)});
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {10, 0, 0}}));
  r.w().insert(e, RigidBody{});

  r.frames(1);
  ASSERT_EQ(bodies->velocity_calls.size(), 1u);
  expect_near(bodies->velocity_calls[0], {3, 0, 0}, 1e-6f);  // speed, not passing the target
  EXPECT_EQ(bodies->gravity_calls, std::vector<bool>{true});
  expect_near(r.pos(e), {}, 0.0f);  // the body moves, not the transform

  // Switching playing off restores gravity once and keeps only a fall.
  r.w().get_mut<PathFollow>(e)->playing = false;
  bodies->velocity = {3, -2, 1};
  // Three frames with playing off must add just one gravity call and one velocity call. From (3,
  // -2, 1) the horizontal parts are dropped and the downward -2 is kept.
  r.frames(3);
  EXPECT_EQ(bodies->gravity_calls, (std::vector<bool>{true, false}));
  ASSERT_EQ(bodies->velocity_calls.size(), 2u);
  expect_near(bodies->velocity_calls[1], {0, -2, 0}, 0.0f);
  EXPECT_TRUE(r.w().get<PathState>(e)->released);

  // On again: gravity suspended every frame, heading for the stored target.
  r.w().get_mut<PathFollow>(e)->playing = true;
  r.frames(2);
  EXPECT_EQ(bodies->gravity_calls, (std::vector<bool>{true, false, true, true}));
  EXPECT_FALSE(r.w().get<PathState>(e)->released);

  // A kinematic body is no body drive: the transform moves instead.
  r.w().get_mut<RigidBody>(e)->kind = BodyKind::Kinematic;
  // This is the first frame in which the transform itself advances, so it stands one 0.3 step from
  // the origin despite the earlier frames.
  r.frames(1);
  expect_near(r.pos(e), {0.3f, 0, 0}, 1e-5f);
}

TEST(PathFollowing, GuardedFollowerStopsAtAWallThenGivesUp) {
  Rig r;
  auto state = collider::new_physics_state();
  collider::PhysicsState* ps = state.get();
  r.w().insert_resource(collider::Physics{std::move(state)});
  // A wall whose near face is at x = 2.05.
  ecs::Entity wall = scene::spawn_with_transform(r.w(), "wall", Transform{{2.55f, 0, 0}, Quat::identity(), {1, 1, 1}});
  Collider wall_box;
  wall_box.shape = gamesys::physics::BoxShape{{1, 10, 10}};
  r.w().insert(wall, wall_box);

  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {5, 0, 0}, {0, 0, 3}}));
  Collider ball;
  ball.shape = gamesys::physics::SphereShape{0.5f};
  r.w().insert(e, ball);
  // Run by hand after both colliders are in place, since nothing in this rig does it, and the wall
  // must be in the physics state before the follower moves.
  collider::sync_physics(*ps, r.w());

  // Unblocked, ten frames would cover 3 units and pass the wall. Stopping at 1.54 takes about 6 of
  // them, so the blocked time is still well under 1.2 s and the index has not moved on.
  r.frames(10);
  EXPECT_NEAR(r.pos(e).x, 2.05f - 0.5f - 0.01f, 2e-3f);  // r + 0.01 short of the wall
  EXPECT_EQ(r.w().get<PathState>(e)->index, 1u);
  r.frames(15);  // no progress for more than 1.2 s: on to the next point
  EXPECT_EQ(r.w().get<PathState>(e)->index, 2u);
  EXPECT_GT(r.pos(e).z, 0.0f);
}

TEST(PathFollowing, GuardedFollowerSlidesAlongAWall) {
  Rig r;
  auto state = collider::new_physics_state();
  collider::PhysicsState* ps = state.get();
  r.w().insert_resource(collider::Physics{std::move(state)});
  ecs::Entity wall = scene::spawn_with_transform(r.w(), "wall", Transform{{2.5f, 0, 0}, Quat::identity(), {1, 1, 1}});
  Collider wall_box;
  wall_box.shape = gamesys::physics::BoxShape{{1, 10, 40}};
  r.w().insert(wall, wall_box);
  ecs::Entity e = r.follower(path_of({{0, 0, 0}, {6, 0, 6}}));
  Collider ball;
  ball.shape = gamesys::physics::SphereShape{0.5f};
  r.w().insert(e, ball);
  collider::sync_physics(*ps, r.w());
  // The ray runs along the travel, so an angled approach ends nearer than r; then it slides.
  r.frames(12);
  const float x = r.pos(e).x;
  // The wall's near face is at x = 2.0. Stopping 0.51 short along a 45 degree approach leaves
  // about 0.36 straight across to the wall, so x ends near 1.64, below the bound of 1.7.
  EXPECT_LT(x, 2.0f - 0.3f);
  r.frames(8);
  // Over eight more frames x holds still while z goes on growing, which tells sliding apart from
  // being stuck.
  EXPECT_NEAR(r.pos(e).x, x, 1e-4f);
  EXPECT_GT(r.pos(e).z, 3.0f);
}

}  // namespace
}  // namespace zub::path
