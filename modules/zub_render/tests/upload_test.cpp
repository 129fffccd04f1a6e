// The scene upload's world meshes: nothing for an empty world, terrain meshes
// and grass heights following the terrain's hash.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::RendererTest;

TEST_F(RendererTest, EmptyWorldMakesNoGpuObject) {
  size_t before = gfx().allocator->live_allocations();
  ecs::World world;
  for (int i = 0; i < 3; ++i) upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(gfx().allocator->live_allocations(), before);
  EXPECT_TRUE(renderer().terrain_meshes.empty());
  EXPECT_TRUE(renderer().deformed_meshes.empty());
  EXPECT_FALSE(renderer().ui_pass.has_value());
}

TEST_F(RendererTest, TerrainMeshAndGrassHeightsFollowTheTerrainHash) {
  ecs::World world;
  ecs::Entity ground = world.spawn();
  world.insert(ground, scene::GlobalTransform{});
  gamesys::terrain::Terrain terrain;
  terrain.resolution = 4;
  terrain.heights.assign(16, 0.0f);
  world.insert(ground, terrain);
  ecs::Entity field = world.spawn();
  world.insert(field, TerrainGrass{"shaders/grass.spv", ground});
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().terrain_meshes.contains(ground));
  ASSERT_TRUE(renderer().grass_heights.contains(ground));
  EXPECT_EQ(renderer().terrain_meshes.at(ground).mesh.vertex_count, 16u);
  EXPECT_EQ(renderer().grass_heights.at(ground).buffer.size, 64u);
  const VkBuffer mesh = renderer().terrain_meshes.at(ground).mesh.vertex_buffer.handle;
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().terrain_meshes.at(ground).mesh.vertex_buffer.handle, mesh) << "unchanged terrain is kept";

  world.get_mut<gamesys::terrain::Terrain>(ground)->heights[5] = 1.5f;
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().terrain_meshes.at(ground).hash, gamesys::terrain::terrain_hash(*world.get<gamesys::terrain::Terrain>(ground)));
  EXPECT_EQ(renderer().grass_heights.at(ground).hash, renderer().terrain_meshes.at(ground).hash);

  // Too few heights for the resolution: a mesh, but no grass heights, and no message.
  world.get_mut<gamesys::terrain::Terrain>(ground)->heights.resize(10);
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().terrain_meshes.contains(ground));
  EXPECT_FALSE(renderer().grass_heights.contains(ground));

  world.despawn(ground);
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().terrain_meshes.empty());
}
