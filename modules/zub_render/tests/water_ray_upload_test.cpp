// The scene upload's share of the ray-traced water: when the ray scene is
// built, which meshes it is built over, the contents of the material, light and
// parameter records, and the fallback that draws water without reflections on
// devices without ray tracing.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "water_ray_upload.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using radiance::WaterRayInstance;
using radiance::WaterRayLight;
using radiance::WaterRayScene;
using zub::render::testing::RendererTest;

namespace {

Mat4 translated(Vec3 t) {
  Mat4 m;
  m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
  return m;
}

ecs::Entity place(ecs::World& world, Mat4 matrix) {
  ecs::Entity e = world.spawn();
  world.insert(e, scene::Transform{});
  world.insert(e, scene::GlobalTransform{matrix});
  return e;
}

WaterRayScene scene_of(size_t instances) {
  WaterRayScene s;
  for (uint32_t i = 0; i < instances; ++i) s.instances.push_back({Mat4{}, {float(i), 0.5f, 0.25f, 1}, {i, 0}, 3});
  return s;
}

WaterRayLight light_of(Vec3 color, bool cast_rays) {
  WaterRayLight l;
  l.color = color;
  l.cast_rays = cast_rays;
  return l;
}

TEST(RaySceneStep, BuildsOnlyWithRayTracingPipelinesAndSomethingToReflect) {
  struct Row {
    const char* name;
    std::optional<WaterRayScene> scene;
    bool pipelines, queries;
    RaySceneStep step;
  };
  const Row rows[] = {
      {"no gather", std::nullopt, true, true, RaySceneStep::Skip},
      {"no ray tracing at all", scene_of(2), false, false, RaySceneStep::Skip},
      {"nothing to reflect", scene_of(0), true, true, RaySceneStep::Skip},
      {"nothing to reflect, queries only", scene_of(0), false, true, RaySceneStep::Skip},
      {"queries without pipelines", scene_of(2), false, true, RaySceneStep::NoPipelines},
      {"pipelines", scene_of(1), true, false, RaySceneStep::Build},
      {"pipelines and queries", scene_of(3), true, true, RaySceneStep::Build},
  };
  for (const Row& row : rows) EXPECT_EQ(ray_scene_step(row.scene, row.pipelines, row.queries), row.step) << row.name;
}

TEST(WaterRayRecords, MaterialTableIsAlwaysFullAndPaddedWithTheFirstColour) {
  struct Row {
    size_t instances;
    Vec4 first, last;
  };
  const Row rows[] = {
      {0, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {2, {0, 0.5f, 0.25f, 1}, {0, 0.5f, 0.25f, 1}},
      {5000, {0, 0.5f, 0.25f, 1}, {4095, 0.5f, 0.25f, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.instances);
    auto table = water_ray_material_records(scene_of(row.instances));
    ASSERT_EQ(table.size(), radiance::ray_material_capacity);
    EXPECT_EQ(table.size() * sizeof(radiance::RayMaterial), 65536u);
    EXPECT_EQ(table.front().radiance, row.first);
    EXPECT_EQ(table.back().radiance, row.last);
    if (row.instances == 2) {
      EXPECT_EQ(table[1].radiance, (Vec4{1, 0.5f, 0.25f, 1}));
    }
  }
}

TEST(WaterRayRecords, LightRecordsKeepOnlyLightsThatCastColouredRays) {
  WaterRayScene s;
  WaterRayLight lamp = light_of({2, 1, 0}, true);
  lamp.position = {1, 2, 3};
  lamp.direction = {0, -1, 0};
  lamp.range = 7;
  lamp.kind = 2;
  s.lights = {light_of({1, 1, 1}, false), light_of({0, 0, 0}, true), lamp};
  auto records = water_ray_light_records(s);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].position_range, (Vec4{1, 2, 3, 7}));
  EXPECT_EQ(records[0].direction_kind, (Vec4{0, -1, 0, 2}));
  EXPECT_EQ(records[0].color, (Vec4{2, 1, 0, 1}));

  s.lights.pop_back();
  records = water_ray_light_records(s);
  ASSERT_EQ(records.size(), 1u) << "the buffer is never empty";
  EXPECT_EQ(records[0].color, (Vec4{0, 0, 0, 0})) << "hits are black without a ray light";
}

TEST(WaterRayRecords, ParametersNameTheWaterPlaneAndUndoTheViewProjection) {
  ecs::World world;
  ecs::Entity hidden = place(world, translated({9, 9, 9}));
  world.insert(hidden, Water{});
  world.insert(hidden, scene::Inactive{});
  EXPECT_EQ(first_water_position(world), (Vec3{0, 0, 0})) << "an inactive lake does not count";
  world.insert(place(world, translated({1, -2, 3})), Water{});
  world.insert(place(world, translated({5, 5, 5})), Water{});
  const Vec3 water = first_water_position(world);
  EXPECT_EQ(water, (Vec3{1, -2, 3}));

  SceneView view = default_scene_view(2.0f);
  WaterRayParams p = water_ray_params(view, 320, 160, water);
  EXPECT_EQ(p.camera_pos, (Vec4{0, 2, 8, 1}));
  EXPECT_EQ(p.water_origin, (Vec4{1, -2, 3, 1}));
  EXPECT_EQ(p.water_normal, (Vec4{0, 1, 0, 0}));
  EXPECT_EQ(p.viewport, (Vec4{320, 160, 0, 0}));
  const Mat4 round_trip = p.inv_view_proj * (view.projection * view.view);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(round_trip.at(row, col), row == col ? 1.0f : 0.0f, 1e-4f);
}

class WaterRayUploadTest : public RendererTest {};

TEST_F(WaterRayUploadTest, BottomLevelTakesTheShapesThenActiveTerrains) {
  ecs::World world;
  gamesys::terrain::Terrain terrain;
  terrain.resolution = 3;
  terrain.heights.assign(9, 0.0f);
  ecs::Entity ground = place(world, translated({4, -1, 2}));
  world.insert(ground, terrain);
  ecs::Entity hidden = place(world, Mat4{});
  world.insert(hidden, terrain);
  world.insert(hidden, scene::Inactive{});
  ecs::Entity off = place(world, Mat4{});
  world.insert(off, terrain);
  gamesys::set_feature_disabled(world, off, "Terrain", true);
  gamesys::terrain::Terrain point;
  point.resolution = 1;
  point.heights = {0};
  world.insert(place(world, Mat4{}), point);  // one vertex, no triangles
  upload_scene(renderer(), gfx(), world);
  ASSERT_EQ(renderer().terrain_meshes.size(), 4u);

  auto sources = ray_mesh_sources(renderer(), world);
  ASSERT_EQ(sources.size(), renderer().shape_meshes.size() + 1);
  const radiance::RayTransform identity = radiance::ray_transform(Mat4{});
  for (size_t i = 0; i + 1 < sources.size(); ++i) {
    EXPECT_EQ(sources[i].stride, 32u);
    EXPECT_EQ(sources[i].transform, identity);
  }
  const RayMeshSource& last = sources.back();
  EXPECT_EQ(last.mesh, &renderer().terrain_meshes.at(ground).mesh);
  EXPECT_EQ(last.stride, 44u);
  EXPECT_EQ(last.transform[3], 4.0f);
  EXPECT_EQ(last.transform[7], -1.0f);
  EXPECT_EQ(last.transform[11], 2.0f);
}

// A lake under a lamp that casts rays, a cube and a terrain: everything the
// reflections would need, drawn here by the fallback.
ecs::World lake_scene(bool cast_rays) {
  ecs::World world;
  world.insert(place(world, translated({0, 1, 6})), gamesys::Camera{});
  gamesys::Light lamp;
  lamp.kind = gamesys::LightKind::Point;
  lamp.range = 30;
  lamp.color = {1, 1, 1};
  lamp.cast_rays = cast_rays;
  world.insert(place(world, translated({0, 4, 0})), lamp);
  world.insert(place(world, translated({0, 0.5f, 0})), gamesys::Model{});
  gamesys::terrain::Terrain ground;
  ground.size = 20;
  ground.resolution = 5;
  ground.heights.assign(25, 0.0f);
  world.insert(place(world, translated({0, -1.5f, 0})), ground);
  world.insert(place(world, translated({0, -1, 0})), Water{});
  return world;
}

TEST_F(WaterRayUploadTest, WithoutRayTracingWaterIsDrawnWithoutReflections) {
  if (gfx().ray_tracing_pipeline || gfx().ray_query) GTEST_SKIP() << "the device traces rays";
  constexpr uint32_t size = 96;
  ecs::World plain = lake_scene(false);
  upload_scene(renderer(), gfx(), plain);
  auto view = active_camera_view(plain, 1.0f);
  ASSERT_TRUE(view);
  auto expected = render_offscreen(renderer(), gfx(), *view, plain, size, size);
  ASSERT_TRUE(expected) << expected.error().chain();

  zub::render::testing::TempProject project;
  ecs::World world = lake_scene(true);
  world.insert_resource(project.res);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    upload_scene(renderer(), gfx(), world);
    ASSERT_TRUE(renderer().water_ray_scene);
    EXPECT_EQ(renderer().water_ray_scene->instances.size(), 2u) << "the cube and the terrain";
    ASSERT_EQ(renderer().water_ray_scene->lights.size(), 1u);
    EXPECT_TRUE(light_lights_water_rays(renderer().water_ray_scene->lights[0]));
    // Nothing is built, and nothing is kept for the trace.
    EXPECT_FALSE(renderer().ray_scene);
    EXPECT_FALSE(renderer().ray_scene_ready);
    EXPECT_FALSE(water_ray_buffers_wanted(renderer()));
    EXPECT_FALSE(renderer().water_ray_params || renderer().water_ray_materials || renderer().water_ray_environment ||
                 renderer().water_ray_lights);
    EXPECT_FALSE(water_rays_possible(renderer()));

    auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
    ASSERT_TRUE(pixels) << pixels.error().chain();
    EXPECT_TRUE(renderer().ray_sets.empty());
    ASSERT_FALSE(renderer().view_targets.empty());
    EXPECT_TRUE(renderer().view_targets.back().has_water);
    EXPECT_FALSE(renderer().view_targets.back().radiance) << "no radiance image without the ray pipeline";
    EXPECT_EQ(*pixels, *expected) << "a lamp that casts rays changes nothing without ray tracing";
  }

  // A world without Resources drops the gather at the end of its upload.
  upload_scene(renderer(), gfx(), plain);
  EXPECT_FALSE(renderer().water_ray_scene);
}

}  // namespace
