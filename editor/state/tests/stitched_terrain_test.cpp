/*
 * Checks how terrain tiles that share a stitch group are found, brushed, welded and regenerated so
 * that their borders meet. The Tiles fixture places tiles on a turned grid; collect_stitch_group
 * turns a base tile into a list with grid cells, and the weld and brush tests build on such
 * groups. Edge blending is also tested on bare Terrain values without a world. World matrices are
 * what places a tile, so a changed Transform has to be propagated before tiles are collected.
 */
#include "zub/editor/stitched_terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "zub/gamesys/components/entity_data.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor {
namespace {

using ecs::Entity;
using ecs::World;
using gamesys::scene_file::ExtraData;
using gamesys::terrain::Terrain;

// The sample count is computed in size_t, because the product of two 32-bit values could wrap for
// a large resolution.
Terrain flat(std::uint32_t res, float size, float fill) {
  Terrain t;
  t.size = size;
  t.resolution = res;
  t.heights.assign(static_cast<std::size_t>(res) * res, fill);
  return t;
}

// Tiles on one grid, turned 45 degrees about y and lifted off the world origin, so a
// mix-up of local and world space shows.
struct Tiles : ::testing::Test {
  World w;
  Quat yaw = quat_from_axis_angle({0, 1, 0}, 0.7853982f);
  Vec3 origin{3, 1, -2};
  // With 9 samples across 8 units the spacing is 8 / (9 - 1) = 1, so local positions are easy to
  // turn into sample indices. Tests that change size or res must do so before add, which reads
  // both.
  float size = 8;
  std::uint32_t res = 9;

  Entity add(float gx, float gz, float fill = 0, const char* group = "north") {
    scene::Transform t;
    t.rotation = yaw;
    // The grid offset is turned together with the tile, so neighbours meet edge to edge along
    // their own axes. A plain world offset would leave gaps and overlaps.
    t.translation = origin + rotate(yaw, Vec3{gx * size, 0, gz * size});
    Entity e = scene::spawn_with_transform(w, "Tile", t);
    w.insert(e, flat(res, size, fill));
    // A null group leaves the tile without ExtraData from this helper.
    if (group) set_stitch_group(w, e, group);
    return e;
  }
  // Returns a copy; a test that edits it must insert it again to change the world.
  Terrain terrain(Entity e) { return *w.get<Terrain>(e); }
  float at(Entity e, std::uint32_t row, std::uint32_t col) {
    Terrain t = terrain(e);
    // Heights are stored row by row: the column runs along local x and the row along local z, so
    // the east border is the last column and the north border the last row.
    return t.heights[row * t.resolution + col];
  }
  Vec3 world_of(Entity e, Vec3 local) { return transform_point(w.get<scene::GlobalTransform>(e)->matrix, local); }
};

TEST_F(Tiles, GroupNamesLiveInExtraData) {
  Entity named = add(0, 0);
  Entity numbered = add(1, 0, 0, nullptr);
  Entity bare = w.spawn();
  ExtraData extra;
  extra.values["terrain_stitch_group"] = json::Value(7);
  extra.values["water"] = json::Value(true);
  w.insert(numbered, extra);
  EXPECT_EQ(terrain_stitch_group_of(w, named), "north");
  EXPECT_EQ(terrain_stitch_group_of(w, numbered), std::nullopt);  // a number is no group
  EXPECT_EQ(terrain_stitch_group_of(w, bare), std::nullopt);
  EXPECT_FALSE(same_stitch_group(w, numbered, bare));             // two missing names are not one group
  EXPECT_FALSE(is_stitched(w, named));                            // a lone named tile
  EXPECT_FALSE(is_stitched(w, numbered));

  // Replaces the number stored under the same key with a text value, which turns the tile into a
  // member of "north".
  set_stitch_group(w, numbered, "north");
  EXPECT_TRUE(w.get<ExtraData>(numbered)->values.contains("water"));  // other keys kept
  EXPECT_TRUE(same_stitch_group(w, named, numbered));
  EXPECT_TRUE(is_stitched(w, named));
  EXPECT_TRUE(is_stitched(w, numbered));

  // A partner without Terrain does not make a group.
  Entity plain = w.spawn();
  set_stitch_group(w, plain, "south");
  set_stitch_group(w, bare, "south");
  EXPECT_TRUE(same_stitch_group(w, plain, bare));
  EXPECT_FALSE(is_stitched(w, plain));
  set_stitch_group(w, named, "North");  // names compare byte for byte
  EXPECT_FALSE(is_stitched(w, named));
}

TEST(StitchTransform, SoundMeansFiniteInvertibleAndUnsheared) {
  auto trs = [](Vec3 t, Quat q, Vec3 s) { return scene::transform_matrix(scene::Transform{t, q, s}); };
  Quat turn = quat_from_axis_angle(normalize(Vec3{1, 2, 3}), 0.9f);
  // Scaling x after a turn leaves the axes no longer at right angles. The same scale applied
  // before the turn would keep them so, as in the "turned, scaled, moved" case.
  Mat4 sheared = trs({}, {}, {2, 1, 1}) * trs({}, quat_from_axis_angle({0, 1, 0}, 0.7f), {1, 1, 1});
  Mat4 nan = Mat4::identity();
  nan.m[13] = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Mat4 m;
    bool sound;
  };
  // Mirroring is accepted although its determinant is negative. A scale of 0.001 on each axis is
  // refused although its determinant, 1e-9, is not zero.
  const Case cases[] = {
      {"identity", Mat4::identity(), true},
      {"turned, scaled, moved", trs({5, -3, 2}, turn, {2, 0.5f, 3}), true},
      {"mirrored", trs({1, 0, 0}, turn, {-1, 1, 1}), true},
      {"flat", trs({}, turn, {1, 0, 1}), false},
      {"tiny", trs({}, {}, {0.001f, 0.001f, 0.001f}), false},
      {"sheared", sheared, false},
      {"not finite", nan, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sound_transform(c.m), c.sound) << c.name;
}

TEST_F(Tiles, CollectKeepsTheTilesOnTheBasesGrid) {
  Entity base = add(0, 0);
  Entity east = add(1, 0);
  Entity south = add(0, -1);
  Entity corner = add(-1, 1);
  Entity far = add(5, 3);
  add(2, 0.5f);                 // half a tile off the grid
  add(0, 0, 0, "south");        // another group
  Entity lifted = add(0, 2);
  Entity tall = add(0, 3);
  Entity coarse = add(0, 4);
  Entity wide = add(0, 5);
  Entity short_list = add(0, 6);
  Entity turned = add(0, 7);
  {
    auto t = w.get_mut<scene::Transform>(lifted);
    // A hundredth of a unit in height is enough to leave the grid.
    t->translation.y += 0.01f;
  }
  // One sample too many, 82 instead of 9 * 9 = 81; short_list below gets one too few. Both are
  // left out because the list does not fit the resolution.
  w.insert(tall, [&] { Terrain t = terrain(tall); t.heights.push_back(0); return t; }());
  w.insert(coarse, flat(5, size, 0));
  w.insert(wide, flat(res, size + 0.01f, 0));
  w.insert(turned, [&] {
    scene::Transform t = *w.get<scene::Transform>(turned);
    // The grid is turned by about 0.785 radians, so 0.8 is off by less than one degree and still
    // disqualifies the tile.
    t.rotation = quat_from_axis_angle({0, 1, 0}, 0.8f);
    return t;
  }());
  w.insert(short_list, [&] { Terrain t = terrain(short_list); t.heights.pop_back(); return t; }());
  // Brings the edited Transforms of lifted and turned into their world matrices, which collection
  // works from. Without this pass both would still appear to be on the grid.
  scene::propagate_transforms(w);

  auto tiles = collect_stitch_group(w, base);
  struct Want {
    Entity e;
    std::int64_t gx, gz;
  };
  const Want want[] = {{base, 0, 0}, {east, 1, 0}, {south, 0, -1}, {corner, -1, 1}, {far, 5, 3}};
  // Must hold before the loop, which indexes want by the position in tiles.
  ASSERT_EQ(tiles.size(), std::size(want));
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i].entity, want[i].e) << i;
    EXPECT_EQ(tiles[i].gx, want[i].gx) << i;
    EXPECT_EQ(tiles[i].gz, want[i].gz) << i;
  }
  EXPECT_EQ(tiles[1].terrain, terrain(east));
  EXPECT_EQ(tiles[1].world, w.get<scene::GlobalTransform>(east)->matrix);

  // Counted from another base, the cells shift.
  auto from_east = collect_stitch_group(w, east);
  ASSERT_EQ(from_east.size(), 5u);
  // The base does not move to the front: the first entry is still the tile at 0, now 0 - 1 = -1,
  // and the far one is at 5 - 1 = 4.
  EXPECT_EQ(from_east[0].gx, -1);
  EXPECT_EQ(from_east[4].gx, 4);
}

TEST_F(Tiles, CollectWithAReachKeepsOnlyTilesTheBrushCanTouch) {
  Entity base = add(0, 0);
  Entity east = add(1, 0);
  add(2, 0);
  Entity north = add(0, 1);
  struct Case {
    const char* name;
    Vec3 local;  // in the base's space
    float radius;
    std::vector<Entity> want;
  };
  // The reach is the radius plus one cell, here 1. A brush of radius 1 centred at x = 2.01 gets to
  // 4.01 and touches the east tile, whose edge is at 4; from 1.95 it gets to 3.95 and does not.
  const float cell = size / (res - 1);
  const Case cases[] = {
      {"centre", {0, 0, 0}, 1, {base}},
      {"on the east seam", {4, 0, 0}, 0.5f, {base, east}},
      {"one cell plus the radius short of the east tile", {4 - cell - 1.0f + 0.01f, 0, 0}, 1, {base, east}},
      {"just beyond that", {4 - cell - 1.0f - 0.05f, 0, 0}, 1, {base}},
      {"over the east tile only", {9, 0, 0}, 1, {east}},
      {"the shared corner", {4, 0, 4}, 0.1f, {base, east, north}},
  };
  for (const Case& c : cases) {
    std::vector<Entity> got;
    // The reach is given in world space, so the local point goes through the base's matrix first.
    // The base itself is dropped when out of reach, as at x = 9.
    for (const StitchTile& t : collect_stitch_group(w, base, StitchReach{world_of(base, c.local), c.radius}))
      got.push_back(t.entity);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(Tiles, CollectGivesNothingForAnUnfitBase) {
  struct Case {
    const char* name;
    std::function<Entity()> make;
  };
  const Case cases[] = {
      {"no group", [&] { return add(0, 0, 0, nullptr); }},
      {"no terrain",
       [&] {
         Entity e = add(0, 0);
         w.remove<Terrain>(e);
         return e;
       }},
      {"no world matrix",
       [&] {
         Entity e = add(0, 0);
         w.remove<scene::GlobalTransform>(e);
         return e;
       }},
      {"zero scale",
       [&] {
         Entity e = add(0, 0);
         w.get_mut<scene::Transform>(e)->scale = {0, 1, 1};
         scene::propagate_transforms(w);
         return e;
       }},
      {"sheared under a stretched parent",
       [&] {
         Entity e = add(0, 0);
         scene::Transform stretched;
         stretched.scale = {3, 1, 1};
         // The child is turned by 45 degrees, so a parent stretched along x slants its world axes.
         scene::set_parent(w, e, scene::spawn_with_transform(w, "Stretch", stretched), 0);
         scene::propagate_transforms(w);
         return e;
       }},
      {"size zero",
       [&] {
         Entity e = add(0, 0);
         w.insert(e, flat(res, 0, 0));
         return e;
       }},
      {"resolution one",
       [&] {
         Entity e = add(0, 0);
         // A single sample has no cell: the spacing size / (res - 1) would divide by zero.
         w.insert(e, flat(1, size, 0));
         return e;
       }},
  };
  for (const Case& c : cases) {
    // Tiles left by the previous case would otherwise take part in this one.
    w.clear();
    add(1, 0);  // a partner that would otherwise be collected
    Entity base = c.make();
    EXPECT_TRUE(collect_stitch_group(w, base).empty()) << c.name;
    EXPECT_FALSE(brush_stitch_group(w, base, origin, 2, 1, 0, SculptTool::Raise)) << c.name;
  }
  // A lone named tile is collected alone.
  w.clear();
  Entity lone = add(0, 0);
  EXPECT_FALSE(is_stitched(w, lone));
  // Collection needs no partner, unlike is_stitched, so the list holds the tile itself.
  auto alone = collect_stitch_group(w, lone);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].entity, lone);
}

TEST_F(Tiles, WeldMakesSharedBorderSamplesOneValue) {
  res = 3;
  Entity a = add(0, 0, 1);
  Entity b = add(1, 0, 2);
  Entity c = add(0, 1, 3);
  Entity d = add(1, 1, 4);
  struct Case {
    const char* name;
    Entity preferred;
    // A preferred tile decides only the samples it shares. Tile d touches a at the corner alone,
    // so with d preferred the corner becomes 4 while both seams keep the 1 of a, the first listed.
    // Tile b shares a's east column and the corner, so both become 2 and the north seam stays 1.
    float seam_ab, seam_ac, centre;  // a's east column, a's north row, the four-tile corner
  };
  const Case cases[] = {
      {"first listed wins", Entity{999, 3}, 1, 1, 1},
      {"preferred wins", d, 1, 1, 4},
      {"preferred b", b, 2, 1, 2},
  };
  for (const Case& k : cases) {
    // The previous case has welded the heights, so they are reset and the group is collected anew.
    for (auto [e, fill] : {std::pair{a, 1.0f}, {b, 2.0f}, {c, 3.0f}, {d, 4.0f}}) w.insert(e, flat(res, size, fill));
    auto tiles = collect_stitch_group(w, a);
    ASSERT_EQ(tiles.size(), 4u);
    weld_stitch_group(w, k.preferred, tiles);
    EXPECT_EQ(at(a, 0, 2), k.seam_ab) << k.name;
    EXPECT_EQ(at(b, 0, 0), k.seam_ab) << k.name;
    EXPECT_EQ(at(a, 2, 0), k.seam_ac) << k.name;
    EXPECT_EQ(at(c, 0, 0), k.seam_ac) << k.name;
    // The common corner has a different index in each tile: the last row and column in a, the
    // first ones in d.
    for (auto [e, row, col] : {std::tuple{a, 2u, 2u}, {b, 2u, 0u}, {c, 0u, 2u}, {d, 0u, 0u}})
      EXPECT_EQ(at(e, row, col), k.centre) << k.name;
    // Interior samples and unshared borders keep their own values.
    EXPECT_EQ(at(a, 1, 1), 1) << k.name;
    EXPECT_EQ(at(d, 2, 2), 4) << k.name;
    EXPECT_EQ(at(b, 0, 2), 2) << k.name;
  }
}

// The selected tile is listed second in both, so "first listed" would pick the other.
TEST_F(Tiles, FlattenedTileWeldsItsNeighboursBorderWithoutBlend) {
  Entity west = add(0, 0, 3);
  Entity flattened = add(1, 0, 3);
  w.insert(flattened, flat(res, size, 0));  // the section's Flatten
  auto tiles = collect_stitch_group(w, flattened);
  weld_stitch_group(w, flattened, tiles);
  for (std::uint32_t row = 0; row < res; ++row) {
    // The flattened tile is passed as preferred, so its 0 replaces the 3 of west although west is
    // listed first.
    EXPECT_EQ(at(west, row, res - 1), 0) << row;
    EXPECT_EQ(at(west, row, res - 2), 3) << row;  // no inward blend
    EXPECT_EQ(at(flattened, row, 0), 0) << row;
  }
}

TEST_F(Tiles, BrushAcrossASeamChangesBothAndTheSelectedTileWins) {
  Entity west = add(0, 0);
  Entity selected = add(1, 0);
  Entity far = add(3, 0);
  // The two borders disagree before the stroke, so the weld has a choice to make.
  {
    Terrain t = terrain(west);
    // Gives west's east column a 5 against the 0 of the selected tile.
    for (std::uint32_t row = 0; row < res; ++row) t.heights[row * res + res - 1] = 5;
    w.insert(west, t);
  }
  Terrain far_before = terrain(far);
  Terrain expected = terrain(selected);
  Vec3 seam = world_of(selected, {-4, 0, 1});
  // The same stroke applied straight to a copy in local coordinates gives what the selected tile
  // should hold if the weld leaves it alone.
  gamesys::terrain::terrain_apply_brush(expected, SculptTool::Raise, -4, 1, 3, 1, 0);

  ASSERT_TRUE(brush_stitch_group(w, selected, seam, 3, 1, 0, SculptTool::Raise));
  for (std::size_t i = 0; i < expected.heights.size(); ++i)
    EXPECT_NEAR(terrain(selected).heights[i], expected.heights[i], 1e-4f) << i;  // it keeps its own stroke
  bool west_raised = false;
  for (std::uint32_t row = 0; row < res; ++row) {
    EXPECT_EQ(at(west, row, res - 1), at(selected, row, 0)) << row;
    // This column lies one sample inside the border and was 0 before, so a raise here comes from
    // the stroke and not from the weld.
    if (at(west, row, res - 2) > 0) west_raised = true;
  }
  EXPECT_TRUE(west_raised);
  EXPECT_EQ(terrain(far), far_before);  // out of reach
}

TEST(StitchEdges, BlendReachesHalfwayAndFades) {
  struct Case {
    std::uint32_t res;
    std::int32_t dx, dz;
  };
  const Case cases[] = {{129, -1, 0}, {129, 0, 1}, {2, 1, 0}, {2, 0, -1}, {5, 1, 0}};
  for (const Case& k : cases) {
    const std::int64_t c = k.res;
    Terrain own = flat(k.res, 10, 0);
    // The tile is 0 and the neighbour 1 throughout, so each resulting height is the neighbour's
    // weight at that sample.
    StitchNeighbour n{k.dx, k.dz, flat(k.res, 10, 1)};
    ASSERT_TRUE(stitch_tile_edges(own, std::span(&n, 1))) << k.res;
    // Walk inward from the shared edge along row / column 0.
    std::int64_t edge = k.dx == -1 ? 0 : k.dx == 1 ? c - 1 : k.dz == -1 ? 0 : c * (c - 1);
    // The step points away from the shared edge: +1 for a west neighbour, -1 for east, one row up
    // for south and one row down in index for north.
    std::int64_t step = -(k.dz * c) - k.dx;
    EXPECT_EQ(own.heights[edge], 1) << k.res;
    for (std::int64_t j = 1; j < c; ++j) {
      float h = 2.0f * j / (c - 1);
      // The weight is a smoothstep that reaches zero at the centre. For resolution 5, j = 1 gives
      // h = 0.5 and weight 0.5, and j = 2 gives h = 1 and weight 0. Past the centre the formula no
      // longer applies, so the guard sets 0; with resolution 2 that already covers j = 1.
      float want = j < (c + 1) / 2 ? 1 - (3 - 2 * h) * h * h : 0;
      EXPECT_NEAR(own.heights[edge + j * step], want, 1e-6f) << k.res << " j " << j;
    }
  }
  Terrain big = flat(129, 10, 0);
  StitchNeighbour west{-1, 0, flat(129, 10, 1)};
  stitch_tile_edges(big, std::span(&west, 1));
  EXPECT_GT(big.heights[63], 0);       // 63 samples in: still blending
  EXPECT_EQ(big.heights[64], 0);       // the centre column: faded out
  EXPECT_EQ(big.heights[5 * 129 + 64], 0);
}

TEST(StitchEdges, CornersMustAgreeAndSamplesBeFinite) {
  struct Case {
    const char* name;
    float west, south;
    // Serves as a switch: 0 removes the last sample of the south grid, leaving 24 of 25. The grid
    // is built with resolution 5 in every case.
    std::uint32_t south_res;
    bool ok;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"agreeing corner", 2, 2, 5, true},
      {"disagreeing corner", 2, 3, 5, false},
      {"not finite", 2, nan, 5, false},
      {"short neighbour grid", 2, 2, 0, false},
  };
  for (const Case& c : cases) {
    Terrain own = flat(5, 4, 0.5f);
    Terrain before = own;
    Terrain south = flat(5, 4, c.south);
    if (c.south_res == 0) south.heights.pop_back();
    // The south and west neighbours both border sample 0, so their values there must be equal: 2
    // and 2 pass, 2 and 3 fail.
    const StitchNeighbour n[] = {{0, -1, south}, {-1, 0, flat(5, 4, c.west)}};
    EXPECT_EQ(stitch_tile_edges(own, n), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(own.heights[0], 2) << c.name;
    } else {
      EXPECT_EQ(own, before) << c.name;  // a failure changes nothing
    }
  }
  Terrain own = flat(5, 4, 0);
  const StitchNeighbour diagonal[] = {{1, 1, flat(5, 4, 0)}};
  // An offset that is not one of the four sides is a caller's mistake and throws, whereas unusable
  // heights give false.
  EXPECT_THROW(stitch_tile_edges(own, diagonal), std::logic_error);
}

TEST_F(Tiles, NeighboursGenerateOneContinuousField) {
  res = 17;
  size = 16;
  Entity a = add(0, 0);
  Entity b = add(1, 0);
  Entity c = add(0, 1);
  Terrain ta = terrain(a), tb = terrain(b), tc = terrain(c);
  // Each tile is generated on its own, with no stitching. The borders agree because the tile's
  // world matrix places its samples in one common field, up to the rounding the tolerance allows.
  generate_tile_heights(ta, w.get<scene::GlobalTransform>(a)->matrix, 3);
  generate_tile_heights(tb, w.get<scene::GlobalTransform>(b)->matrix, 3);
  generate_tile_heights(tc, w.get<scene::GlobalTransform>(c)->matrix, 3);
  float spread = 0;
  for (std::uint32_t i = 0; i < res; ++i) {
    EXPECT_NEAR(ta.heights[i * res + res - 1], tb.heights[i * res], 2e-3f) << i;
    EXPECT_NEAR(ta.heights[(res - 1) * res + i], tc.heights[i], 2e-3f) << i;
    // Compares the first row with the last row read backwards; a constant field would leave the
    // spread at 0.
    spread = std::max(spread, std::fabs(ta.heights[i] - ta.heights[res * res - 1 - i]));
  }
  EXPECT_GT(spread, 0);  // hills, not a flat plate
}

TEST_F(Tiles, RegeneratingAStitchedTileMeetsItsNeighbours) {
  Entity base = add(0, 0);
  add(1, 0, 2.5f);
  add(1, 1, 4);
  add(3, 0, 9);  // too far to matter
  Terrain copy = terrain(base);
  // Works on the passed copy, and the tile in the world keeps its old heights.
  ASSERT_TRUE(regenerate_stitched_tile(w, base, copy, 5, 6, 0.5f));
  const std::uint32_t p = res - 1;
  // Stops before the last row, because that corner takes the 4 of the diagonal tile and not the
  // 2.5 of the east one.
  for (std::uint32_t row = 0; row < p; ++row) EXPECT_EQ(copy.heights[row * res + p], 2.5f) << row;
  EXPECT_EQ(copy.heights[p * res + p], 4);  // the diagonal tile pins the corner
  Terrain lone = terrain(base);
  generate_tile_heights(lone, w.get<scene::GlobalTransform>(base)->matrix, 5);
  EXPECT_EQ(copy.heights[res * 4 + 2], lone.heights[res * 4 + 2]);  // the west half is the field itself

  // Two neighbours that disagree at the corner: nothing changes.
  Entity north = add(0, 1, 7);
  Terrain before = terrain(base);
  copy = before;
  EXPECT_FALSE(regenerate_stitched_tile(w, base, copy, 5, 6, 0.5f));
  EXPECT_EQ(copy, before);

  // Without a sound world matrix the tile is generated as a lone tile.
  w.despawn(north);
  // Clearing one entry of the turned x axis leaves the axes slanted, so the matrix is no longer
  // sound. The call still succeeds, but takes no border from the neighbours.
  w.get_mut<scene::GlobalTransform>(base)->matrix.m[0] = 0;
  ASSERT_TRUE(regenerate_stitched_tile(w, base, copy, 5, 6, 0.5f));
  Terrain plain = before;
  gamesys::terrain::terrain_generate(plain, 5, 6, 0.5f, 0, 0);
  EXPECT_EQ(copy, plain);
}

TEST_F(Tiles, CollectStitchGroups) {
  Entity a = add(0, 0);
  Entity b = add(1, 0);  // "north" again: one name
  Entity bare = w.spawn();
  Entity numbered = add(2, 0, 0, nullptr);
  ExtraData extra;
  extra.values["terrain_stitch_group"] = json::Value(3);
  w.insert(numbered, extra);
  Entity unnamed = add(3, 0, 0, "");
  // Names are added to the set passed in, so "kept" survives both calls, including the one with no
  // entities.
  std::set<std::string> groups{"kept"};
  collect_stitch_groups(w, {}, groups);
  EXPECT_EQ(groups, (std::set<std::string>{"kept"}));
  // Two tiles in "north" give one entry. The bare entity and the tile with a number under the key
  // add nothing.
  collect_stitch_groups(w, {a, bare, b, numbered, unnamed}, groups);
  EXPECT_EQ(groups, (std::set<std::string>{"", "kept", "north"}));
}

}  // namespace
}  // namespace zub::editor
