#include "zub/editor/viewport_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zub/scene/components.hpp"

namespace zub::editor {
namespace {

// A camera at the origin looking down -Z, depth 0 at `near` and 1 at `far`.
Mat4 perspective(float near = 0.1f, float far = 100.0f) {
  Mat4 m;
  m.at(0, 0) = 1;
  m.at(1, 1) = 1;
  m.at(2, 2) = far / (near - far);
  m.at(2, 3) = far * near / (near - far);
  m.at(3, 2) = -1;
  m.at(3, 3) = 0;
  return m;
}

const ScreenRect view{{10, 20}, {110, 220}};

TEST(ViewportGeometry, VisibleCircleHas65Points) {
  auto points = ground_circle_points(Mat4::identity(), view, {0, 0.5f, 0.5f}, 0.4f);
  ASSERT_EQ(points.size(), 65u);
  // Angle 0 lies at +X: clip (0.4, 0.5) maps into the rectangle without a y flip.
  EXPECT_NEAR(points[0].x, 80, 1e-4);
  EXPECT_NEAR(points[0].y, 170, 1e-4);
  EXPECT_NEAR(points[64].x, points[0].x, 1e-4);
  EXPECT_NEAR(points[64].y, points[0].y, 1e-4);
  // A quarter turn later the point is at +Z, which the identity leaves at the centre column.
  EXPECT_NEAR(points[16].x, 60, 1e-4);

  auto perspective_points = ground_circle_points(perspective(), view, {0, -1, -5}, 1);
  EXPECT_EQ(perspective_points.size(), 65u);
}

TEST(ViewportGeometry, DropsPointsOutsideTheDepthRange) {
  struct Case {
    const char* name;
    Vec3 centre;
    float radius;
    std::size_t count;
  } cases[] = {
      {"crosses the eye plane", {0, -1, 0}, 3, 31},  // indices 33..63, where sin θ < 0 enough
      {"behind the camera", {0, -1, 5}, 1, 0},
      {"beyond the far plane", {0, -1, -150}, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ground_circle_points(perspective(), view, c.centre, c.radius).size(), c.count) << c.name;
  // Through the identity, depth is z itself: the half with z > 1 goes.
  auto half = ground_circle_points(Mat4::identity(), view, {0, 0, 1}, 0.5f);
  EXPECT_LT(half.size(), 40u);
  EXPECT_GT(half.size(), 30u);
}

TEST(ViewportGeometry, ZeroRadiusRepeatsTheCentre) {
  auto points = ground_circle_points(perspective(), view, {1, 0.5f, -4}, 0);
  ASSERT_EQ(points.size(), 65u);
  for (const Vec2& p : points) EXPECT_EQ(p, points[0]);
  EXPECT_NEAR(points[0].x, (1.0f / 4 + 1) * 0.5f * 100 + 10, 1e-4);
}

TEST(ViewportGeometry, EntityLocalMatrices) {
  ecs::World world;
  ecs::Entity a = world.spawn(), b = world.spawn(), c = world.spawn();
  scene::Transform ta;
  ta.translation = {1, 2, 3};
  ta.scale = {2, 3, 4};
  float s = std::sqrt(0.5f);
  ta.rotation = {0, 0, s, s};  // a quarter turn about Z
  world.insert(a, ta);
  world.insert(c, scene::Transform{});
  auto matrices = entity_local_matrices({a, b, c}, world);
  ASSERT_EQ(matrices.size(), 2u);
  EXPECT_EQ(matrices[0].first, a);
  EXPECT_EQ(matrices[1].first, c);
  const Mat4& m = matrices[0].second;
  // Column 0 is the rotated X axis (0, 1, 0) times the X scale; column 1 the rotated Y (-1, 0, 0) times 3.
  EXPECT_NEAR(m.at(0, 0), 0, 1e-6);
  EXPECT_NEAR(m.at(1, 0), 2, 1e-6);
  EXPECT_NEAR(m.at(0, 1), -3, 1e-6);
  EXPECT_NEAR(m.at(2, 2), 4, 1e-6);
  EXPECT_EQ(translation_of(m), (Vec3{1, 2, 3}));
  EXPECT_EQ(m.at(3, 3), 1);
  EXPECT_EQ(matrices[1].second, Mat4::identity());
}

}  // namespace
}  // namespace zub::editor
