// Collider sizes under scale, and world matrices taken apart.
#include "convert.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zub::collider {
namespace {

using namespace gamesys::physics;

// Flattens a shape into three numbers so one loop can compare every kind. The slots differ by
// kind: half extents for a cuboid, radius first for a ball, half height then radius for the other
// two. An unhandled kind gives -1s, which match no row.
Vec3 shape_dims(const engine::Shape& s) {
  if (auto* b = std::get_if<engine::Cuboid>(&s)) return b->half_extents;
  if (auto* b = std::get_if<engine::Ball>(&s)) return {b->radius, 0, 0};
  if (auto* c = std::get_if<engine::CapsuleY>(&s)) return {c->half_height, c->radius, 0};
  if (auto* c = std::get_if<engine::CylinderY>(&s)) return {c->half_height, c->radius, 0};
  return {-1, -1, -1};
}

TEST(Convert, ShapesFollowTheFlooredScale) {
  struct Row {
    ColliderShape shape;
    Vec3 scale;
    std::size_t kind;
    Vec3 dims;
  };
  // Full sizes go in and half sizes come out. A capsule's height includes its caps: 2 / 2 - 0.5
  // leaves 0.5, while height 0.5 would give -0.25 and is held at 0. Round shapes take the largest
  // scale that widens them, so the cylinder's radius is 0.5 * 3 = 1.5.
  const Row rows[] = {
      {BoxShape{{2, 2, 2}}, {1, 3, 1}, 0, {1, 3, 1}},
      {BoxShape{{1, 1, 1}}, {0.00001f, 1, 1}, 0, {0.001f, 0.5f, 0.5f}},
      {SphereShape{1}, {1, 3, 2}, 1, {3, 0, 0}},
      {CapsuleShape{2, 0.5f}, {1, 1, 1}, 2, {0.5f, 0.5f, 0}},
      {CapsuleShape{0.5f, 0.5f}, {1, 1, 1}, 2, {0, 0.5f, 0}},
      {CapsuleShape{std::nanf(""), 0.5f}, {1, 1, 1}, 2, {0, 0.5f, 0}},
      {CapsuleShape{-4, 0.5f}, {1, 1, 1}, 2, {0, 0.5f, 0}},
      {CylinderShape{2, 0.5f}, {2, 1, 3}, 3, {1, 1.5f, 0}},
      {SphereShape{std::nanf("")}, {1, 1, 1}, 1, {0.001f, 0, 0}},
  };
  for (const Row& row : rows) {
    Collider c;
    c.shape = row.shape;
    engine::ColliderDesc d = collider_desc(c, floored_scale(row.scale), std::nullopt);
    // Stops the test on a wrong kind, since the slots below would then mean something else.
    ASSERT_EQ(d.shape.index(), row.kind);
    Vec3 dims = shape_dims(d.shape);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(dims[i], row.dims[i]) << row.kind << " axis " << i;
  }
}

TEST(Convert, MaterialsLayersAndMassAreKeptInRange) {
  Collider c;
  // Shifting a 32-bit one by 40 is undefined, so the layer must be clamped to 31 first.
  c.layer = 40;
  c.friction = -1;
  c.restitution = 3;
  c.offset = {1, 2, 3};
  engine::ColliderDesc d = collider_desc(c, {2, 1, 1}, -5.0f);
  EXPECT_EQ(d.membership, 1u << 31);
  EXPECT_EQ(d.friction, 0.0f);
  EXPECT_EQ(d.restitution, 1.0f);
  EXPECT_EQ(d.offset, (Vec3{2, 2, 3}));
  EXPECT_EQ(d.mass, 0.001f);
}

TEST(Convert, DecompositionStaysFiniteForZeroScales) {
  Quat turn = quat_from_axis_angle({0, 1, 0}, 0.7f);
  struct Row {
    Vec3 scale;
    bool rotation_kept;
  };
  // With one axis at zero, the other two still fix the rotation; with two or more at zero, it
  // can't be recovered.
  const Row rows[] = {{{1, 2, 3}, true}, {{-1, 1, 1}, true}, {{0, 1, 1}, true}, {{1, 0, 1}, true},
                      {{0, 0, 1}, false}, {{0, 0, 0}, false}};
  for (const Row& row : rows) {
    Decomposed d = decompose(compose({4, 5, 6}, turn, row.scale));
    EXPECT_TRUE(is_finite(d.rotation) && is_finite(d.scale));
    EXPECT_EQ(d.translation, (Vec3{4, 5, 6}));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.scale[i], row.scale[i], 1e-5f);
    if (row.rotation_kept) {
      // A quaternion and its negation are the same rotation, hence the absolute dot product.
      float q = d.rotation.x * turn.x + d.rotation.y * turn.y + d.rotation.z * turn.z + d.rotation.w * turn.w;
      EXPECT_NEAR(std::abs(q), 1.0f, 1e-5f) << row.scale.x << " " << row.scale.y << " " << row.scale.z;
    }
  }
}

}  // namespace
}  // namespace zub::collider
