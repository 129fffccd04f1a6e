/*
 * Checks the conversions between Transform, matrices, quaternions and Euler angles against values
 * worked out by hand and by round trips. The helpers at the top compare within a tolerance,
 * because the trigonometry rounds; exact equality is kept for results that must be precisely
 * identity, one or unchanged. Much of the weight lies on the awkward inputs: mirrored and zero
 * scales, aiming at one's own position or along the up vector, and Euler angles at 90 degrees.
 */
#include "zub/scene/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zub::scene {
namespace {

constexpr float eps = 1e-5f;

// A failure inside this helper is reported at its own lines, not at the caller's.
void expect_vec(Vec3 a, Vec3 b, float tol = eps) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
// Quaternions q and -q are the same rotation.
void expect_same_rotation(Quat a, Quat b, float tol = eps) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Flips b when the two lie in opposite halves: for a = (0, 0, 0, 1) and b = (0, 0, 0, -1), d is
  // -1 and the components then match.
  float s = d < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.x, s * b.x, tol);
  EXPECT_NEAR(a.y, s * b.y, tol);
  EXPECT_NEAR(a.z, s * b.z, tol);
  EXPECT_NEAR(a.w, s * b.w, tol);
}
void expect_mat(const Mat4& a, const Mat4& b, float tol = eps) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << i;
}

// Normalizes first, so callers may pass axes such as (1, 2, 3); the axis must not be zero.
Quat deg(Vec3 axis, float degrees) { return quat_from_axis_angle(normalize(axis), degrees * 0.017453292f); }

TEST(TransformMaths, IdentityBothWays) {
  EXPECT_EQ(transform_matrix(Transform{}), Mat4::identity());
  Transform t = transform_from_matrix(Mat4::identity());
  EXPECT_EQ(t, Transform{});
}

TEST(TransformMaths, MatrixLayout) {
  Transform t{{1, 2, 3}, deg({0, 0, 1}, 90), {2, 3, 4}};
  Mat4 m = transform_matrix(t);
  // Column 0 is the X axis (turned to +Y) times 2, column 3 the translation.
  expect_vec({m.m[0], m.m[1], m.m[2]}, {0, 2, 0});
  // The Y axis turns to -X and is scaled by 3, while Z lies on the turning axis and is only scaled
  // by 4.
  expect_vec({m.m[4], m.m[5], m.m[6]}, {-3, 0, 0});
  expect_vec({m.m[8], m.m[9], m.m[10]}, {0, 0, 4});
  expect_vec(translation_of(m), {1, 2, 3});
  EXPECT_EQ(m.m[15], 1.0f);
}

TEST(TransformMaths, DecomposeRoundTrips) {
  // The angles include 180 degrees, where the quaternion's w is about 0, and 300, where w is
  // negative and the rotation may come back with its sign flipped.
  const Transform rows[] = {
      {{1, 2, 3}, deg({1, 2, 3}, 40), {1, 2, 3}},
      {{-5, 0, 9}, deg({0, 1, 0}, 179), {0.5f, 0.5f, 0.5f}},
      {{0, 0, 0}, deg({1, 0, 0}, -120), {3, 1, 2}},
      {{4, 4, 4}, deg({-1, 1, 0.2f}, 300), {1, 1, 1}},
      {{0, 1, 0}, deg({0, 0, 1}, 180), {2, 2, 2}},
  };
  for (const Transform& t : rows) {
    Transform back = transform_from_matrix(transform_matrix(t));
    expect_vec(back.translation, t.translation);
    expect_vec(back.scale, t.scale, 1e-4f);
    expect_same_rotation(back.rotation, t.rotation, 1e-4f);
  }
}

TEST(TransformMaths, MirroringPutsTheSignOnX) {
  Quat r = deg({1, 2, -1}, 65);
  Transform neg_x = transform_from_matrix(transform_matrix({{0, 0, 0}, r, {-2, 3, 4}}));
  expect_vec(neg_x.scale, {-2, 3, 4}, 1e-4f);
  expect_same_rotation(neg_x.rotation, r, 1e-4f);

  // The matrix alone cannot tell which axis was mirrored. A half turn about Z negates X and Y, so
  // scale (2, -3, 4) under r equals (-2, 3, 4) under r times that half turn.
  Mat4 m = transform_matrix({{1, 1, 1}, r, {2, -3, 4}});
  Transform neg_y = transform_from_matrix(m);
  expect_vec(neg_y.scale, {-2, 3, 4}, 1e-4f);
  expect_same_rotation(neg_y.rotation, r * deg({0, 0, 1}, 180), 1e-4f);
  expect_mat(transform_matrix(neg_y), m, 1e-4f);
}

TEST(TransformMaths, FourthRowIgnored) {
  Transform t{{1, 2, 3}, deg({0, 1, 0}, 30), {2, 2, 2}};
  Mat4 m = transform_matrix(t);
  // Elements 3, 7 and 11 are the bottom entries of the three axis columns; they must not leak into
  // the scale or rotation.
  m.m[3] = 5;
  m.m[7] = -1;
  m.m[11] = 9;
  Transform back = transform_from_matrix(m);
  expect_vec(back.scale, t.scale);
  expect_same_rotation(back.rotation, t.rotation);
}

TEST(TransformMaths, ZeroScaleGivesIdentityRotationNotNaN) {
  // One flat axis is enough to drop the whole scale: (2, 2, 0) comes back as (1, 1, 1), not with
  // its two usable lengths. The translation survives.
  for (Vec3 scale : {Vec3{0, 1, 1}, Vec3{1, 0, 1}, Vec3{2, 2, 0}, Vec3{0, 0, 0}}) {
    Transform t = transform_from_matrix(transform_matrix({{7, 8, 9}, deg({1, 1, 0}, 50), scale}));
    EXPECT_EQ(t.rotation, Quat::identity());
    EXPECT_EQ(t.scale, (Vec3{1, 1, 1}));
    expect_vec(t.translation, {7, 8, 9});
  }
}

TEST(TransformMaths, LookAt) {
  struct Row {
    Vec3 from, target, up;
    Quat expected;
  };
  // Forward is -Z, so the first row needs no turn. Facing +X is -90 degrees about Y, giving y =
  // sin(-45) = -0.7071, and facing +Z is a half turn about Y.
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0, 1}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -0.7071068f, 0, 0.7071068f}},
      {{5, 0, 0}, {5, 0, 10}, {0, 1, 0}, {0, 1, 0, 0}},
  };
  for (const Row& r : rows) {
    Transform t;
    t.translation = r.from;
    // A scale other than one shows that aiming leaves it alone.
    t.scale = {2, 2, 2};
    transform_look_at(t, r.target, r.up);
    expect_same_rotation(t.rotation, r.expected);
    EXPECT_EQ(t.scale, (Vec3{2, 2, 2}));
    expect_vec(rotate(t.rotation, {0, 0, -1}), normalize(r.target - r.from));
  }
}

TEST(TransformMaths, LookAtDegenerateCases) {
  // Not identity, so a rotation left unchanged can be told from one that was reset.
  Quat start = deg({0, 1, 0}, 33);
  Transform same{{1, 2, 3}, start, {1, 1, 1}};
  transform_look_at(same, {1, 2, 3}, {0, 1, 0});
  EXPECT_EQ(same.rotation, start);  // target at the translation: unchanged

  // Straight down with up (0, 1, 0), and a zero up vector: still aimed at the
  // target, with a finite rotation.
  for (Vec3 up : {Vec3{0, 1, 0}, Vec3{0, 0, 0}}) {
    Transform t{{0, 10, 0}, start, {1, 1, 1}};
    transform_look_at(t, {0, 0, 0}, up);
    ASSERT_TRUE(zub::is_finite(t.rotation));
    expect_vec(rotate(t.rotation, {0, 0, -1}), {0, -1, 0});
  }
}

TEST(TransformMaths, EulerDegrees) {
  struct Row {
    Quat q;
    Vec3 expected;
  };
  // The rows compose X, then Y, then Z. With Y at 90 the other two turn about one axis and merge
  // into X: 25 + 15 = 40. At -90 they oppose each other: 25 - 15 = 10. Z is reported as 0 in both.
  const Row rows[] = {
      {deg({1, 0, 0}, 30) * deg({0, 1, 0}, 20), {30, 20, 0}},
      {deg({1, 0, 0}, 25) * deg({0, 1, 0}, 90) * deg({0, 0, 1}, 15), {40, 90, 0}},
      {deg({1, 0, 0}, 25) * deg({0, 1, 0}, -90) * deg({0, 0, 1}, 15), {10, -90, 0}},
      {Quat::identity(), {0, 0, 0}},
      {deg({0, 0, 1}, -45), {0, 0, -45}},
  };
  for (const Row& r : rows) expect_vec(transform_euler_degrees(r.q), r.expected, 2e-3f);
}

TEST(TransformMaths, EulerRoundTrip) {
  // Y stays strictly within 90 degrees either way and X and Z within 180; outside that the same
  // rotation would come back as different angles.
  for (Vec3 d : {Vec3{10, 20, 30}, Vec3{-70, 45, 170}, Vec3{0, -30, 90}}) {
    expect_vec(transform_euler_degrees(quat_from_euler_degrees(d)), d, 2e-3f);
  }
}

TEST(TransformMaths, Axes) {
  expect_vec(transform_right(Quat::identity()), {1, 0, 0});
  expect_vec(transform_up(Quat::identity()), {0, 1, 0});
  expect_vec(transform_forward(Quat::identity()), {0, 0, -1});
  expect_vec(transform_right(deg({0, 1, 0}, 90)), {0, 0, -1});
}

TEST(TransformMaths, InverseAndSingular) {
  Mat4 m = transform_matrix({{1, -2, 3}, deg({1, 1, 1}, 70), {2, 3, 0.5f}});
  Mat4 inv;
  ASSERT_TRUE(mat4_inverse(m, inv));
  expect_mat(m * inv, Mat4::identity(), 1e-5f);
  // A Y scale of 0 flattens space onto a plane, so no inverse exists and the call must return
  // false; what it leaves in inv is not checked.
  Mat4 flat = transform_matrix({{0, 0, 0}, Quat::identity(), {1, 0, 1}});
  EXPECT_FALSE(mat4_inverse(flat, inv));
}

}  // namespace
}  // namespace zub::scene
