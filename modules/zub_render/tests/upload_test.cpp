// The scene upload's world meshes: nothing for an empty world, terrain meshes
// and grass heights following the terrain's hash.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/render/frame.hpp"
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

TEST_F(RendererTest, GrassFieldDrawsWithItsShader) {
  zub::render::testing::TempProject project;
  project.write("shaders/grass.glsl",
                "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 c;\n"
                "void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n");
  ecs::World world;
  world.insert_resource(project.res);
  ecs::Entity ground = world.spawn();
  Mat4 low;
  low.m[13] = -1;
  world.insert(ground, scene::Transform{});
  world.insert(ground, scene::GlobalTransform{low});
  gamesys::terrain::Terrain terrain;
  terrain.size = 20;
  terrain.resolution = 5;
  terrain.heights.assign(25, 0.0f);
  world.insert(ground, terrain);
  ecs::Entity field = world.spawn();
  world.insert(field, scene::Transform{});
  world.insert(field, TerrainGrass{"shaders/grass.glsl", ground, 0.25f, 1.0f});
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().material_shaders.at("shaders/grass.glsl").module);

  auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1), world, 64, 64);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  auto& pipelines = renderer().material_shaders.at("shaders/grass.glsl").grass_pipelines;
  ASSERT_EQ(pipelines.size(), 1u);
  EXPECT_TRUE(pipelines.begin()->second.has_value());
  size_t green = 0;
  for (size_t i = 0; i < pixels->size(); i += 4)
    if ((*pixels)[i] < 10 && (*pixels)[i + 1] > 240 && (*pixels)[i + 2] < 10) ++green;
  EXPECT_GT(green, 50u) << "grass blades in the picture";
}
