// The scene upload's share of the ray-traced water: when the ray scene is
// built, which meshes it is built over, the contents of the material, light and
// parameter records, and the fallback that draws water without reflections on
// devices without ray tracing.
#include <cstring>

#include <gtest/gtest.h>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "water_ray_upload.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using radiance::WaterRayInstance;
using radiance::WaterRayLight;
using radiance::WaterRayScene;
using zub::render::testing::place;
using zub::render::testing::RendererTest;
using zub::render::testing::translated;

namespace {

// The red channel holds the instance's own index, so a colour read back from a table tells which
// instance it came from: the second of scene_of(2) is {1, 0.5, 0.25, 1}. With 0 the scene exists
// but has nothing in it, which the tests keep apart from having no scene.
WaterRayScene scene_of(size_t instances) {
  WaterRayScene s;
  for (uint32_t i = 0; i < instances; ++i) s.instances.push_back({Mat4{}, {float(i), 0.5f, 0.25f, 1}, {i, 0}, 3});
  return s;
}

// Position, direction, range and kind keep their defaults. A black colour with cast_rays set makes
// a light that asks for rays but adds nothing, the case the record filter has to drop.
WaterRayLight light_of(Vec3 color, bool cast_rays) {
  WaterRayLight l;
  l.color = color;
  l.cast_rays = cast_rays;
  return l;
}

// The rows also fix the order of the checks. An empty scene on a device with queries but no
// pipelines gives Skip, not NoPipelines, so having nothing to reflect is decided before the
// missing pipelines matter. Pipelines without queries are enough to build.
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

// The table has 4096 entries whatever the scene holds. No instances fill it with white. Two
// instances take entries 0 and 1, and the rest repeat entry 0, so the last one has red 0. With
// 5000 instances the list is cut, and the last entry is instance 4095.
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
    // 4096 entries of 16 bytes each. The size does not depend on the scene, so a different number
    // of instances never calls for a buffer of another size.
    EXPECT_EQ(table.size() * sizeof(radiance::RayMaterial), 65536u);
    EXPECT_EQ(table.front().radiance, row.first);
    EXPECT_EQ(table.back().radiance, row.last);
    // Entry 1 is the last one with its own colour here. Together with the check on the back of the
    // table it shows that padding copies the first entry and not the last real one.
    if (row.instances == 2) {
      EXPECT_EQ(table[1].radiance, (Vec4{1, 0.5f, 0.25f, 1}));
    }
  }
}

// Of three lights one is kept: the white one does not cast rays and the black one has no colour to
// give. The spare fourth components carry data, with the range beside the position, the kind
// beside the direction, and 1 beside the colour.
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

  // Without the lamp the two rejected lights remain, and the result is still one record, all zero.
  // Its colour ends in 0 where a real light's ends in 1.
  s.lights.pop_back();
  records = water_ray_light_records(s);
  ASSERT_EQ(records.size(), 1u) << "the buffer is never empty";
  EXPECT_EQ(records[0].color, (Vec4{0, 0, 0, 0})) << "hits are black without a ray light";
}

// With no active water the position falls back to the origin. Once two lakes are active the one
// inserted first is taken, so {5, 5, 5} has no effect on the parameters.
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

  // The aspect of 2 matches the 320 by 160 viewport passed below. The camera position expected in
  // the record is the one the default view has.
  SceneView view = default_scene_view(2.0f);
  WaterRayParams p = water_ray_params(view, 320, 160, water);
  EXPECT_EQ(p.camera_pos, (Vec4{0, 2, 8, 1}));
  EXPECT_EQ(p.water_origin, (Vec4{1, -2, 3, 1}));
  EXPECT_EQ(p.water_normal, (Vec4{0, 1, 0, 0}));
  EXPECT_EQ(p.viewport, (Vec4{320, 160, 0, 0}));
  // Inverse times forward must give the identity, which also catches a product taken in the wrong
  // order. Inverting in floats is not exact, hence the tolerance of 1e-4.
  const Mat4 round_trip = p.inv_view_proj * (view.projection * view.view);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(round_trip.at(row, col), row == col ? 1.0f : 0.0f, 1e-4f);
}

// Every shape's mesh, then two terrains' meshes; only the ids matter here.
std::vector<RayMeshSource> fake_sources(ecs::Entity ground, ecs::Entity hill) {
  std::vector<RayMeshSource> sources;
  // A source's place in this list is the structure number an instance refers to: shapes take 0 to
  // 6, the ground 7 and the hill 8. The mesh pointers are null, so code given this list must not
  // follow them.
  for (uint8_t shape = 0; shape < 7; ++shape) sources.push_back({nullptr, 32, {}, shape, std::nullopt});
  sources.push_back({nullptr, 44, {}, std::nullopt, ground});
  sources.push_back({nullptr, 44, {}, std::nullopt, hill});
  return sources;
}

// The asset model has no structure to hit but still owns a row in the material table. An
// instance's custom_index therefore has to be its place in the gather, not its place among the
// placed instances; otherwise everything after the asset would be off by one and the green cube
// would show the asset's blue.
TEST(WaterRayInstances, EachHitFindsItsOwnMaterial) {
  ecs::World world;
  struct Row {
    const char* name;
    gamesys::MeshShape shape;
    const char* asset;
    Vec4 color;
    Vec3 at;
    std::optional<uint32_t> structure;  // none: the model has no bottom-level mesh
  };
  const Row rows[] = {
      {"red sphere", gamesys::MeshShape::Sphere, "", {1, 0, 0, 1}, {1, 0, 0}, 1},
      {"asset", gamesys::MeshShape::Cube, "boat.zmodel", {0, 0, 1, 1}, {2, 0, 0}, std::nullopt},
      {"green cube", gamesys::MeshShape::Cube, "", {0, 1, 0, 1}, {3, 0, 0}, 0},
      {"grey cube", gamesys::MeshShape::Cube, "", {0.5f, 0.5f, 0.5f, 1}, {4, 0, 0}, 0},
      {"pyramid", gamesys::MeshShape::Pyramid, "", {1, 1, 0, 0.5f}, {5, 0, 0}, 6},
  };
  for (const Row& row : rows) {
    gamesys::Model m;
    m.mesh = row.shape;
    m.mesh_asset = row.asset;
    m.color = row.color;
    world.insert(place(world, translated(row.at)), m);
  }
  // The hill is created before the ground, while fake_sources lists the ground first. The gather
  // gives the hill first, so matching terrains to sources by order would swap them; they have to
  // be matched by entity.
  gamesys::terrain::Terrain terrain;
  terrain.resolution = 2;
  ecs::Entity hill = place(world, translated({0, 7, 0}));
  world.insert(hill, terrain);
  ecs::Entity ground = place(world, translated({0, -3, 0}));
  world.insert(ground, terrain);

  const WaterRayScene scene = radiance::gather_water_ray_scene(world, {});
  ASSERT_EQ(scene.instances.size(), std::size(rows) + 2);
  const auto sources = fake_sources(ground, hill);
  const auto instances = water_ray_instances(scene, sources);
  const auto table = water_ray_material_records(scene);
  ASSERT_EQ(instances.size(), std::size(rows) + 1) << "every ray instance but the asset";

  // Hits on each placed mesh return that entity's colour, wherever its row is.
  size_t next = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.structure) continue;
    const radiance::RayInstance& got = instances[next++];
    EXPECT_EQ(got.structure, *row.structure);
    EXPECT_EQ(got.transform, radiance::ray_transform(translated(row.at)));
    EXPECT_EQ(radiance::ray_material_radiance(table, got.custom_index), row.color);
  }
  // The hill comes first, as in the gather, and must find structure 8 although it is the earlier
  // instance. Terrains have no colour of their own here and read white from the table.
  for (auto [terrain_entity, structure] : {std::pair{hill, 8u}, {ground, 7u}}) {
    const radiance::RayInstance& got = instances[next++];
    EXPECT_EQ(got.structure, structure);
    EXPECT_EQ(sources[got.structure].terrain, terrain_entity);
    EXPECT_EQ(got.transform, radiance::ray_transform(world.get<scene::GlobalTransform>(terrain_entity)->matrix));
    EXPECT_EQ(radiance::ray_material_radiance(table, got.custom_index), (Vec4{1, 1, 1, 1}));
  }
}

TEST(WaterRayInstances, InstancesPastTheTableReadBlack) {
  // All 5000 instances are placed though the table ends at 4096 entries. Those beyond it share the
  // index 4096, one past the last entry, and looking that up gives zero. Instance 4095 is the last
  // with its own colour, and 4096 the first that reads black.
  const WaterRayScene scene = scene_of(5000);  // all cubes
  const auto instances = water_ray_instances(scene, fake_sources({90, 0}, {91, 0}));
  ASSERT_EQ(instances.size(), 5000u);
  const auto table = water_ray_material_records(scene);
  EXPECT_EQ(radiance::ray_material_radiance(table, instances[4095].custom_index), (Vec4{4095, 0.5f, 0.25f, 1}));
  for (uint32_t k : {4096u, 4999u}) {
    EXPECT_EQ(instances[k].custom_index, radiance::ray_material_capacity) << k;
    EXPECT_EQ(radiance::ray_material_radiance(table, instances[k].custom_index), (Vec4{0, 0, 0, 0})) << k;
  }
  EXPECT_TRUE(water_ray_instances(scene, {}).empty()) << "nothing to place without meshes";
}

// Nothing here needs a device: the renderer is default-constructed and the slot lookup works on
// its list of sets. While that list is empty, no slot is returned.
TEST(WaterRaySlots, ViewsOfOneFrameTraceWithTheirOwnSetAndCamera) {
  VulkanRenderer r;
  EXPECT_FALSE(water_ray_slot(r, 0)) << "no ray sets, no trace";
  // Made-up handles that are never given to Vulkan. They have to be distinct and not null, because
  // the test compares them to see whether two views share a set.
  for (uint32_t i = 0; i < uniform_slots; ++i) r.ray_sets_by_slot.push_back(reinterpret_cast<VkDescriptorSet>(0x100 + i));
  // Up to four views in each of two frames in flight.
  std::vector<WaterRaySlot> seen;
  // Two frames in a row stand for the frames in flight, whose slots must not overlap: the
  // parameters of one may still be read while the next is being written.
  for (uint64_t frame : {6u, 7u}) {
    for (uint32_t view = 0; view < views_per_frame; ++view) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame << " view " << view);
      auto own = water_ray_slot(r, uniform_slot(frame, view));
      ASSERT_TRUE(own);
      // Each offset is a whole number of strides, and the record it starts must end inside a
      // buffer of uniform_slots strides.
      EXPECT_EQ(own->params_offset % water_ray_params_stride, 0u);
      EXPECT_LE(own->params_offset + sizeof(WaterRayParams), water_ray_params_stride * uniform_slots);
      for (const WaterRaySlot& other : seen) {
        EXPECT_NE(own->set, other.set);
        // The larger offset minus the smaller avoids wrapping below zero if the offsets are
        // unsigned. A gap of at least one record means the two ranges share no bytes.
        EXPECT_GE(std::max(own->params_offset, other.params_offset) - std::min(own->params_offset, other.params_offset),
                  sizeof(WaterRayParams));
      }
      seen.push_back(*own);
    }
  }
  // Slots run from 0 to uniform_slots - 1, so the count itself is the first index that must give
  // nothing.
  EXPECT_FALSE(water_ray_slot(r, uniform_slots));
}

class WaterRayUploadTest : public RendererTest {};

// Copies a device-local buffer back to the host.
std::vector<std::byte> read_back(const graphics::Gfx& g, const graphics::GpuBuffer& buffer) {
  // Device-local memory may not be mappable by the host, so the bytes pass through a readback
  // buffer. The source buffer needs transfer-source usage for the copy to be valid.
  auto readback = graphics::create_buffer(g, buffer.size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                          graphics::MemoryUse::Readback, "readback");
  // Fatal gtest assertions can't be used in a function that returns a value, so a failure is
  // recorded here and the next line leaves with an empty vector.
  EXPECT_TRUE(readback);
  if (!readback) return {};
  EXPECT_TRUE(graphics::copy_buffer_now(g, buffer.handle, readback->handle, buffer.size));
  const auto* bytes = static_cast<const std::byte*>(readback->allocation->mapped);
  // The bytes are copied out before the readback buffer is destroyed, since the mapped pointer
  // does not outlive it. Reading here also relies on the copy having finished when copy_buffer_now
  // returned.
  std::vector<std::byte> out(bytes, bytes + buffer.size);
  graphics::destroy_buffer(g, *readback);
  return out;
}

template <class Record>
Record record_at(const std::vector<std::byte>& bytes, size_t index) {
  Record r{};
  // Index 1 of a 16-byte record needs 32 bytes. If the buffer is shorter, the zeroed record is
  // returned, so the caller's comparison fails instead of reading past the end. memcpy is used
  // because the bytes are not Record objects.
  if ((index + 1) * sizeof(Record) <= bytes.size()) std::memcpy(&r, bytes.data() + index * sizeof(Record), sizeof(r));
  return r;
}

TEST_F(WaterRayUploadTest, MaterialsAndLightsFollowTheGather) {
  WaterRayScene s = scene_of(2);
  s.lights = {light_of({1, 0.5f, 0}, true)};
  // The gather is set by hand, so the upload of the tables is tested without a world or
  // upload_scene.
  renderer().water_ray_scene = s;
  ASSERT_TRUE(upload_water_ray_tables(renderer(), gfx()));
  ASSERT_TRUE(renderer().water_ray_materials && renderer().water_ray_lights);
  EXPECT_EQ(renderer().water_ray_materials->size, 65536u);
  auto materials = read_back(gfx(), *renderer().water_ray_materials);
  EXPECT_EQ(record_at<radiance::RayMaterial>(materials, 1).radiance, (Vec4{1, 0.5f, 0.25f, 1}));
  const VkBuffer unchanged = renderer().water_ray_materials->handle;
  ASSERT_TRUE(upload_water_ray_tables(renderer(), gfx()));
  EXPECT_EQ(renderer().water_ray_materials->handle, unchanged) << "the same gather writes nothing";

  // A model changes colour and a second lamp casts rays between two uploads.
  s.instances[1].color = {0, 0, 1, 1};
  s.lights.push_back(light_of({0, 2, 0}, true));
  renderer().water_ray_scene = s;
  ASSERT_TRUE(upload_water_ray_tables(renderer(), gfx()));
  materials = read_back(gfx(), *renderer().water_ray_materials);
  EXPECT_EQ(record_at<radiance::RayMaterial>(materials, 0).radiance, (Vec4{0, 0.5f, 0.25f, 1}));
  EXPECT_EQ(record_at<radiance::RayMaterial>(materials, 1).radiance, (Vec4{0, 0, 1, 1}));
  const auto lights = read_back(gfx(), *renderer().water_ray_lights);
  // Unlike the material table, the light buffer is sized by its records, so it goes from one
  // record to two here and may not keep its old size.
  ASSERT_EQ(lights.size(), 2 * sizeof(RayLightRecord));
  EXPECT_EQ(record_at<RayLightRecord>(lights, 0).color, (Vec4{1, 0.5f, 0, 1}));
  EXPECT_EQ(record_at<RayLightRecord>(lights, 1).color, (Vec4{0, 2, 0, 1}));

  // The host-side bytes have to go with the buffers, or they would describe contents that no
  // longer exist on the device.
  release_water_ray_resources(renderer(), gfx());
  EXPECT_FALSE(renderer().water_ray_materials || renderer().water_ray_lights);
  EXPECT_TRUE(renderer().water_ray_material_bytes.empty() && renderer().water_ray_light_bytes.empty());
}

// Four terrains get a mesh, but one becomes a source: one entity is inactive, one has its Terrain
// feature disabled, and one has a single vertex and so no triangle to hit. Sources are the shapes
// first and then the remaining terrain.
TEST_F(WaterRayUploadTest, BottomLevelTakesTheShapesThenActiveTerrains) {
  ecs::World world;
  gamesys::terrain::Terrain terrain;
  terrain.resolution = 3;
  // A terrain of resolution 3 has 3 by 3 vertices, so it takes nine heights.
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
  // Written as i + 1 < size so that it stops before the terrain at the end and can't wrap if the
  // list is empty. Shapes keep the identity here, as they are placed later by their instances.
  for (size_t i = 0; i + 1 < sources.size(); ++i) {
    EXPECT_EQ(sources[i].stride, 32u);
    EXPECT_EQ(sources[i].transform, identity);
  }
  const RayMeshSource& last = sources.back();
  // The source points at the renderer's own mesh and holds no copy, so it must not be used after
  // that entry of terrain_meshes is gone.
  EXPECT_EQ(last.mesh, &renderer().terrain_meshes.at(ground).mesh);
  EXPECT_EQ(last.stride, 44u);
  // The transform is three rows of four, with the translation at the end of each row: indices 3, 7
  // and 11 hold x, y and z of {4, -1, 2}.
  EXPECT_EQ(last.transform[3], 4.0f);
  EXPECT_EQ(last.transform[7], -1.0f);
  EXPECT_EQ(last.transform[11], 2.0f);
}

// A lake under a lamp that casts rays, a cube and a terrain: everything the
// reflections would need, drawn here by the fallback.
ecs::World lake_scene(bool cast_rays) {
  // Worlds made with true and false differ in the lamp's flag alone, so their images can be
  // compared pixel by pixel. The water lies at -1, half a unit above the flat ground at -1.5.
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
  // The same view is used for both worlds, so any difference between the images comes from the
  // scene and not from the camera.
  auto view = active_camera_view(plain, 1.0f);
  ASSERT_TRUE(view);
  auto expected = render_offscreen(renderer(), gfx(), *view, plain, size, size);
  ASSERT_TRUE(expected) << expected.error().chain();

  zub::render::testing::TempProject project;
  ecs::World world = lake_scene(true);
  // The gather survives the upload only in a world that has Resources; without this line the
  // checks on water_ray_scene below would find nothing.
  world.insert_resource(project.res);
  // Several frames are drawn because the fallback must also hold once the renderer has state from
  // earlier frames, not just on the first upload.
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

// The gather is made only for water (or for a device whose shadows trace rays), and
// again only when the world changed: frames of an unchanged world keep it, and water
// added or a model moved after such frames reaches it.
TEST_F(WaterRayUploadTest, GatherComesWithWaterAndFollowsTheWorld) {
  // A device that traces rays gathers even without water, since its shadows use the scene too. The
  // expectation before the lake is added back therefore depends on the device.
  const bool traces = gfx().ray_tracing_pipeline || gfx().ray_query;
  zub::render::testing::TempProject project;
  ecs::World world = lake_scene(true);
  world.insert_resource(project.res);
  const ecs::Entity lake = world.storage_ref<Water>()->dense()[0];
  const ecs::Entity cube = world.storage_ref<gamesys::Model>()->dense()[0];
  // The component is kept so that the same lake can be put back later. The entity and its
  // transform stay in the world, so adding the water is the sole change then.
  auto water = world.remove<Water>(lake);
  ASSERT_TRUE(water);
  for (int frame = 0; frame < 3; ++frame) {
    upload_scene(renderer(), gfx(), world);
    EXPECT_EQ(renderer().water_ray_scene.has_value(), traces) << "no water: nothing to gather for";
  }
  world.insert(lake, *water);
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().water_ray_scene);
  EXPECT_EQ(renderer().water_ray_scene->instances.size(), 2u) << "the cube and the terrain";
  // These frames change nothing, so the gather is being reused by the time the cube moves. The
  // move must then be noticed by an upload that would otherwise keep the old one.
  for (int frame = 0; frame < 3; ++frame) upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().water_ray_scene);
  EXPECT_EQ(renderer().water_ray_scene->instances.size(), 2u);

  world.get_mut<scene::GlobalTransform>(cube)->matrix = translated({3, 0.5f, 0});
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().water_ray_scene);
  // Stays false if the cube is missing from the gather altogether, so a lost instance fails the
  // test just as a stale position does.
  bool moved = false;
  for (const radiance::WaterRayInstance& i : renderer().water_ray_scene->instances)
    if (i.entity == cube) moved = translation_of(i.world).x == 3.0f;
  EXPECT_TRUE(moved) << "the moved cube's instance stands where it went";
}

}  // namespace
