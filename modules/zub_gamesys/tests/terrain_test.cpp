/*
 * Checks the terrain functions on small square grids whose correct heights can be worked out by
 * hand. Most tests build a grid with one constant height, run an operation on it, then read
 * samples straight from the row-major height array, where row r and column c sit at r * resolution
 * + c. The grid is centred on the origin, so a size of 4 spans -2 to 2 on both axes. Tests share
 * no state.
 */
#include "zub/gamesys/terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zub::gamesys::terrain {
namespace {

// Fills all n * n samples, so size, resolution and heights agree; tests that need a mismatch break
// it afterwards.
Terrain flat(float size, std::uint32_t n, float h) {
  Terrain t;
  t.size = size;
  t.resolution = n;
  t.heights.assign(static_cast<std::size_t>(n) * n, h);
  return t;
}

TEST(Terrain, ResolutionIsClampedAndResampled) {
  struct Row {
    std::uint32_t requested, expected;
  };
  const Row rows[] = {{0, 2}, {1, 2}, {2, 2}, {33, 33}, {1025, 1025}, {5000, 1025}};
  for (const Row& row : rows) {
    Terrain t = flat(64, 129, 1.5f);
    terrain_set_resolution(t, row.requested);
    EXPECT_EQ(t.resolution, row.expected) << row.requested;
    ASSERT_EQ(t.heights.size(), std::size_t{row.expected} * row.expected);
    EXPECT_FLOAT_EQ(t.heights.front(), 1.5f);
    EXPECT_FLOAT_EQ(t.heights.back(), 1.5f);
  }
  // Asking for the current resolution must leave the samples alone: a lone spike would show any
  // smoothing from a resample.
  Terrain same = flat(64, 129, 0);
  same.heights[5] = 3;
  terrain_set_resolution(same, 129);
  EXPECT_EQ(same.heights[5], 3);
}

TEST(Terrain, GenerationIsRepeatableAndTilesShareEdges) {
  Terrain a = flat(64, 129, 0), b = flat(64, 129, 0), other = flat(64, 129, 0);
  terrain_generate(a, 1, 6.0f, 0.5f, 0, 0);
  terrain_generate(b, 1, 6.0f, 0.5f, 0, 0);
  terrain_generate(other, 2, 6.0f, 0.5f, 0, 0);
  EXPECT_EQ(a.heights, b.heights);
  EXPECT_NE(a.heights, other.heights);
  float top = 0;
  for (float h : a.heights) {
    EXPECT_GE(h, 0.0f);
    top = std::max(top, h);
  }
  EXPECT_GT(top, 0.0f);
  EXPECT_LE(top, 1.45f * 6.0f);

  // The right-hand neighbour of equal size starts where this tile ends.
  Terrain right = flat(64, 129, 0);
  // Both tiles are 64 wide, so an offset of 64 puts this tile's column 0 at the same world x as
  // column 128 of the first. Equality is exact, because any difference would open a crack at the
  // seam.
  terrain_generate(right, 1, 6.0f, 0.5f, 64, 0);
  for (std::uint32_t r = 0; r < 129; ++r) EXPECT_EQ(a.heights[r * 129 + 128], right.heights[r * 129]) << r;

  // Roughness outside 0..1 acts as its bound.
  Terrain rough = flat(64, 129, 0), rough_clamped = flat(64, 129, 0);
  terrain_generate(rough, 3, 6.0f, 7.0f, 0, 0);
  terrain_generate(rough_clamped, 3, 6.0f, 1.0f, 0, 0);
  EXPECT_EQ(rough.heights, rough_clamped.heights);
}

TEST(Terrain, DefaultTerrainHash) {
  Terrain t;
  EXPECT_EQ(terrain_hash(t), 0x2016d34ed0c4b0bbull);
  // The collide flag does not enter the hash, while a single changed height does.
  t.collide = false;
  EXPECT_EQ(terrain_hash(t), 0x2016d34ed0c4b0bbull);
  t.heights[0] = 1.0f;
  EXPECT_EQ(terrain_hash(t), 0x20d0382dec44b0bbull);
}

TEST(Terrain, HeightLookUpCoversTheGridEdgesOnly) {
  Terrain t = flat(4, 3, 0);
  t.heights = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(terrain_height_at(t, -2, -2), 0.0f);
  EXPECT_EQ(terrain_height_at(t, 2, -2), 2.0f);
  EXPECT_EQ(terrain_height_at(t, -2, 2), 6.0f);
  EXPECT_EQ(terrain_height_at(t, 2, 2), 8.0f);
  // Samples are 2 apart, so x = -1 lies midway between columns 0 and 1 of the middle row: (3 + 4)
  // / 2 = 3.5.
  EXPECT_FLOAT_EQ(*terrain_height_at(t, -1, 0), 3.5f);
  EXPECT_FALSE(terrain_height_at(t, 2.0001f, 0));
  EXPECT_FALSE(terrain_height_at(t, 0, std::nanf("")));
}

TEST(Terrain, ShortOrTinyGridsAreNeverReadPastTheirEnd) {
  Terrain shorter = flat(64, 129, 1);
  shorter.heights.resize(100);
  EXPECT_FALSE(terrain_height_at(shorter, 0, 0));
  EXPECT_FALSE(terrain_raycast(shorter, {0, 10, 0}, {0, -1, 0}, 100));
  terrain_apply_brush(shorter, BrushMode::Raise, 0, 0, 4, 1, 0);
  // The brush fills the array up to the full grid before it edits, whereas the lookups above only
  // report no result.
  ASSERT_EQ(shorter.heights.size(), 129u * 129u);
  EXPECT_GT(shorter.heights[64 * 129 + 64], 0.9f);

  // One sample forms no cell, so there is nothing to interpolate between.
  Terrain tiny = flat(64, 1, 0);
  EXPECT_FALSE(terrain_height_at(tiny, 0, 0));
  terrain_apply_brush(tiny, BrushMode::Smooth, 0, 0, 4, 1, 0);
  terrain_set_resolution(tiny, 3);
  EXPECT_EQ(tiny.heights, std::vector<float>(9, 0.0f));
}

TEST(Terrain, BrushesStayInsideTheirDiscAndNeverOvershoot) {
  // A radius below one cell still reaches the samples within one cell.
  Terrain t = flat(4, 5, 0);
  terrain_apply_brush(t, BrushMode::Raise, 0, 0, 0.01f, 1, 0);
  EXPECT_FLOAT_EQ(t.heights[2 * 5 + 2], 1.0f);
  EXPECT_EQ(t.heights[0], 0.0f);

  // Centred outside the grid: only samples inside the grid and the disc change.
  Terrain outside = flat(4, 5, 0);
  // Sample 0 at (-2, -2) is 1 from the centre, inside the radius of 1.5; sample 4 at (2, -2) is 5
  // away.
  terrain_apply_brush(outside, BrushMode::Lower, -3, -2, 1.5f, 1, 0);
  EXPECT_LT(outside.heights[0], 0.0f);
  EXPECT_EQ(outside.heights[4], 0.0f);

  Terrain spike = flat(4, 5, 0);
  spike.heights[2 * 5 + 2] = 10;
  terrain_apply_brush(spike, BrushMode::Smooth, 0, 0, 3, 100, 0);
  EXPECT_GE(spike.heights[2 * 5 + 2], 0.0f);
  EXPECT_LE(spike.heights[2 * 5 + 2], 10.0f);

  Terrain level = flat(4, 5, 0);
  // Even at strength 100 the samples stop at the target height of 2, the last argument.
  terrain_apply_brush(level, BrushMode::Flatten, 0, 0, 3, 100, 2);
  for (float h : level.heights) EXPECT_LE(h, 2.0f);
  EXPECT_FLOAT_EQ(level.heights[2 * 5 + 2], 2.0f);
}

TEST(Terrain, RayCastsFromAboveAndBelow) {
  Terrain t = flat(64, 129, 2);
  // The direction has length 3, yet the result is the distance 10 - 2 = 8, so it does not scale
  // with the direction's length.
  auto down = terrain_raycast(t, {1, 10, 1}, {0, -3, 0}, 100);
  ASSERT_TRUE(down);
  EXPECT_NEAR(*down, 8.0f, 1e-3f);

  auto slanted = terrain_raycast(t, {-10, 12, 0}, {1, -1, 0}, 100);
  ASSERT_TRUE(slanted);
  EXPECT_NEAR(*slanted, 10.0f * std::sqrt(2.0f), 1e-2f);

  // Under the surface inside the box: the ray starts in the ground.
  EXPECT_EQ(terrain_raycast(t, {0, 1.995f, 0}, {0, 1, 0}, 100), 0.0f);
  // From below the box it enters the ground at the box's floor.
  auto up = terrain_raycast(t, {0, -10, 0}, {0, 1, 0}, 100);
  ASSERT_TRUE(up);
  // The box's floor is 0.01 below the lowest height: from -10 up to 1.99 is 11.99.
  EXPECT_NEAR(*up, 11.99f, 1e-3f);

  EXPECT_FALSE(terrain_raycast(t, {0, 5, 0}, {1, 0, 0}, 100));    // above the highest height
  EXPECT_FALSE(terrain_raycast(t, {0, 10, 0}, {0, 0, 0}, 100));   // no direction
  EXPECT_FALSE(terrain_raycast(t, {100, 10, 0}, {0, -1, 0}, 100));  // beside the grid
  // The ground is 8 away, beyond the limit of 5.
  EXPECT_FALSE(terrain_raycast(t, {1, 10, 1}, {0, -1, 0}, 5));    // too short
}

}  // namespace
}  // namespace zub::gamesys::terrain
