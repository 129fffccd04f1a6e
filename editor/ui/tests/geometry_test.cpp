/*
 * Checks the geometry helpers against values worked out by hand: frustum corners, point
 * transforms, triangle lookup by index, ground quads projected into a viewport, and the row types
 * offered for datasets. The matrices start as a default Mat4, which serves as the identity, and
 * get single elements changed. Storage is column by column, so elements 12 to 14 are the
 * translation, while 3 and 15 belong to the fourth row.
 */
#include "zub/editor/ui/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zub::editor::ui {
namespace {

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

Mat4 translation(Vec3 t) {
  Mat4 m;
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

TEST(Geometry, FrustumCornersOfTheIdentity) {
  // The numbers act as half width, half height and distance along negative z. The corners go round
  // the rectangle, starting at the lowest x and y.
  auto c = frustum_corners(Mat4{}, 1, 2, 0.35f);
  expect_near(c[0], {-1, -2, -0.35f});
  expect_near(c[1], {1, -2, -0.35f});
  expect_near(c[2], {1, 2, -0.35f});
  expect_near(c[3], {-1, 2, -0.35f});
}

TEST(Geometry, PointsAreTransformedAffinely) {
  Mat4 m = translation({1, 2, 3});
  m.m[15] = 5;  // the fourth row is ignored: no divide
  m.m[3] = 7;
  auto q = transform_quad_points({Vec3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, m);
  expect_near(q[0], {1, 2, 3});
  // Here the fourth row would give w = 7 * 1 + 5 = 12, so a divide would shrink this point to
  // about (0.17, 0.17, 0.25).
  expect_near(q[1], {2, 2, 3});
  expect_near(q[3], {1, 2, 4});
}

TEST(Geometry, TriangleOutsideThePositionsGivesNothing) {
  std::vector<Vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Corners come back in index order, not position order: index 2 is (0, 1, 0), which the
  // translation moves to (0, 1, 1).
  auto t = triangle_world_positions({2, 0, 1}, positions, translation({0, 0, 1}));
  ASSERT_TRUE(t);
  expect_near((*t)[0], {0, 1, 1});
  expect_near((*t)[1], {0, 0, 1});
  // Index 3 is one past the end of three positions, and a single bad index drops the whole
  // triangle.
  EXPECT_FALSE(triangle_world_positions({0, 1, 3}, positions, Mat4{}));
  EXPECT_FALSE(triangle_world_positions({0, 0, 0}, {}, Mat4{}));
}

// A projection that maps view z straight to depth: clip = (x, y, z, w) with the given w.
Mat4 plain_projection(float w) {
  Mat4 p;
  p.m[15] = w;
  return p;
}

TEST(Geometry, GroundQuadCornersValidOnlyInsideTheDepthRange) {
  UiRect viewport{{100, 50}, {300, 250}};
  std::array<Vec2, 4> corners = {Vec2{0, 0}, {0, 1}, {0, -0.5f}, {0, 1.5f}};
  auto out = project_ground_quad(corners, Vec3{0, 0, 0}, Mat4{}, plain_projection(1), viewport);
  // Depth is the corner's z: 0 and 1 are the closed ends of the range.
  ASSERT_TRUE(out[0] && out[1]);
  EXPECT_FALSE(out[2]);
  EXPECT_FALSE(out[3]);
  // Normalised (0, 0) is the centre; no flip of y.
  EXPECT_EQ(*out[0], (Vec2{200, 150}));

  // The first corner still has depth 0 / 0.0001 = 0, inside the range, so it is the tiny w that
  // rules it out. A w merely above zero is not enough.
  auto behind = project_ground_quad(corners, Vec3{0, 0, 0}, Mat4{}, plain_projection(0.0001f), viewport);
  for (const auto& c : behind) EXPECT_FALSE(c);
}

TEST(Geometry, GroundQuadTopLeftIsNormalisedMinusOne) {
  UiRect viewport{{0, 0}, {200, 100}};
  auto out = project_ground_quad({Vec2{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}}, Vec3{-1, -1, 0}, Mat4{},
                                 plain_projection(1), viewport);
  ASSERT_TRUE(out[0]);
  // Normalised -1 maps to the viewport's min corner: (-1 + 1) / 2 * 200 = 0.
  EXPECT_EQ(*out[0], (Vec2{0, 0}));
}

TEST(Geometry, DatasetRowChoicesAfterTheExistingOnes) {
  std::vector<TypeChoice> choices = {{gamedata::ValueType::of(gamedata::ValueKind::Bool), "Bool"}};
  dataset_row_choices(choices, {});
  EXPECT_EQ(choices.size(), 1u);
  std::vector<gamedata::Dataset> datasets(2);
  datasets[0].id = "d1";
  datasets[0].name = "Enemies";
  datasets[1].id = "d2";
  datasets[1].name = "Items";
  dataset_row_choices(choices, datasets);
  ASSERT_EQ(choices.size(), 3u);
  // The type refers to the dataset by its id, while the label shows its name.
  EXPECT_EQ(choices[1], (TypeChoice{gamedata::ValueType::row("d1"), "Row of Enemies"}));
  EXPECT_EQ(choices[2].label, "Row of Items");
}

}  // namespace
}  // namespace zub::editor::ui
