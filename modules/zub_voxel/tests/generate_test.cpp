// World planning and chunk generation: the fixed outpost, gates and repeatability
// across threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zub/voxel/generate.hpp"

using namespace zub;
using namespace zub::voxel;

namespace {
// The plan is built once, on the first call, and the tests then share it by reference, so it must
// stay const.
const WorldPlan& default_plan() {
  static const WorldPlan plan = plan_world(1337, 56, 64, 240);
  return plan;
}
// Coordinates are local to the chunk: world x = -6 is read from chunk x = -1 as local 10, since
// -16 + 10 = -6.
BlockKind at(const ChunkBlocks& b, int x, int y, int z) { return b[chunk_index(x, y, z)]; }
}  // namespace

TEST(PlanWorld, CratersAnchorAndBands) {
  const std::pair<float, std::size_t> craters[] = {{16, 3}, {56, 12}, {160, 35}};
  for (auto [e, n] : craters) EXPECT_EQ(plan_world(1, e, 0, 240).craters.size(), n) << e;
  // Asking for zero asteroids still leaves one, the anchor at index 0, so the loop below starts at
  // 1.
  WorldPlan none = plan_world(1337, 56, 0, 240);
  ASSERT_EQ(none.asteroids.size(), 1u);
  const Asteroid& anchor = none.asteroids[0];
  EXPECT_EQ(anchor.kind, AsteroidKind::Icy);
  EXPECT_EQ(anchor.radius, 22.0f);
  // Sizes scale with the haven radius of 56: height 0.5 * 56 = 28, horizontal distance 2.6 * 56 =
  // 145.6 and core depth 0.75 * 56 = 42.
  EXPECT_EQ(anchor.center.y, 28.0f);
  EXPECT_NEAR(std::hypot(anchor.center.x, anchor.center.z), 145.6f, 1e-3f);
  EXPECT_EQ(none.core_depth, 42.0f);
  const WorldPlan& plan = default_plan();
  EXPECT_GT(plan.asteroids.size(), 10u);
  // The limit is the 64 asked for plus the anchor; fewer may be placed, but more than 10 are
  // needed for both bands to be tested.
  EXPECT_LE(plan.asteroids.size(), 65u);
  for (std::size_t i = 1; i < plan.asteroids.size(); ++i) {
    const Asteroid& a = plan.asteroids[i];
    float d = std::hypot(a.center.x, a.center.z);
    if (i < 10) {  // near band
      // Near band limits are 1.3 and 1.9 times the radius of 56; the slack of 1e-3 absorbs float
      // rounding in the distance.
      EXPECT_GE(d, 72.8f - 1e-3f);
      EXPECT_LE(d, 106.4f + 1e-3f);
    } else {
      EXPECT_GE(d, 78.4f - 1e-3f);
      EXPECT_LE(d, 240.0f + 1e-3f);
    }
    if (a.kind == AsteroidKind::Geode) {
      EXPECT_GE(a.radius, 7.0f);
    }
  }
}

TEST(SurfaceHeight, FlatAroundTheSpawn) {
  for (std::uint32_t seed : {0u, 1337u, 99u})
    for (float x : {0.0f, 5.5f, -7.0f}) EXPECT_EQ(surface_height(plan_world(seed, 56, 0, 240), x, 3.0f), 4.0f);
}

TEST(GenerateChunk, LandingPadAndMast) {
  auto pad = generate_chunk(default_plan(), {0, 0, 0});
  ASSERT_TRUE(pad);
  for (int z = 0; z <= 6; ++z)
    for (int x = 0; x <= 6; ++x) {
      EXPECT_EQ(at(*pad, x, 2, z), block::Basalt);
      EXPECT_EQ(at(*pad, x, 3, z), block::Basalt);
      // The outer ring of the 7 by 7 pad is 24 dark blocks around 25 plates.
      bool edge = x == 0 || x == 6 || z == 0 || z == 6;
      EXPECT_EQ(at(*pad, x, 4, z), edge ? block::DarkHull : block::HullPlate) << x << "," << z;
      for (int y = 5; y <= 14; ++y)
        EXPECT_EQ(at(*pad, x, y, z), (x == 6 && z == 6 && y == 5) ? block::Lamp : block::Vacuum) << x << y << z;
    }
  auto mast = generate_chunk(default_plan(), {-1, 0, -1});
  ASSERT_TRUE(mast);
  // Local 10 in chunk -1 is world -6; the mast is seven blocks tall with a lamp on top.
  for (int y = 5; y <= 11; ++y) EXPECT_EQ(at(*mast, 10, y, 10), block::DarkHull) << y;
  EXPECT_EQ(at(*mast, 10, 12, 10), block::Lamp);
}

TEST(GenerateChunk, EmptySpaceGivesNothing) {
  const WorldPlan& plan = default_plan();
  EXPECT_FALSE(chunk_may_hold(plan, {0, 20, 0}));
  EXPECT_FALSE(generate_chunk(plan, {0, 20, 0}));
  EXPECT_FALSE(chunk_may_hold(plan, {200, 0, 200}));
  EXPECT_TRUE(chunk_may_hold(plan, {0, -2, 0}));
}

TEST(GenerateChunk, SameChunkSameBlocksOnAnyThread) {
  const WorldPlan& plan = default_plan();
  std::vector<ChunkCoord> coords;
  // Tying z to x gives a diagonal slice of 5 * 4 = 20 chunks; the asteroid chunk below makes 21.
  for (int y = -3; y <= 1; ++y)
    for (int x = -2; x <= 1; ++x) coords.push_back({x, y, x - 1});
  const Asteroid& a = plan.asteroids[1];
  // Flooring matters for negative centres: -8 / 16 must give chunk -1, where an int cast alone
  // would give 0.
  coords.push_back({int(std::floor(a.center.x / 16)), int(std::floor(a.center.y / 16)), int(std::floor(a.center.z / 16))});
  std::vector<std::unique_ptr<ChunkBlocks>> first;
  for (const ChunkCoord& c : coords) first.push_back(generate_chunk(plan, c));
  std::size_t solid = 0;
  for (const auto& b : first) solid += b != nullptr;
  // Empty chunks come back null, so more than 10 of the 21 must hold blocks or the comparisons
  // below would prove little.
  EXPECT_GT(solid, coords.size() / 2);

  // Four threads, each walking the list from a different start.
  std::vector<std::vector<std::unique_ptr<ChunkBlocks>>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes only its own inner vector, and the outer one is never resized while
      // they run, so no lock is needed.
      auto& mine = results[t];
      mine.resize(coords.size());
      for (std::size_t k = 0; k < coords.size(); ++k) {
        // With 21 chunks, thread 3 starts at index 15 and wraps after 20, still visiting each
        // index once.
        std::size_t i = (k + t * 5) % coords.size();
        mine[i] = generate_chunk(plan, coords[i]);
      }
    });
  for (auto& th : threads) th.join();
  // A fresh plan from the same settings gives the same world too.
  WorldPlan again = plan_world(1337, 56, 64, 240);
  for (std::size_t i = 0; i < coords.size(); ++i) {
    auto replay = generate_chunk(again, coords[i]);
    // Null must match null first; the ASSERT ends the test before a missing chunk could be
    // dereferenced.
    ASSERT_EQ(bool(replay), bool(first[i]));
    if (first[i]) {
      EXPECT_EQ(*replay, *first[i]) << i;
    }
    for (const auto& r : results) {
      ASSERT_EQ(bool(r[i]), bool(first[i]));
      if (first[i]) {
        EXPECT_EQ(*r[i], *first[i]) << i;
      }
    }
  }
}

TEST(GenerateChunk, GeodeIsHollowInside) {
  WorldPlan plan = plan_world(7, 56, 0, 240);
  // Replacing the whole list drops the anchor as well, so this geode is the only asteroid near the
  // chunk.
  plan.asteroids = {{{400, 0, 400}, 12, 4242, AsteroidKind::Geode}};
  auto centre = generate_chunk(plan, {25, 0, 25});  // holds the centre (400, 0, 400) at local (0, 0, 0)
  ASSERT_TRUE(centre);
  EXPECT_EQ(at(*centre, 0, 0, 0), block::Vacuum);
  std::size_t crystal = 0;
  for (BlockKind k : *centre) crystal += k == block::VoidCrystal;
  EXPECT_GT(crystal, 0u);
}
