// Collider outlines: shapes by their scaled sizes, capsules and negative scales.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/editor/viewport/collider_outlines.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {
namespace {

using namespace gamesys::physics;

Mat4 matrix(Vec3 t, Vec3 s, Quat r = {}) { return scene::transform_matrix(scene::Transform{t, r, s}); }

TEST(ColliderOutline, ShortCapsuleDrawsAsASphere) {
  for (float height : {0.4f, 1.0f}) {  // at most twice the radius
    Collider c;
    c.shape = CapsuleShape{height, 0.5f};
    auto lines = collider_outline(c, matrix({1, 2, 3}, {1, 1, 1}));
    ASSERT_EQ(lines.size(), 10u);  // two rings, four sides, two half circles per end
    for (const auto& line : lines)
      for (Vec3 p : line) EXPECT_NEAR(length(p - Vec3{1, 2, 3}), 0.5f, 1e-5) << height;
  }
  Collider tall;
  tall.shape = CapsuleShape{3.0f, 0.5f};
  auto lines = collider_outline(tall, Mat4::identity());
  EXPECT_NEAR(lines[1].front().y, 1.0f, 1e-5);  // h = 3 / 2 − 0.5
  EXPECT_NEAR(lines[9].back().y, 1.0f, 1e-5);
  EXPECT_NEAR(lines[9][8].y, 1.5f, 1e-5);        // the tip
}

TEST(ColliderOutline, NegativeScalesCountByAbsoluteValue) {
  const ColliderShape shapes[] = {BoxShape{{1, 2, 3}}, SphereShape{0.5f}, CapsuleShape{2, 0.5f}, CylinderShape{2, 0.5f}};
  for (const ColliderShape& shape : shapes) {
    Collider c;
    c.shape = shape;
    auto plain = collider_outline(c, matrix({1, 0, 0}, {2, 3, 4}));
    auto mirrored = collider_outline(c, matrix({1, 0, 0}, {-2, -3, -4}));
    ASSERT_EQ(plain.size(), mirrored.size());
    // The same points, possibly in another order along each line.
    for (std::size_t i = 0; i < plain.size(); ++i)
      for (Vec3 p : plain[i]) {
        float best = 1e9f;
        for (const auto& line : mirrored)
          for (Vec3 q : line) best = std::min(best, length(p - q));
        EXPECT_LT(best, 1e-4f) << shape.index();
      }
  }
  // A mirrored x scale moves the offset by its absolute value.
  Collider c;
  c.shape = SphereShape{0.5f};
  c.offset = {0.5f, 0, 0};
  auto circles = collider_outline(c, matrix({1, 0, 0}, {-2, 1, 1}));
  Vec3 centre = (circles[1][0] + circles[1][16]) * 0.5f;
  EXPECT_NEAR(centre.x, 2, 1e-5);
}

TEST(ColliderOutline, SizesScaleWithTheObject) {
  Collider box;
  box.shape = BoxShape{{1, 2, 3}};
  auto edges = collider_outline(box, matrix({0, 0, 0}, {2, 1, 1}));
  ASSERT_EQ(edges.size(), 12u);
  EXPECT_EQ(edges[0][0], (Vec3{-1, -1, -1.5f}));
  EXPECT_EQ(edges[0][1], (Vec3{1, -1, -1.5f}));
  Collider sphere;
  sphere.shape = SphereShape{1};
  auto circles = collider_outline(sphere, matrix({0, 0, 0}, {1, 3, 2}));
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_NEAR(length(circles[0][5]), 3, 1e-5);  // the largest scale
  Collider cylinder;
  cylinder.shape = CylinderShape{2, 1};
  auto parts = collider_outline(cylinder, matrix({0, 0, 0}, {2, 5, 3}));
  EXPECT_NEAR(parts[2][0].x, 3, 1e-5);   // radius × max(x, z scale)
  EXPECT_NEAR(parts[2][1].y, 5, 1e-5);   // height × y scale / 2
}

}  // namespace
}  // namespace zub::editor::viewport
