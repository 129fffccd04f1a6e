/*
 * Checks how a world becomes ray tracing input: entities are gathered into instances, which give a
 * material table, packed transforms and Vulkan instance records. Material and custom indices are
 * both probed at and past the ends of their ranges. Only the last fixture uses a graphics device,
 * and there the builders get empty or incomplete input.
 */
#include "zub/radiance/ray_scene.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/scene/components.hpp"

namespace zub::radiance {
namespace {

// Writes the world matrix straight into GlobalTransform, so a test's matrix reaches the gatherer
// without a propagation step.
ecs::Entity place(ecs::World& world, Mat4 m) {
  ecs::Entity e = world.spawn();
  world.insert(e, scene::Transform{});
  world.insert(e, scene::GlobalTransform{m});
  return e;
}

TEST(WaterRayScene, GathersDrawableModelsThenTerrainsThenLights) {
  ecs::World world;
  struct Row {
    const char* name;
    void (*change)(gamesys::Model&, Mat4&);
    bool kept;
  };
  const Row rows[] = {
      {"plain shape", [](gamesys::Model&, Mat4&) {}, true},
      {"asset", [](gamesys::Model& m, Mat4&) { m.mesh_asset = "a.zmodel"; }, true},
      {"hidden", [](gamesys::Model& m, Mat4&) { m.visible = false; }, false},
      {"transparent", [](gamesys::Model& m, Mat4&) { m.color.w = 0; }, false},
      {"scale 0", [](gamesys::Model&, Mat4& t) { t.at(1, 1) = 0; }, false},
      {"NaN", [](gamesys::Model&, Mat4& t) { t.at(0, 3) = NAN; }, false},
  };
  for (const Row& row : rows) {
    gamesys::Model m;
    Mat4 t;
    row.change(m, t);
    world.insert(place(world, t), m);
  }
  ecs::Entity off = place(world, Mat4{});
  world.insert(off, gamesys::Model{});
  gamesys::set_feature_disabled(world, off, "Model", true);
  // The terrain of resolution 1 is placed before the flat one, yet must leave no instance.
  gamesys::terrain::Terrain flat, thin;
  thin.resolution = 1;
  world.insert(place(world, Mat4{}), thin);
  ecs::Entity ground = place(world, Mat4{});
  world.insert(ground, flat);
  gamesys::Light light;
  light.intensity = -1;
  world.insert(place(world, Mat4{}), light);

  WaterRayScene s = gather_water_ray_scene(world, {0.1f, 0.2f, 0.3f, 0});
  // Nine candidates were placed: six rows, the disabled model and two terrains. The plain shape,
  // the asset and ground remain, and the source values 3, 2 and 0 show their order.
  ASSERT_EQ(s.instances.size(), 3u);
  EXPECT_EQ(s.instances[0].source, 3);
  EXPECT_EQ(s.instances[1].source, 2);
  EXPECT_EQ(s.instances[2].source, 0);
  EXPECT_EQ(s.instances[2].entity, ground);
  EXPECT_EQ(s.environment, (Vec4{0.1f, 0.2f, 0.3f, 0}));
  ASSERT_EQ(s.lights.size(), 1u);
  EXPECT_EQ(s.lights[0].color, (Vec3{0, 0, 0})) << "negative intensity counts as 0";
  EXPECT_EQ(s.lights[0].direction, (Vec3{0, 0, -1}));
}

TEST(WaterRayScene, MaterialTableIsReadWithinItsEnd) {
  WaterRayScene empty;
  EXPECT_EQ(water_ray_materials(empty).size(), 1u) << "never an empty buffer";
  WaterRayScene many;
  // Red holds the instance's own index, so a value read back tells which entry was reached.
  for (uint32_t i = 0; i < 5000; ++i) many.instances.push_back({Mat4{}, {float(i), 0, 0, 1}, {i, 0}, 3});
  std::vector<RayMaterial> table = water_ray_materials(many);
  ASSERT_EQ(table.size(), ray_material_capacity);
  // 4095 is the last stored entry and 4096 the first beyond it. At 0xFFFFFFFF a check written as
  // index + 1 would wrap to 0 and let the read through.
  for (auto [index, red] : {std::pair{0u, 0.0f}, {4095u, 4095.0f}, {4096u, 0.0f}, {0xFFFFFFFFu, 0.0f}})
    EXPECT_EQ(ray_material_radiance(table, index).x, red) << index;
  EXPECT_EQ(ray_material_radiance(table, 4096).w, 0.0f) << "black past the end";
}

TEST(WaterRayScene, TransformIsRowMajorThreeByFour) {
  Mat4 m;
  m.at(0, 3) = 5, m.at(1, 0) = 2;
  // Element (row, column) lands at row * 4 + column: (0, 3) at 3, (1, 0) at 4, the untouched
  // diagonal (2, 2) at 10.
  RayTransform t = ray_transform(m);
  EXPECT_EQ(t[3], 5.0f);
  EXPECT_EQ(t[4], 2.0f);
  EXPECT_EQ(t[10], 1.0f);
}

TEST(RayInstanceRecords, PlaceTheNamedStructureUnderItsCustomIndex) {
  std::vector<AccelerationStructure> bottom(3);
  for (size_t i = 0; i < bottom.size(); ++i) bottom[i].address = 0x1000 * (i + 1);
  Mat4 moved;
  moved.at(0, 3) = 7;
  // After the transform come the index into bottom and the custom index. Cutting 0x2000000 to 24
  // bits would give 0, the first instance's index; clamping gives 0xFFFFFF.
  const RayInstance instances[] = {
      {ray_transform(moved), 2, 0}, {ray_transform(Mat4{}), 0, 1}, {ray_transform(Mat4{}), 2, 4096},
      {ray_transform(Mat4{}), 1, 0x2000000}};
  auto records = ray_instance_records(bottom, instances);
  ASSERT_TRUE(records) << records.error().chain();
  ASSERT_EQ(records->size(), 4u);
  struct Row {
    uint64_t reference;
    uint32_t custom_index;
  };
  const Row rows[] = {{0x3000, 0}, {0x1000, 1}, {0x3000, 4096}, {0x2000, 0xFFFFFF}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const VkAccelerationStructureInstanceKHR& r = (*records)[i];
    EXPECT_EQ(r.accelerationStructureReference, rows[i].reference) << i;
    EXPECT_EQ(r.instanceCustomIndex, rows[i].custom_index) << i << ": 24 bits, clamped rather than wrapped";
    // A full mask lets a ray with any nonzero cull mask meet the instance.
    EXPECT_EQ(r.mask, 0xFFu);
    EXPECT_EQ(r.instanceShaderBindingTableRecordOffset, 0u);
    EXPECT_EQ(r.flags, VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR);
  }
  EXPECT_EQ((*records)[0].transform.matrix[0][3], 7.0f);

  // Index 3 is one past the three structures. The first instance is valid, so the message must
  // name position 1.
  const RayInstance dangling[] = {{ray_transform(Mat4{}), 0, 0}, {ray_transform(Mat4{}), 3, 1}};
  auto refused = ray_instance_records(bottom, dangling);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "ray TLAS instance 1 refers to missing BLAS 3");
}

class RayBuildTest : public graphics::testing::GpuTest {};

TEST_F(RayBuildTest, RefusesIncompleteInputWithoutTouchingTheDevice) {
  RayScene scene;
  EXPECT_TRUE(build_ray_blas(scene, gfx(), {})) << "no meshes leaves the scene";
  const RayMesh meshes[] = {{0, 0, 0, 0, 0}};
  auto blas = build_ray_blas(scene, gfx(), meshes);
  ASSERT_FALSE(blas);
  EXPECT_EQ(blas.error().chain(), "ray BLAS 0 has incomplete geometry");
  const RayTransform three[3]{};
  auto tlas = build_ray_tlas(scene, gfx(), three);
  ASSERT_FALSE(tlas);
  EXPECT_EQ(tlas.error().chain(), "TLAS transform count must match BLAS count");
  EXPECT_TRUE(build_ray_tlas(scene, gfx(), {})) << "zero over zero builds nothing";
  const RayInstance dangling[] = {{ray_transform(Mat4{}), 0, 0}};
  EXPECT_FALSE(build_ray_tlas_instances(scene, gfx(), dangling));
  // Neither the refusals nor the empty builds may leave a top structure behind, and the release
  // below must cope with a scene that has none.
  EXPECT_FALSE(scene.top);
  release_ray_scene(scene, gfx());
}

}  // namespace
}  // namespace zub::radiance
