/*
 * Compares value_noise with exact values for given points and seeds, then checks its general
 * properties: cells found by floor, continuity at cell borders, results in [0, 1), repeatable
 * results, and NaN for a non-finite coordinate.
 */
#include "zub/x/noise.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace zub::x {
namespace {

TEST(ValueNoise, KnownValues) {
  struct Row {
    Vec3d point;
    std::int64_t seed;
    double expected;
  };
  const Row rows[] = {
      {{0, 0, 0}, 0, 0.0},
      {{1, 0, 0}, 0, 0.03263101499942578},
      {{0, 1, 0}, 0, 0.5329294450477297},
      {{0, 0, 1}, 0, 0.04504722331255939},
      {{0.5, 0.5, 0.5}, 0, 0.41765477329229406},
      {{0, 0, 0}, 1, 0.7687370131061385},
      {{1.25, -2.5, 3.75}, 7, 0.4570533042061277},
  };
  // EXPECT_EQ compares the doubles exactly, so even a reordering of the arithmetic that changes
  // the last bit fails here.
  for (const Row& row : rows)
    EXPECT_EQ(value_noise(row.point, row.seed), row.expected)
        << row.point.x << "," << row.point.y << "," << row.point.z << " seed " << row.seed;
}

TEST(ValueNoise, NegativeCoordinatesUseTheFloor) {
  // -2.5 lies in cell -3 at fraction 0.5, the same blend as halfway from -3 to -2.
  double halfway = value_noise({-2.5, 0, 0}, 3);
  double a = value_noise({-3, 0, 0}, 3), b = value_noise({-2, 0, 0}, 3);
  EXPECT_DOUBLE_EQ(halfway, a + (b - a) * 0.5);
}

TEST(ValueNoise, ContinuousAcrossCellBorders) {
  for (double border : {-1.0, 0.0, 1.0, 7.0}) {
    // The two points lie in neighbouring cells but only 1e-9 apart, so a jump at the border would
    // show.
    double below = value_noise({border - 1e-9, 0.3, 0.7}, 5);
    double at = value_noise({border, 0.3, 0.7}, 5);
    EXPECT_NEAR(below, at, 1e-9) << border;
  }
}

TEST(ValueNoise, RangeAndRepeatability) {
  for (int i = 0; i < 200; ++i) {
    Vec3d p{i * 0.37 - 30, i * 1.13, -i * 0.71};
    // Only i = 0 gives a negative seed, -500; i = 1 already gives 7419.
    double v = value_noise(p, i * 7919 - 500);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
    EXPECT_EQ(v, value_noise(p, i * 7919 - 500));
  }
}

TEST(ValueNoise, NonFiniteCoordinatesGiveNaN) {
  EXPECT_TRUE(std::isnan(value_noise({INFINITY, 0, 0}, 0)));
  EXPECT_TRUE(std::isnan(value_noise({0, -INFINITY, 0}, 0)));
  EXPECT_TRUE(std::isnan(value_noise({0, 0, NAN}, 0)));
}

}  // namespace
}  // namespace zub::x
