// Convex shapes against heightfields answered from the height grid: the overlap
// answer agrees with Bullet's own triangles, triggers begin and end exactly, large
// shapes rest on the ground, and none of it grows with the triangles under a shape.
#include "terrain_shape.hpp"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "engine.hpp"

namespace zub::collider::engine {
namespace {

std::vector<float> hills(int n, float amplitude) {
  std::vector<float> h;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) h.push_back(amplitude * std::sin(float(c) * 0.7f) * std::cos(float(r) * 0.45f));
  return h;
}

struct Brute : btTriangleCallback {
  const btConvexShape* convex;
  btTransform t;
  bool hit = false;
  void processTriangle(btVector3* v, int, int) override {
    if (hit) return;
    btTriangleShape tri(v[0], v[1], v[2]);
    tri.setMargin(0);
    btGjkEpaSolver2::sResults res;
    hit = !btGjkEpaSolver2::Distance(convex, t, &tri, btTransform::getIdentity(), btVector3(1, 0, 0), res) ||
          res.distance <= convex->getMargin();
  }
};

// The pyramid descent gives the answer of testing every triangle Bullet would hand out.
TEST(TerrainShape, OverlapAgreesWithEveryTriangle) {
  const int n = 37;
  std::vector<float> heights = hills(n, 1.5f);
  TerrainShape ground(n, heights.data(), *std::min_element(heights.begin(), heights.end()),
                      *std::max_element(heights.begin(), heights.end()));
  ground.setLocalScaling(btVector3(0.5f, 1.2f, 0.75f));
  btVector3 v;
  ground.getVertex(5, 9, v);
  EXPECT_EQ(v, ground.vertex(5, 9));

  btBoxShape box(btVector3(1.5f, 0.3f, 2.5f));
  btSphereShape ball(0.8f);
  btCapsuleShape capsule(0.4f, 2.0f);
  btCylinderShape cylinder(btVector3(1.2f, 0.5f, 1.2f));
  btBoxShape slab(btVector3(30, 0.2f, 30));
  const btConvexShape* shapes[] = {&box, &ball, &capsule, &cylinder, &slab};
  std::uint32_t seed = 11;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / 16777216.0f;
  };
  int touching = 0, apart = 0;
  for (int i = 0; i < 2000; ++i) {
    const btConvexShape* shape = shapes[i % 5];
    btTransform t(btQuaternion(btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f).normalized(), next() * 6.0f),
                  btVector3(next() * 24 - 12, next() * 5 - 2.5f, next() * 30 - 15));
    Brute brute;
    brute.convex = shape;
    brute.t = t;
    btVector3 lo, hi;
    shape->getAabb(t, lo, hi);
    ground.processAllTriangles(&brute, lo, hi);
    ASSERT_EQ(ground.overlaps(*shape, t), brute.hit) << i;
    (brute.hit ? touching : apart)++;
  }
  EXPECT_GT(touching, 300);
  EXPECT_GT(apart, 300);
}

struct Land {
  Engine engine;
  Handle ground = 0;
  explicit Land(int n, float size, float amplitude) {
    BodyDesc body;
    body.type = BodyType::Fixed;
    ColliderDesc collider;
    collider.shape = Heightfield{std::uint32_t(n), hills(n, amplitude), size, size, 1};
    ground = engine.create(body, std::move(collider));
  }
  Handle box(BodyType type, Vec3 at, Vec3 half, bool sensor) {
    BodyDesc body;
    body.type = type;
    body.pose = {at, Quat::identity()};
    ColliderDesc collider;
    collider.shape = Cuboid{half};
    collider.sensor = sensor;
    if (type == BodyType::Dynamic) collider.mass = 1.0f;
    return engine.create(body, std::move(collider));
  }
};

// A trigger touches the ground from the step in which it reaches below the highest
// point under it, not before, and stops touching once it is above it again.
TEST(TerrainContacts, TriggersBeginAndEndExactly) {
  Land land(129, 64, 2.0f);
  float top = 0;
  for (float h : hills(129, 2.0f)) top = std::max(top, h);
  struct Row {
    float bottom;  // of a trigger covering the whole terrain
    bool touching;
  };
  const Row rows[] = {{top + 0.01f, false}, {top - 0.01f, true}, {top + 0.5f, false}, {-3.0f, true}};
  Handle trigger = land.box(BodyType::Kinematic, {0, top + 5, 0}, {32, 10, 32}, true);
  EventLog events;
  bool touching = false;
  for (const Row& row : rows) {
    land.engine.set_next_kinematic_pose(trigger, {{0, row.bottom + 10, 0}, Quat::identity()});
    events.clear();
    land.engine.step(1.0f / 60.0f, {}, events);
    for (const Event& e : events) {
      EXPECT_TRUE(e.sensor);
      touching = e.started;
    }
    EXPECT_EQ(touching, row.touching) << row.bottom;
  }
}

// Large boxes over a fine grid: bounded work per step, and a dynamic one comes to
// rest on the ground instead of sinking through it.
TEST(TerrainContacts, LargeBoxesStayCheapAndRestOnTheGround) {
  Land land(1025, 64, 2.0f);
  using Clock = std::chrono::steady_clock;
  Handle kinematic = land.box(BodyType::Kinematic, {0, 0, 0}, {1000, 1000, 1000}, false);
  Handle trigger = land.box(BodyType::Kinematic, {0, 0, 0}, {32, 10, 32}, true);
  EventLog events;
  auto t0 = Clock::now();
  for (int i = 0; i < 10; ++i) land.engine.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
  // Triangle by triangle one such step took seconds; the grid answer takes well under a millisecond.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
  EXPECT_EQ(events.size(), 3u);  // both boxes with the ground, and with each other
  land.engine.remove(kinematic);
  land.engine.remove(trigger);

  // Shapes many cells wide come to rest on the peaks (height 2) instead of sinking
  // between them, however they are turned.
  struct Row {
    const char* what;
    Shape shape;
    Quat rotation;
    float rest_y;  // of the centre
  };
  const float s = 0.70710678f;
  const Row rows[] = {
      {"flat box", Cuboid{{12, 1, 12}}, Quat::identity(), 3.0f},
      {"ball", Ball{6}, Quat::identity(), 8.0f},
      {"capsule on its side", CapsuleY{8, 2}, Quat{0, 0, s, s}, 4.0f},
      {"upright cylinder", CylinderY{1.5f, 7}, Quat::identity(), 3.5f},
  };
  for (const Row& row : rows) {
    BodyDesc body;
    body.type = BodyType::Dynamic;
    body.pose = {{3, row.rest_y + 1, -2}, row.rotation};
    ColliderDesc collider;
    collider.shape = row.shape;
    collider.mass = 1.0f;
    Handle h = land.engine.create(body, std::move(collider));
    t0 = Clock::now();
    for (int i = 0; i < 240; ++i) land.engine.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2.0) << row.what;
    EXPECT_NEAR(land.engine.pose(h)->translation.y, row.rest_y, 0.1f) << row.what;
    EXPECT_LT(length(*land.engine.linear_velocity(h)), 0.5f) << row.what;
    land.engine.remove(h);
  }
}

}  // namespace
}  // namespace zub::collider::engine
