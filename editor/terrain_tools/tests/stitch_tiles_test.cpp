// New tiles beside stitched ones: slot search, planning, creation and the ghost.

#include "zub/editor/terrain_tools/stitch_tiles.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zub/editor/stitched_terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::terrain_tools {
namespace {

using ecs::Entity;
using gamesys::terrain::Terrain;

// The size and res fields repeat the defaults of tile(), so a change to one needs the same change
// in the other.
struct NewTiles : ::testing::Test {
  EditorState state = new_editor_world();
  float size = 8;
  std::uint32_t res = 9;

  ecs::World& w() { return state.world(); }
  // Spawns a flat tile with every height at 0.25, which gives a stitched edge one known value.
  // Without a group name the tile belongs to none. Transforms are propagated at once, as planning
  // reads the global matrix.
  Entity tile(Vec3 at, const char* group = nullptr, Quat rotation = Quat::identity(), float tile_size = 8,
              std::uint32_t resolution = 9) {
    scene::Transform t;
    t.translation = at;
    t.rotation = rotation;
    Entity e = scene::spawn_with_transform(w(), "Tile", t);
    Terrain ter;
    ter.size = tile_size;
    ter.resolution = resolution;
    ter.heights.assign(std::size_t(resolution) * resolution, 0.25f);
    w().insert(e, ter);
    if (group) set_stitch_group(w(), e, group);
    scene::propagate_transforms(w());
    return e;
  }
  // Straight down onto the ground at (x, z).
  static render::Ray down_at(float x, float z) { return {{x, 50, z}, {0, -1, 0}}; }
};

TEST_F(NewTiles, TheFreeSideOfALoneTileMakesAGroup) {
  // At 45 degrees, a slot laid out along the world axes instead of the tile's would miss the
  // expected place.
  Quat yaw = quat_from_axis_angle({0, 1, 0}, 0.7853982f);  // turned in its own plane
  Entity lone = tile({3, 0, -2}, nullptr, yaw);
  // Aims 0.5 and 0.3 off the slot's centre. The plan must still land exactly one size away, not
  // under the pointer.
  Vec3 beside = Vec3{3, 0, -2} + rotate(yaw, Vec3{size + 0.5f, 0, 0.3f});
  auto plan = find_stitch_slot(w(), down_at(beside.x, beside.z));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->neighbours, std::vector<Entity>{lone});
  Vec3 expected = Vec3{3, 0, -2} + rotate(yaw, Vec3{size, 0, 0});
  EXPECT_NEAR(plan->translation.x, expected.x, 1e-4);
  EXPECT_NEAR(plan->translation.z, expected.z, 1e-4);

  Entity created = create_stitched_tile(state, *plan);
  EXPECT_EQ(w().get<scene::Name>(created)->value, "Stitched Terrain");
  EXPECT_EQ(state.selected, created);
  EXPECT_EQ(terrain_stitch_group_of(w(), created), "terrain-1");
  EXPECT_EQ(terrain_stitch_group_of(w(), lone), "terrain-1");
  ASSERT_TRUE(w().get<scene::GlobalTransform>(created));
  EXPECT_NEAR(translation_of(w().get<scene::GlobalTransform>(created)->matrix).x, expected.x, 1e-4);

  // The shared edge matches the neighbour's.
  const Terrain& made = *w().get<Terrain>(created);
  // The new tile is on the +x side, so its column 0 is the shared edge.
  for (std::uint32_t r = 0; r < res; ++r) EXPECT_FLOAT_EQ(made.heights[r * res], 0.25f) << r;

  // Far from every neighbour position: no plan.
  EXPECT_FALSE(find_stitch_slot(w(), down_at(3 + 40, -2)));
}

TEST_F(NewTiles, ANewNumberIsTheFirstFreeOne) {
  // Names are gathered from the whole world, so even this tile makes "terrain-1" unavailable.
  tile({100, 0, 100}, "terrain-1");  // far away, only its name counts
  Entity lone = tile({0, 0, 0});
  auto plan = plan_stitch_tile(w(), lone, 0, 1, 1);
  ASSERT_TRUE(plan);
  Entity created = create_stitched_tile(state, *plan);
  EXPECT_EQ(terrain_stitch_group_of(w(), created), "terrain-2");
}

// The slot at x = 8 lies between left and right, which are its only neighbours. The corner tile
// and far_east are renamed purely because they belong to the merged groups.
TEST_F(NewTiles, ATileTouchingTwoGroupsMergesThemUnderTheSmallerName) {
  Entity left = tile({0, 0, 0}, "west");
  Entity right = tile({2 * size, 0, 0}, "east");
  Entity corner = tile({0, 0, size}, "west");   // touches the slot at a corner only
  Entity far_east = tile({3 * size, 0, 0}, "east");
  auto plan = plan_stitch_tile(w(), left, 1, 0, 1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->neighbours.size(), 2u);
  Entity created = create_stitched_tile(state, *plan);
  for (Entity e : {left, right, corner, far_east, created}) EXPECT_EQ(terrain_stitch_group_of(w(), e), "east");
}

TEST_F(NewTiles, TakenOrMisalignedSlotsGiveNoPlan) {
  // The turned tile's bounding box reaches to about 5 from its centre, so it is refused as an
  // overlap. The smaller tile does meet the slot's edge, at x = 12, but its centre is 7 from the
  // slot's instead of 8.
  struct Case {
    const char* what;
    Quat rotation;
    float size;
    std::uint32_t res;
    Vec3 at;
  } cases[] = {
      {"another yaw", quat_from_axis_angle({0, 1, 0}, 0.3f), 8, 9, {2 * 8, 0, 0}},
      {"another size", Quat::identity(), 6, 9, {8 + 4 + 3, 0, 0}},
      {"another resolution", Quat::identity(), 8, 17, {2 * 8, 0, 0}},
      {"the slot is taken", Quat::identity(), 8, 9, {8, 0, 0}},
  };
  for (const Case& c : cases) {
    EditorState fresh = new_editor_world();
    // tile() and w() work on the fixture's state, so each case swaps an empty world in and swaps
    // the old one back at the end.
    std::swap(state, fresh);
    Entity source = tile({0, 0, 0});
    tile(c.at, nullptr, c.rotation, c.size, c.res);
    EXPECT_FALSE(plan_stitch_tile(w(), source, 1, 0, 1)) << c.what;
    std::swap(state, fresh);
  }
}

TEST_F(NewTiles, AnInactiveTileOffersNoPositionButStillBlocks) {
  Entity hidden = tile({0, 0, 0});
  w().insert(hidden, scene::Inactive{});
  // The only tile is inactive, so the search has no side to offer.
  EXPECT_FALSE(find_stitch_slot(w(), down_at(size, 0)));
  Entity active = tile({0, 0, -size});
  // The slot beside the active tile at +z is the inactive tile's place: taken.
  EXPECT_FALSE(plan_stitch_tile(w(), active, 0, 1, 1));
  // This slot is centred at (8, -8) and meets the inactive tile only at the corner (4, -4), which
  // does not block it.
  EXPECT_TRUE(plan_stitch_tile(w(), active, 1, 0, 1));
}

TEST_F(NewTiles, TheGhostDrawsAtMostTwelveBandsASide) {
  Entity lone = tile({0, 0, 0});
  auto plan = plan_stitch_tile(w(), lone, 1, 0, 1);
  ASSERT_TRUE(plan);
  // Straight down over the scene: clip x = x / 40, y = z / 40, depth (50 - y) / 100.
  Mat4 p;
  p.m[0] = 0.025f;
  p.m[5] = 0;
  p.m[9] = 0.025f;
  p.m[6] = -0.01f;
  p.m[10] = 0;
  p.m[14] = 0.5f;
  ScreenRect view{{0, 0}, {400, 400}};
  // Nine samples a side make 8 cells, fewer than 12, so each cell gets its own quad. The whole
  // tile is in view, so none is dropped.
  EXPECT_EQ(stitch_ghost_quads(*plan, view, Mat4::identity(), p).size(), 8u * 8u);
  plan->terrain.resolution = 129;
  plan->terrain.heights.assign(129 * 129, 0);
  EXPECT_EQ(stitch_ghost_quads(*plan, view, Mat4::identity(), p).size(), 12u * 12u);
  // The height array is still large, so it is the resolution that stops the drawing. One sample
  // has no cell and would make the spacing a division by zero.
  plan->terrain.resolution = 1;
  EXPECT_TRUE(stitch_ghost_quads(*plan, view, Mat4::identity(), p).empty());
}

}  // namespace
}  // namespace zub::editor::terrain_tools
