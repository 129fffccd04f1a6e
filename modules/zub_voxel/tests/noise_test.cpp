// The hash family and noise: fixed reference values and the lattice properties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zub/voxel/noise.hpp"

using namespace zub;
using namespace zub::voxel;

TEST(Mix32, ReferenceValues) {
  // Worked by hand from the shift-multiply chain.
  EXPECT_EQ(mix32(0), 0u);
  // For 1 the first shift gives 0, so h enters the first multiplication still equal to 1.
  const std::uint32_t x = 1;
  std::uint32_t h = x ^ (x >> 16);
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  EXPECT_EQ(mix32(1), h);
  // This also requires mix32 to stay usable in constant expressions.
  static_assert(mix32(0) == 0);
}

TEST(HashRng, MovesOnFromZeroAndReturnsItsState) {
  HashRng g{0};
  std::uint32_t a = g.next_u32();
  // Zero mixes to zero, so the constant must be added before mixing or a generator seeded with 0
  // would never leave it.
  EXPECT_EQ(a, mix32(0x6D2B79F5u));
  EXPECT_EQ(g.state, a);
  EXPECT_EQ(g.next_u32(), mix32(a + 0x6D2B79F5u));
}

TEST(UnitFloat, StaysBelowOne) {
  EXPECT_EQ(unit_float(0), 0.0f);
  // The top 24 bits are scaled by 2^-24, giving (2^24 - 1) / 2^24. Converting all 32 bits to float
  // would round up to exactly 1.
  EXPECT_EQ(unit_float(0xFFFFFFFFu), 16777215.0f * 5.9604645e-8f);
  EXPECT_LT(unit_float(0xFFFFFFFFu), 1.0f);
  EXPECT_EQ(unit_float(0x80000000u), 0.5f);
}

TEST(LatticeHash, UsesTwosComplementBits) {
  // As unsigned bits -1 is 0xFFFFFFFF. Coordinates are mixed in the order x, y, z, and y = 0
  // contributes nothing to the xor.
  std::uint32_t want = mix32(mix32(mix32(7u ^ (0xFFFFFFFFu * 0x8DA6B343u)) ^ 0u) ^ (2u * 0xCB1AB31Fu));
  EXPECT_EQ(lattice_hash(7, -1, 0, 2), want);
  EXPECT_NE(lattice_hash(7, -1, 0, 0), lattice_hash(7, 0, 0, 0));
}

TEST(GradientNoise, ZeroAtLatticePointsAndSmoothBetween) {
  // At a lattice point the offset from the corner is zero, so its gradient contributes exactly 0,
  // even for negative or large coordinates.
  const Vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, -9}, {100000, -3, 12}};
  for (std::uint32_t seed : {0u, 1337u, 0xFFFFFFFFu})
    for (Vec3 p : points) EXPECT_EQ(gradient_noise(seed, p), 0.0f) << seed;
  float a = gradient_noise(1337, {0.5f, 0.25f, 0.75f});
  float b = gradient_noise(1337, {0.5001f, 0.25f, 0.75f});
  EXPECT_NE(a, 0.0f);
  EXPECT_NEAR(a, b, 1e-3f);
  // Cells -1 and 0 meet continuously.
  EXPECT_NEAR(gradient_noise(9, {-1e-4f, 0.3f, 0.3f}), gradient_noise(9, {1e-4f, 0.3f, 0.3f}), 1e-3f);
  EXPECT_TRUE(std::isnan(gradient_noise(1, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f})));
  // 3e9 is beyond the int32 limit of 2147483647, so the cell index cannot come from a plain cast
  // to int.
  EXPECT_TRUE(std::isfinite(gradient_noise(1, {3e9f, -3e9f, 0.5f})));
}

TEST(OctaveSum, IsTheNormalisedWeightedSum) {
  Vec3 p{0.3f, 1.7f, -2.2f};
  float n0 = gradient_noise(5, p);
  float n1 = gradient_noise(5 + 1013, {p.x * 2.03f, p.y * 2.03f, p.z * 2.03f});
  // Exact equality also fixes the order of the float operations; 1.5 is the weight sum 1 + 0.5.
  EXPECT_EQ(octave_sum(5, p, 2), ((0.0f + n0) + 0.5f * n1) / 1.5f);
}

TEST(DeterministicMath, CloseToTheLibrary) {
  // The range spans about three full periods on each side of zero, so argument reduction is tested
  // for both signs.
  for (float x = -20.0f; x < 20.0f; x += 0.37f) {
    EXPECT_NEAR(det_sin(x), std::sin(x), 2e-6f) << x;
    EXPECT_NEAR(det_cos(x), std::cos(x), 2e-6f) << x;
  }
  for (float b = 0.001f; b < 1.0f; b += 0.0731f) EXPECT_NEAR(det_pow(b, 0.6f), std::pow(b, 0.6f), 2e-6f) << b;
  // The pairs cover all four quadrants, both axes and the origin, where the library returns 0.
  const float ys[] = {-2, -0.5f, 0, 0.3f, 4};
  for (float y : ys)
    for (float x : ys) EXPECT_NEAR(det_atan2(y, x), std::atan2(y, x), 3e-6f) << y << " " << x;
  for (float v = -1; v <= 1; v += 0.125f) EXPECT_NEAR(det_asin(v), std::asin(v), 3e-6f) << v;
}
