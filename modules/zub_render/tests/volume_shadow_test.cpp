// A cube between a light and the ground: the ground under it is darker, with
// stencil shadow volumes and with the shadow map.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/core/app.hpp"
#include "volume_shadows.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::place;
using zub::render::testing::RendererTest;
using zub::render::testing::translated;

namespace {

constexpr uint32_t size = 128;

// A flat terrain of `size` metres and resolution x resolution heights.
void place_flat_terrain(ecs::World& world, Vec3 at, float size, uint32_t resolution) {
  gamesys::terrain::Terrain terrain;
  terrain.size = size;
  terrain.resolution = resolution;
  terrain.heights.assign(size_t{resolution} * resolution, 0.0f);
  world.insert(place(world, translated(at)), terrain);
}

// Camera at (0, 0, 5) looking down -Z; a sun straight down; a unit cube at the
// origin; flat ground 1.5 below.
ecs::World cube_over_ground(gamesys::ShadowTechnique technique, gamesys::LightKind kind, bool deformed = false) {
  ecs::World world;
  world.insert(place(world, translated({0, 0, 5})), gamesys::Camera{});
  Mat4 down;
  down.m[5] = 0, down.m[6] = -1, down.m[9] = 1, down.m[10] = 0;
  down.m[13] = 4;
  gamesys::Light light;
  light.kind = kind;
  light.range = 30;
  light.cone_angle = 100;
  light.cast_shadows = true;
  light.color = {1, 1, 1};
  light.shadow.technique = technique;
  world.insert(place(world, down), light);
  ecs::Entity cube = place(world, Mat4{});
  world.insert(cube, gamesys::Model{});
  if (deformed) {
    // The cube's own triangles as a plain list, as a rig or the voxel world writes them.
    ShapeMesh shape = shape_mesh(gamesys::MeshShape::Cube);
    draw::DeformedMesh mesh;
    for (uint32_t i : shape.indices) mesh.vertices.push_back(shape.vertices[i]);
    mesh.parts = {{0, 0, uint32_t(mesh.vertices.size())}};
    mesh.revision = 7;
    draw::Deformed all;
    all.meshes[cube] = mesh;
    world.insert_resource(all);
  }
  place_flat_terrain(world, {0, -1.5f, 0}, 40, 9);
  return world;
}

class VolumeShadowTest : public RendererTest {};

TEST_F(VolumeShadowTest, CubeShadowsTheGround) {
  using gamesys::LightKind;
  using gamesys::ShadowTechnique;
  struct Case {
    const char* name;
    ShadowTechnique technique;
    LightKind kind;
    bool volumes;
    bool shadowed;
    bool deformed = false;
  };
  const Case cases[] = {
      {"volumes, sun", ShadowTechnique::Volume, LightKind::Directional, true, true},
      {"volumes, point light", ShadowTechnique::Volume, LightKind::Point, true, true},
      {"volumes, deformed cube", ShadowTechnique::Volume, LightKind::Directional, true, true, true},
      {"shadow map, sun", ShadowTechnique::ShadowMap, LightKind::Directional, false, true},
      {"no shadows", ShadowTechnique::Disabled, LightKind::Directional, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ecs::World world = cube_over_ground(c.technique, c.kind, c.deformed);
    upload_scene(renderer(), gfx(), world);
    auto view = active_camera_view(world, 1.0f);
    ASSERT_TRUE(view);
    // Frames 1 and 2 count the static cube's volume, frame 3 keeps it in the
    // persistent pool from the read-back size, later frames only draw it.
    for (int frame = 0; frame < 5; ++frame) {
      auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
      ASSERT_TRUE(pixels) << pixels.error().chain();
      // (0, -1.5, 0) lies under the cube, (2, -1.5, 0) in the open.
      auto red = [&](uint32_t x, uint32_t y) { return int((*pixels)[(size_t{y} * size + x) * 4]); };
      if (c.shadowed) {
        EXPECT_LT(red(64, 105) + 30, red(119, 105)) << "shadowed " << red(64, 105) << ", lit " << red(119, 105);
      } else {
        EXPECT_NEAR(red(64, 105), red(119, 105), 12);
      }
    }
    const bool made = renderer().volume_shadows && !renderer().volume_shadows->lights.empty();
    EXPECT_EQ(made, c.volumes);
    if (c.volumes) {
      EXPECT_EQ(renderer().volume_shadows->jobs.size(), 2u) << "the cube and the ground";
      const shadow::ShadowVolumes& state = *renderer().volume_shadows->state;
      EXPECT_EQ(state.stats.lights, 1u);
      // Read back from the frame two before: the volume triangles drawn, nothing unfitted.
      EXPECT_GE(state.stats.triangles, 12u);
      EXPECT_EQ(state.sets_not_fitted, 0u);
      if (state.timestamps_supported) {
        EXPECT_GT(state.stats.gpu_ms, 0.0f);
      }
      if (!c.deformed) {
        EXPECT_GE(state.stats.cached, 1u) << "kept from earlier frames";
      }
    }
  }
}

// The deformed cube of cube_over_ground given a vertex colour list: white, top face
// first, so that a list of six colours keeps exactly the top face.
void colour_the_deformed_cube(ecs::World& world, size_t colours) {
  draw::DeformedMesh& mesh = world.resource_mut<draw::Deformed>()->meshes.begin()->second;
  std::rotate(mesh.vertices.begin(), mesh.vertices.begin() + 24, mesh.vertices.begin() + 30);
  mesh.colors = std::vector<Vec3>(colours, Vec3{1, 1, 1});
  mesh.revision += colours;
}

// The last of five frames: volumes are counted, kept, then drawn from the pool.
std::vector<uint8_t> settled_frame(VulkanRenderer& renderer, graphics::Gfx& gfx, ecs::World& world) {
  upload_scene(renderer, gfx, world);
  auto view = active_camera_view(world, 1.0f);
  std::vector<uint8_t> last;
  for (int frame = 0; frame < 5 && view; ++frame) {
    auto pixels = render_offscreen(renderer, gfx, *view, world, size, size);
    if (!pixels) ADD_FAILURE() << pixels.error().chain();
    else last = std::move(*pixels);
  }
  return last;
}

// Two pictures of one size, alike byte for byte.
void expect_same_picture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_EQ(differing, 0u);
}

TEST_F(VolumeShadowTest, ColouredDeformedCubeCastsTheBuiltInCubesShadow) {
  using gamesys::ShadowTechnique;
  struct Case {
    const char* name;
    ShadowTechnique technique;
    size_t colours;
    uint32_t caster_triangles;
  };
  const Case cases[] = {
      {"shadow map, every vertex coloured", ShadowTechnique::ShadowMap, 36, 0},
      {"volumes, every vertex coloured", ShadowTechnique::Volume, 36, 12},
      {"shadow map, only the top face coloured", ShadowTechnique::ShadowMap, 6, 0},
      {"volumes, only the top face coloured", ShadowTechnique::Volume, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ecs::World plain = cube_over_ground(c.technique, gamesys::LightKind::Directional);
    const std::vector<uint8_t> expected = settled_frame(renderer(), gfx(), plain);
    ecs::World world = cube_over_ground(c.technique, gamesys::LightKind::Directional, true);
    colour_the_deformed_cube(world, c.colours);
    const std::vector<uint8_t> pixels = settled_frame(renderer(), gfx(), world);
    ASSERT_EQ(pixels.size(), expected.size());
    auto red = [&](uint32_t x, uint32_t y) { return int(pixels[(size_t{y} * size + x) * 4]); };
    EXPECT_LT(red(64, 105) + 30, red(119, 105)) << "shadowed " << red(64, 105) << ", lit " << red(119, 105);
    // The ground below the cube's picture: the same square shadow, no spikes.
    int differing = 0;
    for (uint32_t y = 84; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        const size_t at = (size_t{y} * size + x) * 4;
        differing += std::abs(int(pixels[at]) - int(expected[at])) > 24;
      }
    EXPECT_LE(differing, 24) << "ground pixels unlike the built-in cube's";
    if (c.caster_triangles > 0) {
      const ecs::Entity cube = world.storage_ref<gamesys::Model>()->dense()[0];
      bool found = false;
      for (const shadow::VolumeCasterJob& job : renderer().volume_shadows->jobs) {
        if (job.entity != cube) continue;
        found = true;
        EXPECT_EQ(job.triangle_count, c.caster_triangles) << "exactly the uploaded triangles";
      }
      EXPECT_TRUE(found);
    }
  }
}

// Built-in shapes only: a slanted sun, a ground plane reaching behind the camera,
// cubes on it, one partly out of the picture and one high up, and a cube behind the
// camera. `hidden_terrain` adds a small terrain behind the camera, which is not
// seen and shadows nothing seen, but is no built-in shape.
ecs::World shapes_in_the_sun(bool hidden_terrain) {
  ecs::World world;
  world.insert(place(world, translated({0, 0, 5})), gamesys::Camera{});
  Mat4 sun;  // travels along (0.6, -0.8, 0)
  sun.m[0] = 0, sun.m[1] = 0, sun.m[2] = -1;
  sun.m[4] = -0.8f, sun.m[5] = -0.6f, sun.m[6] = 0;
  sun.m[8] = -0.6f, sun.m[9] = 0.8f, sun.m[10] = 0;
  gamesys::Light light;
  light.cast_shadows = true;
  light.color = {1, 1, 1};
  light.shadow.technique = gamesys::ShadowTechnique::Volume;
  world.insert(place(world, sun), light);
  Mat4 ground = translated({0, -1.5f, 0});
  ground.at(0, 0) = ground.at(2, 2) = 30;
  gamesys::Model plane;
  plane.mesh = gamesys::MeshShape::Plane;
  world.insert(place(world, ground), plane);
  for (Vec3 at : {Vec3{0, -1, 0}, Vec3{-3.2f, -0.5f, -1}, Vec3{1, 1.5f, -2}, Vec3{0, 0, 9}})
    world.insert(place(world, translated(at)), gamesys::Model{});
  if (hidden_terrain) place_flat_terrain(world, {0, -1.5f, 30}, 1, 2);
  return world;
}

TEST(ReceiverArea, ShapesThatCannotShowWidenNothingAndSliversCount) {
  // The eye at the origin looking along -Z; a unit cube at z = -10 is wholly right of
  // the view once its middle is past `edge`.
  const Mat4 lens = default_scene_view(1.0f).projection;
  const float edge = 0.5f + 10.5f / 2.1445067f;
  const float past_by_rounding = std::nextafter(std::nextafter(edge, 100.0f), 100.0f);
  Mat4 small = translated({0, 0, -0.03f});
  small.at(0, 0) = small.at(1, 1) = small.at(2, 2) = 0.01f;  // between the eye and the near plane
  struct Row {
    const char* name;
    Mat4 model;
    bool on_screen;
  };
  const Row rows[] = {{"ahead", translated({0, 0, -10}), true},
                      {"beyond the far plane", translated({0, 0, -700}), false},
                      {"before the near plane", small, false},
                      {"right, out by rounding alone", translated({past_by_rounding, 0, -10}), true},
                      {"right, clear of the edge", translated({edge * 1.001f, 0, -10}), false}};
  const ecs::World world;
  for (const Row& row : rows) {
    DrawLists lists;
    DrawItem cube;
    cube.instance.model = row.model;
    lists.opaque.push_back(cube);
    const std::optional<shadow::ScissorRect> area = receiver_area(lists, world, lens, 64, 64);
    ASSERT_TRUE(area) << row.name;
    EXPECT_EQ(area->width > 0 && area->height > 0, row.on_screen) << row.name;
  }
}

TEST_F(VolumeShadowTest, StencilPassesKeepToTheShapesOnScreenAndDrawTheSamePicture) {
  ecs::World shapes = shapes_in_the_sun(false);
  ecs::World with_terrain = shapes_in_the_sun(true);
  upload_scene(renderer(), gfx(), shapes);
  upload_scene(renderer(), gfx(), with_terrain);
  auto view = active_camera_view(shapes, 1.0f);
  ASSERT_TRUE(view);
  const Mat4 view_proj = view->projection * view->view;
  const std::optional<shadow::ScissorRect> area =
      receiver_area(gather_scene(renderer(), shapes, *view), shapes, view_proj, size, size);
  ASSERT_TRUE(area) << "only built-in shapes";
  // The sky above the ground's far edge and the cube high up is left out; the
  // ground reaches every other edge of the picture.
  EXPECT_GT(area->y, 8);
  EXPECT_EQ(area->x, 0);
  EXPECT_EQ(area->width, size);
  EXPECT_EQ(area->y + area->height, size);
  EXPECT_FALSE(receiver_area(gather_scene(renderer(), with_terrain, *view), with_terrain, view_proj, size, size))
      << "a terrain is no box of a built-in shape";
  // The sun's volumes end below the ground, the floor of the box of what is on screen.
  std::optional<std::array<Vec3, 2>> box;
  receiver_area(gather_scene(renderer(), shapes, *view), shapes, view_proj, size, size, nullptr, &box);
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ((*box)[0].y, -1.5f);
  EXPECT_FLOAT_EQ((*box)[1].y, 2.0f) << "the highest cube's top";
  shadow::ShadowView seen;
  seen.view_projection = view_proj;
  seen.camera_position = view->camera_position;
  seen.receivers = box;
  const auto floor = shadow::volume_far_plane(seen, shadow::near_rectangle(view_proj, false), {0.6f, -0.8f, 0}, {});
  ASSERT_TRUE(floor);
  EXPECT_EQ(floor->n, (Vec3{0, 1, 0}));

  // The mask inside the area, of volumes ending there, is what it is over the whole
  // view of infinite volumes: the same picture.
  const std::vector<uint8_t> whole = settled_frame(renderer(), gfx(), with_terrain);
  const std::vector<uint8_t> kept = settled_frame(renderer(), gfx(), shapes);
  expect_same_picture(kept, whole);
  if (kept.empty()) return;
  auto red = [&](uint32_t x, uint32_t y) { return int(kept[(size_t{y} * size + x) * 4]); };
  EXPECT_LT(red(88, 105) + 40, red(106, 105)) << "the cube's shadow on the ground";
}

TEST_F(VolumeShadowTest, StencilPassesKeepToTheBoxesOfModelFilesAndDrawTheSamePicture) {
  // The cubes of the scene above drawn from a closed OBJ box of the same size.
  zub::render::testing::TempProject project;
  project.write("models/box.obj",
                "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv -0.5 0.5 -0.5\nv 0.5 0.5 -0.5\n"
                "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv -0.5 0.5 0.5\nv 0.5 0.5 0.5\n"
                "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n");
  auto of_models = [&](bool hidden_terrain) {
    ecs::World world = shapes_in_the_sun(hidden_terrain);
    world.insert_resource(project.res);
    for (gamesys::Model& model : world.storage_mut<gamesys::Model>()->values())
      if (model.mesh == gamesys::MeshShape::Cube) model.mesh_asset = "models/box.obj";
    return world;
  };
  ecs::World models = of_models(false);
  ecs::World with_terrain = of_models(true);
  upload_scene(renderer(), gfx(), models);
  auto view = active_camera_view(models, 1.0f);
  ASSERT_TRUE(view);
  const Mat4 view_proj = view->projection * view->view;
  const DrawLists lists = gather_scene(renderer(), models, *view);
  const std::optional<shadow::ScissorRect> area = receiver_area(lists, models, view_proj, size, size, &renderer());
  ASSERT_TRUE(area) << "built-in shapes and loaded model files";
  EXPECT_GT(area->y, 8);
  EXPECT_EQ(area->x, 0);
  EXPECT_EQ(area->width, size);
  EXPECT_FALSE(receiver_area(lists, models, view_proj, size, size)) << "no cache tells the models' boxes";

  const std::vector<uint8_t> whole = settled_frame(renderer(), gfx(), with_terrain);
  const std::vector<uint8_t> kept = settled_frame(renderer(), gfx(), models);
  expect_same_picture(kept, whole);
  if (kept.empty()) return;
  auto red = [&](uint32_t x, uint32_t y) { return int(kept[(size_t{y} * size + x) * 4]); };
  EXPECT_LT(red(88, 105) + 40, red(106, 105)) << "the box's shadow on the ground";
}

// Casters of two model files in turns: each casts the geometry of its own file.
TEST_F(VolumeShadowTest, CastersOfTwoModelFilesEachCastTheirOwnFile) {
  zub::render::testing::TempProject project;
  auto box = [](float top) {
    std::string obj;
    for (int n = 0; n < 8; ++n)
      obj += fmt::format("v {} {} {}\n", n & 1 ? 0.5 : -0.5, n & 2 ? top : -0.5, n & 4 ? 0.5 : -0.5);
    return obj + "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  };
  project.write("models/box.obj", box(0.5f));
  project.write("models/tall.obj", box(1.5f));
  ecs::World world = shapes_in_the_sun(false);
  world.insert_resource(project.res);
  std::map<ecs::Entity, float> tops;
  auto models = world.storage_mut<gamesys::Model>();
  for (size_t i = 0; i < models->len(); ++i) {
    gamesys::Model& model = models->values()[i];
    if (model.mesh != gamesys::MeshShape::Cube) continue;
    const bool tall = tops.size() % 2 == 1;
    model.mesh_asset = tall ? "models/tall.obj" : "models/box.obj";
    tops[models->dense()[i]] = tall ? 1.5f : 0.5f;
  }
  models = {};
  ASSERT_EQ(tops.size(), 4u);
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().volume_shadows);
  size_t cast = 0;
  for (const shadow::VolumeCasterJob& job : renderer().volume_shadows->jobs)
    if (auto top = tops.find(job.entity); top != tops.end()) {
      EXPECT_FLOAT_EQ(job.bounds_max.y, top->second) << job.entity.index;
      EXPECT_TRUE(job.closed);
      ++cast;
    }
  EXPECT_EQ(cast, tops.size());
}

TEST_F(VolumeShadowTest, CulledDepthOfOneSidedShapesDrawsWhatTheDiscardingDepthDraws) {
  ecs::World world = shapes_in_the_sun(false);
  const std::vector<uint8_t> culled = settled_frame(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().volume_shadows && renderer().volume_shadows->prepass);
  DepthPipelines& prepass = *renderer().volume_shadows->prepass;
  ASSERT_TRUE(prepass.plain_mesh && prepass.plain_instanced);
  // Without the plain pipelines every shape goes through the fragment stage's discard.
  const DepthPipelines made = prepass;
  prepass.plain_mesh = prepass.plain_instanced = VK_NULL_HANDLE;
  const std::vector<uint8_t> discarded = settled_frame(renderer(), gfx(), world);
  prepass = made;
  expect_same_picture(culled, discarded);
}

TEST_F(VolumeShadowTest, ShadowMapDepthCulledAndWithoutAFragmentStageDrawsTheSamePicture) {
  ecs::World world = cube_over_ground(gamesys::ShadowTechnique::ShadowMap, gamesys::LightKind::Directional);
  // Beside the cube a mirrored cube (drawn with both faces) and a pyramid, both closed.
  Mat4 mirrored = translated({1.6f, 0.3f, 0});
  mirrored.m[0] = -0.5f, mirrored.m[5] = mirrored.m[10] = 0.5f;
  world.insert(place(world, mirrored), gamesys::Model{});
  gamesys::Model pyramid;
  pyramid.mesh = gamesys::MeshShape::Pyramid;
  world.insert(place(world, translated({-1.6f, 0.2f, 0})), pyramid);
  const std::vector<uint8_t> plain = settled_frame(renderer(), gfx(), world);
  auto found = renderer().pipeline_sets.find(VK_FORMAT_R16G16B16A16_SFLOAT);
  ASSERT_NE(found, renderer().pipeline_sets.end()) << "the shadow map's pipelines";
  PipelineSet& set = found->second;
  ASSERT_TRUE(set.shadow_plain_mesh && set.shadow_plain_instanced_mesh);
  ASSERT_TRUE(set.shadow_culled_mesh && set.shadow_culled_instanced_mesh);
  // Without them the cube (closed, so culled) goes through the fragment stage that
  // tests for an alpha cut, both faces drawn.
  const PipelineSet made = set;
  set.shadow_plain_mesh = set.shadow_plain_instanced_mesh = VK_NULL_HANDLE;
  set.shadow_culled_mesh = set.shadow_culled_instanced_mesh = VK_NULL_HANDLE;
  const std::vector<uint8_t> tested = settled_frame(renderer(), gfx(), world);
  set = made;
  expect_same_picture(plain, tested);
  if (plain.empty()) return;
  auto red = [&](uint32_t x, uint32_t y) { return int(plain[(size_t{y} * size + x) * 4]); };
  EXPECT_LT(red(64, 105) + 30, red(119, 105)) << "the cube's shadow on the ground";
}

TEST_F(VolumeShadowTest, DepthBatchesInViewLeaveOutOnlyShapesWhollyOutsideTheClipVolume) {
  // Clip space is world space here: -1 <= x, y <= 1, 0 <= z <= 1; unit cubes.
  DrawBatches all;
  DrawBatch cubes;
  cubes.item.mesh = MeshKey::of_shape(gamesys::MeshShape::Cube);
  cubes.item.kind = DrawKind::Model;
  const Vec3 at[] = {{0, 0, 0.5f}, {3, 0, 0.5f}, {1.2f, 0, 0.5f}, {0, 0, -2}, {0, -1.6f, 0.5f}, {0, 0, 1.4f}};
  for (Vec3 t : at) {
    Instance in{};
    in.model = translated(t);
    all.instances.push_back(in);
  }
  cubes.instance_count = static_cast<uint32_t>(all.instances.size());
  all.batches.push_back(cubes);
  // A mesh whose box the renderer does not know is kept wherever it stands.
  DrawBatch other = cubes;
  other.item.mesh = MeshKey::of_deformed(ecs::Entity{1, 0});
  other.first_instance = static_cast<uint32_t>(all.instances.size());
  other.instance_count = 1;
  Instance far{};
  far.model = translated({50, 0, 0});
  all.instances.push_back(far);
  all.batches.push_back(other);

  std::optional<graphics::GpuBuffer> buffer;
  auto kept = depth_batches_in_view(renderer(), gfx(), buffer, all, Mat4{});
  ASSERT_TRUE(kept) << kept.error().chain();
  ASSERT_EQ(kept->batches.batches.size(), 2u);
  ASSERT_EQ(kept->batches.instances.size(), 4u);
  EXPECT_EQ(kept->batches.batches[0].first_instance, 0u);
  EXPECT_EQ(kept->batches.batches[0].instance_count, 3u) << "inside, across x = 1 and across z = 1";
  EXPECT_EQ(kept->batches.instances[1].model.m[12], 1.2f);
  EXPECT_EQ(kept->batches.instances[2].model.m[14], 1.4f);
  EXPECT_EQ(kept->batches.batches[1].first_instance, 3u);
  EXPECT_EQ(kept->batches.batches[1].instance_count, 1u);
  EXPECT_TRUE(kept->instance_buffer);
  if (buffer) graphics::destroy_buffer(gfx(), *buffer);
}

TEST_F(VolumeShadowTest, CastersOfOneGeometryShareADispatchSplitWithinTheDeviceLimits) {
  // Three cubes side by side over the ground; the first frame counts and writes every volume.
  struct Case {
    const char* name;
    uint32_t groups;  // the device's group count along x; 0 keeps the device's
  };
  const Case cases[] = {{"the device's limits", 0}, {"one group a dispatch", 1}};
  std::vector<uint8_t> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    release_volume_shadows(renderer(), gfx());
    ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
    for (float x : {-1.5f, 1.5f}) world.insert(place(world, translated({x, 0, 0})), gamesys::Model{});
    upload_scene(renderer(), gfx(), world);
    ASSERT_TRUE(renderer().volume_shadows && renderer().volume_shadows->state);
    shadow::ShadowVolumes& state = *renderer().volume_shadows->state;
    ASSERT_EQ(renderer().volume_shadows->jobs.size(), 4u) << "three cubes and the ground";
    if (c.groups > 0) state.max_groups_x = c.groups;
    auto view = active_camera_view(world, 1.0f);
    ASSERT_TRUE(view);
    auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
    ASSERT_TRUE(pixels) << pixels.error().chain();
    auto red = [&](uint32_t x, uint32_t y) { return int((*pixels)[(size_t{y} * size + x) * 4]); };
    EXPECT_LT(red(64, 105) + 30, red(124, 105)) << "shadowed " << red(64, 105) << ", lit " << red(124, 105);
    if (c.groups == 0) {
      // Counting and writing: one dispatch for the cubes and one for the ground each, and the allocation.
      EXPECT_EQ(state.stats.dispatches, 5u);
      reference = *pixels;
    } else {
      EXPECT_GT(state.stats.dispatches, 5u + 2 * 2) << "the cubes and the ground in parts";
      EXPECT_EQ(*pixels, reference) << "the same volumes from smaller dispatches";
    }
  }
}

TEST_F(VolumeShadowTest, OneDispatchForASunAndAPointLightExtrudesEachLightsVolumesAsAlone) {
  // The cube and the ground cast for both lights, each geometry's jobs of both lights
  // in one dispatch. The ground (8 x 8 cells, 128 triangles, a rim of 32 edges) takes
  // caps, as the camera is over it; the cube's rim is 4 edges from the sun straight
  // above and 6 from the lamp above its +x face. Towards the sun a side is one triangle
  // to infinity and a triangle has a near cap only; towards the lamp a side is two
  // triangles and a triangle has a near and a far cap.
  auto triangles = [&](bool sun, bool lamp) -> uint64_t {
    release_volume_shadows(renderer(), gfx());
    ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
    if (!sun)
      for (auto& light : world.storage_mut<gamesys::Light>()->values())
        light.shadow.technique = gamesys::ShadowTechnique::Disabled;
    if (lamp) {
      gamesys::Light point;
      point.kind = gamesys::LightKind::Point;
      point.range = 30;
      point.color = {1, 1, 1};
      point.shadow.technique = gamesys::ShadowTechnique::Volume;
      world.insert(place(world, translated({1, 3, 0.5f})), point);
    }
    settled_frame(renderer(), gfx(), world);
    const shadow::ShadowVolumes& state = *renderer().volume_shadows->state;
    EXPECT_EQ(state.stats.lights, uint32_t{sun} + uint32_t{lamp});
    return state.stats.triangles;
  };
  const uint64_t sun = 128 + 32 + 4, lamp = 2 * 128 + 2 * (32 + 6);
  EXPECT_EQ(triangles(true, false), sun);
  EXPECT_EQ(triangles(false, true), lamp);
  EXPECT_EQ(triangles(true, true), sun + lamp);
}

TEST_F(VolumeShadowTest, MovingCastersAreWrittenInOnePassAsCountingWouldWriteThem) {
  // The cube moves every frame, so its volume is extruded anew each time; the ground
  // stays and is kept. With room in the arena for the cube's set at its most (a
  // cube's 18 edges at six vertices: 108), the set is written in one pass; with less
  // it is counted, allocated and written. Both draw the same and report the same.
  struct Case {
    const char* name;
    std::optional<uint64_t> arena;  // vertices, from the fifth frame on
    uint32_t dispatches;
  };
  const Case cases[] = {{"room for the most", std::nullopt, 1}, {"room for the counted size only", 107, 3}};
  std::vector<std::vector<uint8_t>> reference;
  uint64_t reference_triangles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    release_volume_shadows(renderer(), gfx());
    ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
    const std::vector<ecs::Entity> models = world.query<gamesys::Model>();
    ASSERT_EQ(models.size(), 1u);
    auto view = active_camera_view(world, 1.0f);
    ASSERT_TRUE(view);
    std::vector<std::vector<uint8_t>> pictures;
    for (int frame = 0; frame < 8; ++frame) {
      world.get_mut<scene::GlobalTransform>(models[0])->matrix.m[12] = frame % 2 ? 0.1f : -0.1f;
      upload_scene(renderer(), gfx(), world);
      shadow::ShadowVolumes& state = *renderer().volume_shadows->state;
      if (frame == 4 && c.arena) state.arena_size = *c.arena;
      auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
      ASSERT_TRUE(pixels) << pixels.error().chain();
      if (frame >= 4) pictures.push_back(*pixels);
      if (frame >= 4) {
        EXPECT_EQ(state.stats.dispatches, c.dispatches) << "frame " << frame;
      }
    }
    const shadow::ShadowVolumes& state = *renderer().volume_shadows->state;
    EXPECT_EQ(state.sets_not_fitted, 0u);
    EXPECT_GE(state.stats.cached, 1u) << "the ground is kept";
    EXPECT_GE(state.stats.regenerated, 1u) << "the cube is extruded anew";
    if (!c.arena) {
      reference = pictures;
      reference_triangles = state.stats.triangles;
      EXPECT_GT(reference_triangles, 0u);
    } else {
      EXPECT_EQ(pictures, reference) << "the same volumes";
      EXPECT_EQ(state.stats.triangles, reference_triangles) << "the written size as counted";
    }
  }
}

TEST_F(VolumeShadowTest, ARewrittenDeformedMeshCastsItsNewShape) {
  // The same vertex count, moved 1.5 to the right: the volume follows the new revision.
  ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional, true);
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  const ecs::Entity cube = world.storage_ref<gamesys::Model>()->dense()[0];
  uint64_t old_key = 0;
  for (int rewrite = 0; rewrite < 2; ++rewrite) {
    SCOPED_TRACE(rewrite);
    if (rewrite == 1) {
      draw::DeformedMesh& mesh = world.resource_mut<draw::Deformed>()->meshes.begin()->second;
      for (ModelVertex& v : mesh.vertices) v.position[0] += 1.5f;
      ++mesh.revision;
    }
    upload_scene(renderer(), gfx(), world);
    for (const shadow::VolumeCasterJob& job : renderer().volume_shadows->jobs) {
      if (job.entity != cube) continue;
      if (rewrite == 0) old_key = job.mesh_key;
      else EXPECT_NE(job.mesh_key, old_key);
    }
    // The replaced shape leaves the cache at once: an animated mesh holds one entry.
    EXPECT_EQ(renderer().volume_shadows->state->caster_geometry.contains(old_key), rewrite == 0);
    auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
    ASSERT_TRUE(pixels) << pixels.error().chain();
    auto red = [&](uint32_t x, uint32_t y) { return int((*pixels)[(size_t{y} * size + x) * 4]); };
    // (0, -1.5, 0) and (1.5, -1.5, 0) on the ground; (2.7, -1.5, 0) always in the open.
    const int open = red(122, 105);
    const int at_origin = red(64, 105), at_right = red(99, 105);
    if (rewrite == 0) {
      EXPECT_LT(at_origin + 30, open) << "shadowed " << at_origin << ", lit " << open;
      EXPECT_NEAR(at_right, open, 12);
    } else {
      EXPECT_NEAR(at_origin, open, 12) << "the old shape casts nothing";
      EXPECT_LT(at_right + 30, open) << "shadowed " << at_right << ", lit " << open;
    }
  }
}

// One frame of the world's camera: the ground under the origin darker than in the open.
void expect_shadow_at_the_origin(VulkanRenderer& renderer, graphics::Gfx& gfx, ecs::World& world) {
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto pixels = render_offscreen(renderer, gfx, *view, world, size, size);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  auto red = [&](uint32_t x, uint32_t y) { return int((*pixels)[(size_t{y} * size + x) * 4]); };
  EXPECT_LT(red(64, 105) + 30, red(119, 105)) << "shadowed " << red(64, 105) << ", lit " << red(119, 105);
}

TEST_F(VolumeShadowTest, LargeTerrainCastsWithinTheDeviceLimits) {
  // A 1025 x 1025 grid at the finest step: more extrusion groups than one dispatch may
  // have along x, split so that validation stays silent (the fixture checks it).
  ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
  world.storage_mut<gamesys::Light>()->values()[0].shadow.quality = gamesys::ShadowQuality::High;
  gamesys::terrain::Terrain& terrain = world.storage_mut<gamesys::terrain::Terrain>()->values()[0];
  terrain.resolution = 1025;
  terrain.heights.assign(size_t{1025} * 1025, 0.0f);
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().volume_shadows && renderer().volume_shadows->state);
  const shadow::ShadowVolumes& state = *renderer().volume_shadows->state;
  uint64_t invocations = 0;
  for (const shadow::VolumeCasterJob& job : renderer().volume_shadows->jobs)
    invocations = std::max<uint64_t>(invocations, uint64_t{job.triangle_count} + job.edge_count);
  EXPECT_GT((invocations + 63) / 64, state.max_groups_x) << "the terrain needs more than one dispatch";
  expect_shadow_at_the_origin(renderer(), gfx(), world);
}

TEST_F(VolumeShadowTest, MillionTriangleModelCastsWithinTheDeviceLimits) {
  // 900 x 900 cells, two triangles each (1.62 million), imported as 4.86 million
  // vertices of 32 bytes: more than one storage binding of the device may hold. The
  // caster uploads only positions, within the binding limit.
  constexpr int cells = 900;
  std::string obj;
  obj.reserve(size_t{50} << 20);
  char line[64];
  for (int r = 0; r <= cells; ++r)
    for (int c = 0; c <= cells; ++c) {
      std::snprintf(line, sizeof line, "v %.5f 0 %.5f\n", -1.0 + 2.0 * c / cells, -1.0 + 2.0 * r / cells);
      obj += line;
    }
  for (int r = 0; r < cells; ++r)
    for (int c = 0; c < cells; ++c) {
      const int a = r * (cells + 1) + c + 1, b = a + 1, d = a + cells + 1, e = d + 1;
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, d, b, b, d, e);
      obj += line;
    }
  zub::render::testing::TempProject project;
  project.write("models/grid.obj", obj);
  std::string().swap(obj);
  ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
  world.insert_resource(project.res);
  gamesys::Model& model = world.storage_mut<gamesys::Model>()->values()[0];
  model.mesh_asset = "models/grid.obj";
  upload_scene(renderer(), gfx(), world);
  ASSERT_EQ(renderer().model_meshes.size(), 1u);
  ASSERT_TRUE(renderer().volume_shadows && renderer().volume_shadows->state);
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(gfx().physical_device, &properties);
  EXPECT_GT(renderer().model_meshes.begin()->second.vertex_buffer.size, properties.limits.maxStorageBufferRange);
  bool cast = false;
  for (const shadow::VolumeCasterJob& job : renderer().volume_shadows->jobs)
    cast |= job.triangle_count == 2u * cells * cells;
  EXPECT_TRUE(cast) << "the model casts with every triangle";
  expect_shadow_at_the_origin(renderer(), gfx(), world);
}

TEST_F(VolumeShadowTest, TheUploadPreparesCastersAndFramesOnlyRecordThem) {
  ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto unprepared = render_offscreen(renderer(), gfx(), *view, world, size, size);
  ASSERT_TRUE(unprepared) << unprepared.error().chain();
  EXPECT_FALSE(renderer().volume_shadows) << "a frame before any upload records no volumes";

  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().volume_shadows);
  EXPECT_TRUE(renderer().volume_shadows->state);
  EXPECT_TRUE(renderer().volume_shadows->prepass);
  ASSERT_EQ(renderer().volume_shadows->jobs.size(), 2u) << "the cube and the ground, before any frame";

  const ecs::Entity cube = world.storage_ref<gamesys::Model>()->dense()[0];
  auto cube_x = [&] {
    for (const shadow::VolumeCasterJob& job : renderer().volume_shadows->jobs)
      if (job.entity == cube) return job.world.m[12];
    return -100.0f;
  };
  world.get_mut<scene::GlobalTransform>(cube)->matrix = translated({0.5f, 0, 0});
  auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  EXPECT_EQ(cube_x(), 0.0f) << "the frame keeps the upload's jobs";
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(cube_x(), 0.5f);
}

TEST_F(VolumeShadowTest, UnavailableVolumesAreReportedOnceInTheConsole) {
  ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
  world.insert_resource(core::Console{});
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  const std::optional<VkFormat> format = gfx().depth_stencil_format;
  gfx().depth_stencil_format.reset();  // as on a device without a depth/stencil format
  for (int frame = 0; frame < 3; ++frame) {
    upload_scene(renderer(), gfx(), world);
    auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
    ASSERT_TRUE(pixels) << pixels.error().chain();
  }
  gfx().depth_stencil_format = format;
  const auto& lines = world.get_resource<core::Console>()->lines;
  ASSERT_EQ(lines.size(), 1u) << "not retried every frame";
  EXPECT_EQ(lines[0].source, "render");
  EXPECT_EQ(lines[0].level, core::console_level::error);
  EXPECT_TRUE(lines[0].text.starts_with("Volumetric shadows unavailable on this GPU: ")) << lines[0].text;
  EXPECT_FALSE(renderer().volume_shadows->state);
}

TEST_F(VolumeShadowTest, DebugViewsDrawOverTheScene) {
  using gamesys::ShadowDebug;
  struct Case {
    ShadowDebug debug;
    bool changes;
  };
  ecs::World plain = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
  upload_scene(renderer(), gfx(), plain);
  auto view = active_camera_view(plain, 1.0f);
  ASSERT_TRUE(view);
  auto before = render_offscreen(renderer(), gfx(), *view, plain, size, size);
  ASSERT_TRUE(before) << before.error().chain();
  for (Case c : {Case{ShadowDebug::Stencil, true}, {ShadowDebug::Volumes, true}, {ShadowDebug::Wireframe, true},
                 {ShadowDebug::Silhouettes, true}, {ShadowDebug::FrontFaces, true}, {ShadowDebug::Bounds, true},
                 {ShadowDebug::Influence, true}, {ShadowDebug::Off, false}}) {
    SCOPED_TRACE(int(c.debug));
    ecs::World world = cube_over_ground(gamesys::ShadowTechnique::Volume, gamesys::LightKind::Directional);
    for (auto& light : world.storage_mut<gamesys::Light>()->values()) light.shadow.debug = c.debug;
    upload_scene(renderer(), gfx(), world);
    auto after = render_offscreen(renderer(), gfx(), *view, world, size, size);
    ASSERT_TRUE(after) << after.error().chain();
    size_t changed = 0;
    for (size_t i = 0; i < after->size(); ++i) changed += std::abs(int((*after)[i]) - int((*before)[i])) > 8;
    EXPECT_EQ(changed > 20, c.changes) << changed << " bytes changed";
  }
}

}  // namespace
