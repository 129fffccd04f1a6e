// Terrain meshes, grass grids, ray casts and picking.
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/terrain_mesh.hpp"

namespace zub::render {
namespace {

using gamesys::terrain::Terrain;

// Builds a square grid of n x n equal samples. Terrain code expects exactly n * n heights, so the
// product is widened to size_t before multiplying and cannot wrap at 32 bits.
Terrain flat(std::uint32_t n, float size, float height = 0) {
  Terrain t;
  t.resolution = n;
  t.size = size;
  t.heights.assign(std::size_t(n) * n, height);
  return t;
}

TEST(TerrainMesh, FlatCorners) {
  // Two samples a side is the smallest grid with a face: one quad, two triangles. Vertices run
  // along x first, then z, and the winding 0, 2, 1 makes edge (0, 0, 10) cross edge (10, 0, 0),
  // which points to +y, so the faces look up.
  TerrainMesh m = terrain_mesh(flat(2, 10));
  ASSERT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
  const float corners[4][2] = {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.vertices[i].position[0], corners[i][0]);
    EXPECT_EQ(m.vertices[i].position[2], corners[i][1]);
    EXPECT_EQ(m.vertices[i].normal[1], 1.0f);
  }
  EXPECT_EQ(m.vertices[3].uv[0], 1.0f);
  EXPECT_EQ(m.vertices[3].uv[1], 1.0f);
  // One sample spans no quad, so there is nothing to index.
  EXPECT_TRUE(terrain_mesh(flat(1, 10)).indices.empty());
  // A 3 x 3 grid needs 9 heights. With 8 the whole mesh is refused; no partial mesh comes back.
  Terrain short_list = flat(3, 10);
  short_list.heights.resize(8);  // never read past the list
  EXPECT_TRUE(terrain_mesh(short_list).vertices.empty());
}

TEST(TerrainMesh, ColoursByHeightAndSlope) {
  Terrain t = flat(2, 10);
  t.sand = {1, 0, 0, 1};
  t.grass = {0, 1, 0, 1};
  t.rock = {0, 0, 1, 1};
  t.snow = {1, 1, 1, 1};
  t.sand_height = 0;
  t.snow_height = 5;
  struct Row {
    float height;
    Vec3 color;
  };
  // The rows sit on the limits themselves: height 0 equals sand_height and is still sand, 5 equals
  // snow_height and is still grass, and only 6 is snow. Red and green are enough to tell the
  // results apart, since rock would give 0 for both.
  const Row rows[] = {{0, {1, 0, 0}}, {0.5f, {0, 1, 0}}, {5, {0, 1, 0}}, {6, {1, 1, 1}}};
  for (const Row& r : rows) {
    // All four heights stay equal, so the ground is flat and the slope rule cannot interfere with
    // the height rule.
    t.heights.assign(4, r.height);
    TerrainMesh m = terrain_mesh(t);
    EXPECT_NEAR(m.vertices[0].color[0], r.color.x, 1e-6f) << r.height;
    EXPECT_NEAR(m.vertices[0].color[1], r.color.y, 1e-6f) << r.height;
  }
  // Steep ground (normal y at most 0.55) is rock.
  t.heights = {0, 40, 0, 40};
  // The ground rises 40 over a width of 10, a slope of 4, so the true normal y is 1 / sqrt(17),
  // about 0.24. Vertex 0 lies at height 0, where flat ground would be sand with no blue, so blue 1
  // shows that slope is put before height.
  TerrainMesh steep = terrain_mesh(t);
  EXPECT_LE(steep.vertices[0].normal[1], 0.55f);
  EXPECT_NEAR(steep.vertices[0].color[2], 1.0f, 1e-6f);
}

TEST(TerrainGrassGrid, CapsAndRefusals) {
  // 100 units at a spacing of 0.5 would be 200 cells a side, which the cap cuts to 128. The next
  // grid, 10 units at a spacing of 1, stays below the cap and keeps its 10.
  auto grid = terrain_grass_grid(flat(2, 100), Mat4::identity(), 0.5f);
  ASSERT_TRUE(grid);
  EXPECT_EQ(*grid, (TerrainGrassGrid{128, 128}));
  EXPECT_EQ(*terrain_grass_grid(flat(2, 10), Mat4::identity(), 1), (TerrainGrassGrid{10, 10}));
  // A new Mat4 starts as the identity, so clearing (1, 1) flattens the y axis and nothing else.
  // Each refusal below breaks one input: spacing 0, a negative size, a single sample, and this
  // flattened transform.
  Mat4 squashed;
  squashed.at(1, 1) = 0;
  EXPECT_FALSE(terrain_grass_grid(flat(2, 100), Mat4::identity(), 0));
  EXPECT_FALSE(terrain_grass_grid(flat(2, -1), Mat4::identity(), 1));
  EXPECT_FALSE(terrain_grass_grid(flat(1, 100), Mat4::identity(), 1));
  EXPECT_FALSE(terrain_grass_grid(flat(2, 100), squashed, 1));
}

TEST(RayBox, OutsideInsideAndParallel) {
  // Element (0, 3) is the x translation, so with half extents of 0.5 the box spans x 9.5 to 10.5.
  Mat4 box;
  box.at(0, 3) = 10;
  EXPECT_NEAR(*ray_box_distance({{0, 0, 0}, {1, 0, 0}}, box, {0.5f, 0.5f, 0.5f}), 9.5f, 1e-5f);
  // From inside, the distance is the one to the face where the ray leaves: 10.5 - 10 = 0.5.
  EXPECT_NEAR(*ray_box_distance({{10, 0, 0}, {1, 0, 0}}, box, {0.5f, 0.5f, 0.5f}), 0.5f, 1e-5f);
  // The ray runs parallel to the y faces at y = 2. Its y direction is 0, so the miss has to come
  // from the origin lying outside the box's y range.
  EXPECT_FALSE(ray_box_distance({{0, 2, 0}, {1, 0, 0}}, box, {0.5f, 0.5f, 0.5f}));
  // The box is behind the origin, which is a miss and not a negative distance.
  EXPECT_FALSE(ray_box_distance({{0, 0, 0}, {-1, 0, 0}}, box, {0.5f, 0.5f, 0.5f}));
}

TEST(Picking, NearestFirstTestedAndMarkers) {
  ecs::World w;
  // The far cube goes in first, so a pick that kept its first hit would return it instead of the
  // nearer sphere.
  ecs::Entity far_cube = testing::placed(w, {0, 0, -10});
  w.insert(far_cube, gamesys::Model{});
  ecs::Entity near_sphere = testing::placed(w, {0, 0, -5});
  gamesys::Model sphere;
  sphere.mesh = gamesys::MeshShape::Sphere;
  w.insert(near_sphere, sphere);
  Ray ray{{0, 0, 0}, {0, 0, -1}};
  EXPECT_EQ(pick_entity(w, ray), near_sphere);

  // Equal distances: the one tested first wins (storage order; models before sprites).
  ecs::World tie;
  ecs::Entity cube = testing::placed(tie, {0, 0, -5});
  tie.insert(cube, gamesys::Model{});
  tie.insert(testing::placed(tie, {0, 0, -5}), gamesys::Model{});
  gamesys::Sprite deep;
  deep.size = {1, 1};
  ecs::Entity sprite = testing::placed(tie, {0, 0, -5}, {1, 1, 50});  // its face at -4.5 as well
  tie.insert(sprite, deep);
  // The cubes span z -5.5 to -4.5, so all three candidates are hit at distance 4.5 and only the
  // order of testing decides.
  EXPECT_EQ(pick_entity(tie, ray), cube);

  // An inactive camera is still picked by its marker; an inactive model is not.
  ecs::World markers;
  // The inactive model is nearer than the camera, so it would win if picking did not skip it.
  ecs::Entity model = testing::placed(markers, {0, 0, -2});
  markers.insert(model, gamesys::Model{});
  markers.insert(model, scene::Inactive{});
  ecs::Entity cam = testing::placed(markers, {0, 0, -3});
  markers.insert(cam, gamesys::Camera{});
  markers.insert(cam, scene::Inactive{});
  EXPECT_EQ(pick_entity(markers, ray), cam);

  // A model whose file cannot be read for bounds is not pickable.
  ecs::World unread;
  gamesys::Model asset;
  asset.mesh_asset = "missing.zmodel";
  unread.insert(testing::placed(unread, {0, 0, -2}), asset);
  EXPECT_FALSE(pick_entity(unread, ray));
}

TEST(Picking, ModelBoxesComeFromTheModelCache) {
  testing::TempProject project;
  // The three corners reach from -1 to 1 on each axis, so the model's box is a cube of side 2
  // around its origin.
  project.write("m.obj", "v -1 -1 -1\nv 1 -1 -1\nv 0 1 1\nf 1 2 3\n");
  ecs::World w;
  w.insert_resource(project.res);
  gamesys::Model model;
  model.mesh_asset = "m.obj";
  std::vector<ecs::Entity> placed;
  // The nearest entity is the middle one in insertion order, so neither a first nor a last hit
  // passes for the right answer.
  for (float z : {-8.0f, -4.0f, -6.0f}) {
    placed.push_back(testing::placed(w, {0, 0, z}));
    w.insert(placed.back(), model);
  }
  ModelCache cache;
  // The cache has to be filled while the file still exists; the checks after the removal depend on
  // the box kept here.
  refresh_model_cache(cache, project.res, {"m.obj"}, 1);
  Ray ray{{0, 0, 0}, {0, 0, -1}};
  EXPECT_EQ(pick_entity(w, ray), placed[1]);
  // Gone from the disk, the file's box is still in the cache: nothing is read.
  std::filesystem::remove(project.root() / "m.obj");
  EXPECT_EQ(pick_entity(w, ray, &cache), placed[1]);
  // Without the cache the same call goes back to the disk, finds no file, and so has no box to
  // hit.
  EXPECT_FALSE(pick_entity(w, ray));
}

TEST(Picking, TerrainHitPoint) {
  ecs::World w;
  // Height 1 and the entity's y of -1 cancel out, which puts the surface at world y 0. Leaving out
  // the transform would give a distance of 9, and leaving out the heights would give 11.
  Terrain t = flat(3, 20, 1);
  ecs::Entity e = testing::placed(w, {0, -1, 0});
  w.insert(e, t);
  // The samples lie at -10, 0 and 10, so this ray meets the centre vertex exactly. A hit on a
  // corner shared by several triangles must still count.
  Ray ray{{0, 10, 0}, {0, -1, 0}};
  auto hit = terrain_entity_raycast(w, e, t, ray);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10, 1e-4f);
  EXPECT_NEAR(hit->point.y, 0, 1e-4f);
  EXPECT_EQ(pick_entity(w, ray), e);
}

}  // namespace
}  // namespace zub::render
