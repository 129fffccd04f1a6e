#include "zub/editor/gizmo_pick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace zub::editor {
namespace {

using Kind = GizmoHandleKind;

// A horizontal arrow along y = `y` and a circle polyline that is a horizontal line too.
GizmoArrow arrow_at(int axis, float y) { return {axis, {0.0f, y}, {100.0f, y}}; }

TEST(GizmoPick, ArrowsAgainstCircles) {
  struct Case {
    const char* what;
    float pointer_y;   // arrow along y = 0
    float circle_y;    // circle line along this y
    std::optional<GizmoPick> want;
  } cases[] = {
      {"arrow 8.5 beats circle 7 by its bonus", 8.5f, 15.5f, GizmoPick{Kind::Arrow, 0, 8.5f}},
      {"arrow at 9.5 is out of reach: circle 8", 9.5f, 17.5f, GizmoPick{Kind::Circle, 2, 8.0f}},
      {"arrow 5 and circle 3 score equal: the arrow stays", 5.0f, 8.0f, GizmoPick{Kind::Arrow, 0, 5.0f}},
      {"circle 2.9 scores lower than arrow 5", 5.0f, 7.9f, GizmoPick{Kind::Circle, 2, 2.9f}},
      {"neither in reach", 30.0f, 60.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    auto points = [&](int) { return std::vector<Vec2>{{0.0f, c.circle_y}, {100.0f, c.circle_y}}; };
    auto pick = pick_move_gizmo_handle({50.0f, c.pointer_y}, {arrow_at(0, 0.0f)}, {2}, points);
    ASSERT_EQ(pick.has_value(), c.want.has_value()) << c.what;
    if (!pick) continue;
    EXPECT_EQ(pick->kind, c.want->kind) << c.what;
    EXPECT_EQ(pick->axis, c.want->axis) << c.what;
    EXPECT_NEAR(pick->distance, c.want->distance, 1e-4f) << c.what;
  }
}

TEST(GizmoPick, ReachIsInclusiveAtNinePixels) {
  auto none = [](int) { return std::vector<Vec2>{}; };
  EXPECT_TRUE(pick_move_gizmo_handle({50.0f, 9.0f}, {arrow_at(1, 0.0f)}, {}, none));
  EXPECT_FALSE(pick_move_gizmo_handle({50.0f, 9.001f}, {arrow_at(1, 0.0f)}, {}, none));
  EXPECT_FALSE(pick_move_gizmo_handle({50.0f, std::nanf("")}, {arrow_at(1, 0.0f)}, {}, none));
}

TEST(GizmoPick, EqualArrowsKeepTheEarlierAxis) {
  auto none = [](int) { return std::vector<Vec2>{}; };
  auto pick = pick_move_gizmo_handle({50.0f, 5.0f}, {arrow_at(0, 0.0f), arrow_at(1, 10.0f)}, {}, none);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->axis, 0);
}

TEST(GizmoPick, DegenerateShapes) {
  // Both ends at one place: the plain distance to that point.
  EXPECT_FLOAT_EQ(segment_distance({13.0f, 14.0f}, {10.0f, 10.0f}, {10.0f, 10.0f}), 5.0f);
  // One point left of a circle: never picked, even with the pointer on it.
  auto one = [](int) { return std::vector<Vec2>{{50.0f, 5.0f}}; };
  EXPECT_FALSE(pick_move_gizmo_handle({50.0f, 5.0f}, {}, {0, 1, 2}, one));
  EXPECT_TRUE(std::isinf(polyline_distance({0.0f, 0.0f}, {})));
  // A segment measuring NaN is skipped, not taken for the whole circle.
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(polyline_distance({50.0f, 5.0f}, {{nan, nan}, {0.0f, 0.0f}, {100.0f, 0.0f}}), 5.0f);
}

TEST(GizmoPick, EachCircleIsBuiltOnceInListOrder) {
  std::vector<int> built;
  auto points = [&](int axis) {
    built.push_back(axis);
    float y = axis == 1 ? 4.0f : 6.0f;
    return std::vector<Vec2>{{0.0f, y}, {100.0f, y}};
  };
  auto pick = pick_move_gizmo_handle({50.0f, 0.0f}, {}, {0, 1, 2}, points);
  EXPECT_EQ(built, (std::vector<int>{0, 1, 2}));
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->axis, 1);
  EXPECT_EQ(pick->kind, Kind::Circle);
  // The first circle in reach alone, as the caller drives it without arrows.
  built.clear();
  auto first = first_circle_in_reach({50.0f, 0.0f}, {0, 1, 2}, points);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->axis, 0);
  EXPECT_EQ(built, (std::vector<int>{0}));
}

}  // namespace
}  // namespace zub::editor
