// Frame rendering off screen: clear colour, sky, the uniform slots of several
// views in one frame, and the default view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame_internal.hpp"
#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/core/app.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/sky/sky.hpp"

using namespace zub::render;
using namespace zub::graphics;
using zub::render::testing::expect_pixel;
using zub::render::testing::RendererTest;

TEST(UniformSlot, FollowsFrameParityAndSharesTheLastSlot) {
  struct Row {
    uint64_t frame;
    uint32_t before;
    uint32_t slot;
  };
  // The slot is (frame % 2) * 4 + min(before, 3), which gives eight slots in two halves. Frame 1
  // with 2 views before it gets 4 + 2 = 6, and with 9 before it is held at 7. Alternating halves
  // keep a frame from writing over the uniforms of the one just before it.
  const Row rows[] = {{0, 0, 0}, {0, 1, 1}, {0, 3, 3}, {0, 7, 3}, {1, 0, 4}, {1, 2, 6}, {1, 9, 7}, {6, 1, 1}};
  for (const Row& row : rows) EXPECT_EQ(uniform_slot(row.frame, row.before), row.slot) << row.frame << " " << row.before;
}

TEST(DefaultView, LooksAtTheOriginFromTheFixedEye) {
  SceneView view = default_scene_view(2.0f);
  // The eye at (0, 2, 8) is sqrt(4 + 64) = 8.246212 from the origin, which ends up that far along
  // the view's -Z axis.
  EXPECT_NEAR(view.view.at(2, 3), -8.246212f, 1e-5f);
  EXPECT_NEAR(view.view.at(0, 3), 0.0f, 1e-6f);
  // 2.1445067 is 1 / tan(25 degrees), a vertical field of view of 50 degrees. The aspect of 2
  // divides the x scale alone, and the y scale is negative because Vulkan's clip space has y
  // pointing down.
  EXPECT_NEAR(view.projection.at(0, 0), 2.1445067f / 2, 1e-6f);
  EXPECT_NEAR(view.projection.at(1, 1), -2.1445067f, 1e-6f);
  // These two entries are -far / (far - near) and -near * far / (far - near), which a near plane
  // of 0.05 and a far plane of 500 satisfy: 500 / 499.95 = 1.0001, and 0.05 times that is
  // 0.050005.
  EXPECT_NEAR(view.projection.at(2, 2), -1.0001f, 1e-6f);
  EXPECT_NEAR(view.projection.at(2, 3), -0.050005f, 1e-7f);
  EXPECT_EQ(view.projection.at(3, 2), -1.0f);
  EXPECT_EQ(view.clear_color, (zub::Vec4{0.063f, 0.063f, 0.09f, 1.0f}));
  EXPECT_EQ(view.camera_position, (zub::Vec3{0, 2, 8}));
  // The fixed fields of a camera's view: post-processing and lights on, no grid.
  EXPECT_TRUE(view.post);
  EXPECT_TRUE(view.lighting);
  EXPECT_EQ(view.grid_mode, 2);
}

TEST_F(RendererTest, EmptyWorldShowsTheClearColour) {
  zub::ecs::World world;
  auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1.0f), world, 64, 64);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  // Four bytes a pixel without row padding. The size is asserted first so that the lookups below
  // stay inside the buffer.
  ASSERT_EQ(pixels->size(), 64u * 64 * 4);
  // 0.063 and 0.09 are sRGB already: 16, 16, 23.
  for (auto [x, y] : {std::pair{0, 0}, {32, 32}, {63, 63}}) expect_pixel(*pixels, 64, x, y, {16, 16, 23, 255});
}

TEST_F(RendererTest, SkyFillsTheBackground) {
  zub::ecs::World world;
  zub::sky::SkyFrame sky;
  // Equal bands make the gradient flat, so any pixel can be checked. Unlike the clear colour, the
  // sky is linear and gets encoded on output: 0.2 becomes 124, 0.4 becomes 170 and 0.6 becomes
  // 203.
  sky.top = sky.horizon = sky.bottom = {0.2f, 0.4f, 0.6f};  // linear
  sky.mode = 2;                                            // no sun disc
  sky.active = true;
  world.insert_resource(sky);
  auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1.0f), world, 64, 64);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  for (auto [x, y] : {std::pair{2, 2}, {32, 10}, {60, 60}}) expect_pixel(*pixels, 64, x, y, {124, 170, 203, 255});
}

TEST_F(RendererTest, EmptyTargetRecordsNothing) {
  zub::ecs::World world;
  auto recorded = submit_now(gfx(), [&](VkCommandBuffer cmd) {
    // A width of 0 with a height of 64 is enough to count as empty. The handles are null, so the
    // call has to return before it uses them, and it reports success rather than an error.
    FrameTarget target{VK_NULL_HANDLE, VK_NULL_HANDLE, 0, 64, VK_FORMAT_R8G8B8A8_SRGB};
    EXPECT_TRUE(render_frame(renderer(), gfx(), cmd, 3, target, default_scene_view(1), world));
  });
  ASSERT_TRUE(recorded);
  // The skipped call must not count as a frame either. The check needs a renderer that has not
  // drawn before, or an earlier index would be found here.
  EXPECT_FALSE(renderer().last_frame_index.has_value());
}

TEST_F(RendererTest, FifthViewOfAFrameIsRefusedInsteadOfSharingUniforms) {
  zub::ecs::World world;
  auto image = create_image(gfx(), 16, 16, VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                            VK_SAMPLE_COUNT_1_BIT, "view");
  ASSERT_TRUE(image);
  FrameTarget target{image->handle, image->view, 16, 16, VK_FORMAT_R8G8B8A8_SRGB};
  std::vector<bool> accepted;
  std::string refusal;
  auto recorded = submit_now(gfx(), [&](VkCommandBuffer cmd) {
    // The target is handed to render_frame already in the colour attachment layout; the transition
    // is the caller's job.
    image_barrier(gfx(), cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    // All five calls use frame number 7. Uniform slots are per frame, so the fourth view has slot
    // 7 and uniform_slot would give a fifth the same one. The GPU has not run the command buffer
    // yet, so sharing would change what the fourth view draws.
    for (int call = 0; call < 5; ++call) {
      auto drawn = render_frame(renderer(), gfx(), cmd, 7, target, default_scene_view(1), world);
      accepted.push_back(drawn.has_value());
      if (!drawn) refusal = drawn.error().chain();
    }
  });
  ASSERT_TRUE(recorded);
  // The refusal is returned as an error and leaves the command buffer usable: the four earlier
  // views are still submitted.
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(refusal, "more than 4 views in one frame: the earlier views' uniforms would be overwritten");
  destroy_image(gfx(), *image);
}

TEST_F(RendererTest, ZeroScaleCameraDrawsTheDefaultView) {
  zub::ecs::World world;
  zub::gamesys::Light sun;
  sun.cast_shadows = false;
  world.insert(zub::render::testing::placed(world, {0, 0, 0}), sun);
  world.insert(zub::render::testing::placed(world, {0, 0, 0}), zub::gamesys::Model{});
  zub::gamesys::Camera camera;
  camera.clear_color = {0.5f, 0.25f, 0, 1};
  // A scale of zero flattens the camera's matrix so that it has no inverse, and no view can be
  // derived from it. The camera is still found, so its other settings remain in force.
  zub::ecs::Entity eye = zub::render::testing::placed(world, {4, 5, 6}, {0, 0, 0});
  world.insert(eye, camera);
  zub::scene::propagate_transforms(world);
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto drawn = render_offscreen(renderer(), gfx(), *view, world, 128, 128);
  SceneView fallback = default_scene_view(1.0f);
  // Only the view falls back. The camera's clear colour is kept, so it has to be copied into the
  // expected view before the two pictures are compared byte for byte.
  fallback.clear_color = camera.clear_color;
  auto expected = render_offscreen(renderer(), gfx(), fallback, world, 128, 128);
  ASSERT_TRUE(drawn && expected);
  EXPECT_EQ(*drawn, *expected);
  // The cube at the origin is in the middle of the picture, on the camera's clear colour.
  expect_pixel(*drawn, 128, 2, 2, {127, 64, 0, 255});
  // The byte offset of pixel (64, 64) in a picture 128 wide: (64 * 128 + 64) * 4 = 33024. Its red
  // must differ from the 127 of the background.
  const size_t middle = (size_t{64} * 128 + 64) * 4;
  EXPECT_NE((*drawn)[middle], 127);
}

namespace {

// A lit cube at the origin seen by the default view, 128 x 128, with `extra` added.
template <class Extra>
std::vector<uint8_t> lit_cube(VulkanRenderer& r, Gfx& gfx, Extra extra, zub::ecs::World& world) {
  zub::gamesys::Light sun;
  sun.cast_shadows = false;
  world.insert(zub::render::testing::placed(world, {0, 0, 0}), sun);
  world.insert(zub::render::testing::placed(world, {0, 0, 0}), zub::gamesys::Model{});
  // The extra entities are added before the transforms are propagated and the scene is uploaded,
  // so they go through the same steps as the cube and the sun.
  extra(world);
  zub::scene::propagate_transforms(world);
  zub::render::upload_scene(r, gfx, world);
  auto pixels = render_offscreen(r, gfx, default_scene_view(1.0f), world, 128, 128);
  EXPECT_TRUE(pixels) << pixels.error().chain();
  // On failure the result is empty, so callers have to check its size before they index into it.
  return pixels ? *pixels : std::vector<uint8_t>{};
}

}  // namespace

TEST_F(RendererTest, ShapesReachingIntoTheViewBySliversDrawAsWhenNothingIsCulled) {
  // The eye at the origin looking along -Z: at z = -10 the view is 4.663 wide each side
  // of the middle; each cube below has its middle outside and reaches in at one edge.
  SceneView view = default_scene_view(1.0f);
  // The camera position is a separate field from the view matrix, so both are moved to the origin.
  // Changing one alone would leave them describing different eyes.
  view.view = zub::Mat4{};
  view.camera_position = {0, 0, 0};
  // 4.663 is 10 * tan(25 degrees), half the view's width at that depth. The cube's middle lies 0.3
  // beyond it, so a test of middles alone would throw the cube away although its near side is
  // visible.
  constexpr float edge = 4.663f + 0.3f;
  struct Row {
    const char* name;
    zub::Vec3 at;
    uint32_t x, y;  // a pixel of the sliver
  };
  const Row rows[] = {{"right", {edge, 0, -10}, 63, 32},
                      {"left", {-edge, 0, -10}, 0, 32},
                      {"top", {0, edge, -10}, 32, 0},
                      {"bottom", {0, -edge, -10}, 32, 63}};
  // Unlit red keeps the sliver's colour independent of the sun, so the same thresholds serve both
  // passes of the loop below.
  auto red_cube = [](zub::ecs::World& w, zub::Vec3 at) {
    zub::gamesys::Model m;
    m.color = {1, 0, 0, 1};
    m.unlit = true;
    w.insert(zub::render::testing::placed(w, at), m);
  };
  auto draw = [&](zub::ecs::World& world) {
    zub::scene::propagate_transforms(world);
    upload_scene(renderer(), gfx(), world);
    auto pixels = render_offscreen(renderer(), gfx(), view, world, 64, 64);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    return pixels ? *pixels : std::vector<uint8_t>{};
  };
  // Without a light the draw lists are culled as they are gathered; with a sun that casts
  // shadows they are gathered whole for its map and culled once batched.
  for (bool sun : {false, true}) {
    for (const Row& row : rows) {
      zub::ecs::World alone, among;
      for (zub::ecs::World* world : {&alone, &among}) {
        if (!sun) continue;
        zub::gamesys::Light light;
        world->insert(zub::render::testing::placed(*world, {0, 0, 0}), light);
      }
      // The visible cube is the 21st of 41 in the crowded world, with hidden ones before and after
      // it. Culling that kept just the first or last instances, or mixed up their order when
      // compacting, would lose it.
      red_cube(alone, row.at);
      // The same cube among others wholly outside the view, gathered into its batch.
      for (int i = 0; i < 20; ++i) red_cube(among, {float(i), 0, 2.0f + i});
      red_cube(among, row.at);
      // At z = -10 the view ends at x = -4.663, so cubes from -30 leftwards are far outside it.
      for (int i = 0; i < 20; ++i) red_cube(among, {-30.0f - i, 0, -10});
      const auto lone = draw(alone);
      const auto crowded = draw(among);
      EXPECT_EQ(lone, crowded) << row.name << (sun ? " with a sun" : "");
      const size_t at = (size_t{row.y} * 64 + row.x) * 4;
      // A failed draw returns an empty picture. This stops the test before the channel lookups
      // read past its end.
      ASSERT_LT(at + 2, crowded.size());
      EXPECT_GT(crowded[at], 100) << row.name << (sun ? " with a sun" : "");
      EXPECT_LT(crowded[at + 1], 60) << row.name << (sun ? " with a sun" : "");
    }
  }
}

TEST_F(RendererTest, OneSidedItemsDrawnCulledDrawWhatTheirDiscardedBackFacesLeave) {
  // Cubes and other shapes from several sides, alone and batched, under a sun that casts
  // shadows; beside them mirrored ones (their turned faces are the front ones) and a cube
  // around the eye, of which only the faces turned away are seen.
  auto shape = [](zub::ecs::World& w, zub::gamesys::MeshShape mesh, const zub::Mat4& at) {
    zub::gamesys::Model m;
    m.mesh = mesh;
    m.color = {0.8f, 0.5f, 0.3f, 1};
    w.insert(zub::render::testing::place(w, at), m);
  };
  // Builds translation times a turn about Y times scale, in column order: elements 0 to 2 are the
  // x axis, 4 to 6 the y axis and 8 to 10 the z axis. A negative x scale makes the determinant
  // negative, which reverses the winding of the triangles on screen.
  auto turned = [](zub::Vec3 at, float angle, zub::Vec3 scale) {
    zub::Mat4 m = zub::render::testing::translated(at);
    const float c = std::cos(angle), s = std::sin(angle);
    m.m[0] = c * scale.x, m.m[2] = -s * scale.x;
    m.m[5] = scale.y;
    m.m[8] = s * scale.z, m.m[10] = c * scale.z;
    return m;
  };
  using zub::gamesys::MeshShape;
  struct Row {
    const char* what;
    bool mirrored;  // one of the batch's instances mirrors
    bool around_eye;
  };
  const Row rows[] = {{"one-sided shapes", false, false},
                      {"a mirrored instance among them", true, false},
                      {"the eye inside a cube", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zub::ecs::World world;
    zub::gamesys::Light sun;
    sun.shadow.technique = zub::gamesys::ShadowTechnique::ShadowMap;
    zub::Mat4 down = zub::render::testing::translated({0, 5, 0});  // turned about X, facing down and ahead
    down.m[5] = down.m[10] = std::cos(1.0f);
    down.m[6] = std::sin(1.0f), down.m[9] = -std::sin(1.0f);
    world.insert(zub::render::testing::place(world, down), sun);
    shape(world, MeshShape::Sphere, turned({-1.5f, 0.5f, 0}, 0, {1, 1, 1}));
    // Five cubes with turns from 0 to 1.6 radians share a mesh, so they can be batched, and
    // between them they show the eye different faces.
    for (int i = 0; i < 5; ++i)
      shape(world, MeshShape::Cube, turned({-2.0f + i, 0, -1.5f + 0.3f * i}, 0.4f * i, {0.8f, 0.8f, 0.8f}));
    shape(world, MeshShape::Pyramid, turned({1.5f, 0.5f, 1}, 0.3f, {1, 1, 1}));
    if (row.mirrored) shape(world, MeshShape::Cube, turned({0.5f, 1, 1.5f}, 0.2f, {-0.7f, 0.7f, 0.7f}));
    // The cube is centred on (0, 2, 8), the eye of the default view, and scaled by 2 so that the
    // eye is well inside it.
    if (row.around_eye) shape(world, MeshShape::Cube, turned({0, 2, 8}, 0, {2, 2, 2}));
    const SceneView view = default_scene_view(1.0f);
    auto draw = [&] {
      upload_scene(renderer(), gfx(), world);
      auto pixels = render_offscreen(renderer(), gfx(), view, world, 64, 64);
      EXPECT_TRUE(pixels) << pixels.error().chain();
      return pixels ? *pixels : std::vector<uint8_t>{};
    };
    // Drawn with the renderer's pipelines untouched; the second picture below is taken once the
    // culling ones are gone.
    const std::vector<uint8_t> culled = draw();
    // Without the culling pipelines every face reaches the fragment stage's discard.
    std::vector<PipelineSet*> sets;
    // The sets are gathered after the first draw, so variants that it added are included. The
    // pointers are used again after the second draw, so the maps must not move their entries in
    // between.
    for (auto& [format, set] : renderer().pipeline_sets) sets.push_back(&set);
    for (auto& [key, variant] : renderer().shading_variants) sets.push_back(&variant.whole);
    std::vector<PipelineSet> made;
    for (PipelineSet* set : sets) {
      // Both culling pipelines have to exist. If they were missing already, the two pictures would
      // come from the same path and the comparison would prove nothing.
      ASSERT_TRUE(set->culled_mesh && set->culled_instanced_mesh);
      made.push_back(*set);
      // A null handle makes the renderer take the pipeline without culling. The copy saved just
      // above holds the real handles in the meantime.
      set->culled_mesh = set->culled_instanced_mesh = VK_NULL_HANDLE;
    }
    const std::vector<uint8_t> discarded = draw();
    // Puts the handles back by index, as both lists were filled in the same order. Without this
    // the next row would find no culling pipelines, and the renderer would no longer know the ones
    // it has to destroy.
    for (size_t i = 0; i < sets.size(); ++i) *sets[i] = made[i];
    // Two failed draws would both be empty and so compare equal; the size check rules that out.
    ASSERT_EQ(culled.size(), size_t{64} * 64 * 4);
    EXPECT_TRUE(culled == discarded) << "the culled picture differs";
    if (row.around_eye) continue;
    size_t shown = 0;
    // Counts pixels whose red is above 60. The background's red is 16, so it never counts, and
    // more than 200 of the 4096 pixels must show a shape.
    for (size_t at = 0; at < culled.size(); at += 4) shown += culled[at] > 60;
    EXPECT_GT(shown, 200u) << "the shapes are in the picture";
  }
}

TEST_F(RendererTest, LightsWithValuesPastAFloatAreSkippedWithOneLine) {
  const float huge = std::numeric_limits<float>::infinity();  // 1e39 read into a float
  zub::ecs::World plain_world;
  // The reference picture has the sun and cube but none of the bad lights. Skipping them properly
  // must give the same bytes.
  const auto plain = lit_cube(renderer(), gfx(), [](zub::ecs::World&) {}, plain_world);
  struct Row {
    const char* name;
    zub::Vec3 at, colour;
    float intensity, range;
    const char* values;  // what the line names
  };
  // Most rows have one infinite input. In "glaring" every input is finite, but 2 * 3e38 exceeds
  // the largest float, about 3.4e38, so the product has to be checked too. "lost" has two bad
  // values and must still give a single line that names both.
  const Row rows[] = {{"far", {huge, 1, 1}, {1, 1, 1}, 1, 10, "position is"},
                      {"bright", {0, 1, 2}, {1, 1, 1}, huge, 10, "intensity is"},
                      {"wide", {0, 1, 2}, {1, 1, 1}, 1, huge, "range is"},
                      {"tinted", {0, 1, 2}, {1, huge, 1}, 1, 10, "colour is"},
                      {"glaring", {0, 1, 2}, {1, 2, 1}, 3e38f, 10, "colour times intensity is"},
                      {"lost", {huge, 1, 1}, {1, 1, 1}, 1, huge, "position and range are"}};
  zub::ecs::World world;
  // The console has to be in the world before lit_cube uploads the scene, or the first round of
  // messages would have nowhere to go.
  world.insert_resource(zub::core::Console{});
  auto pixels = lit_cube(renderer(), gfx(), [&](zub::ecs::World& w) {
    for (const Row& row : rows) {
      zub::gamesys::Light lamp;
      lamp.kind = zub::gamesys::LightKind::Point;
      lamp.color = row.colour;
      lamp.intensity = row.intensity;
      lamp.range = row.range;
      zub::scene::Transform t;
      t.translation = row.at;
      w.insert(zub::scene::spawn_with_transform(w, row.name, t), lamp);
    }
  }, world);
  EXPECT_EQ(pixels, plain);
  // Uploads the same world once more. The number of lines checked below must not grow, so a light
  // already reported stays silent.
  zub::render::upload_scene(renderer(), gfx(), world);
  auto console = world.resource<zub::core::Console>();
  ASSERT_EQ(console->lines.size(), std::size(rows)) << "one line per light, not one per frame";
  // The lines come in the order the lights were spawned. The first one reads "light far: its
  // position is not finite; it is skipped".
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(console->lines[i].text,
              fmt::format("light {}: its {} not finite; it is skipped", rows[i].name, rows[i].values));
}

TEST_F(RendererTest, MaterialColoursPastAFloatDrawClamped) {
  const float huge = std::numeric_limits<float>::infinity();
  zub::ecs::World world, clamped_world;
  auto colour = [](zub::Vec4 c) {
    // The colour is captured by value because the returned function runs after colour() has ended
    // and its parameter is gone.
    return [c](zub::ecs::World& w) {
      zub::gamesys::Model m;
      m.color = c;
      w.insert(zub::render::testing::placed(w, {0, 0, 1.2f}, {0.3f, 0.3f, 0.3f}), m);
    };
  };
  // Only the red channel differs between the two worlds, infinity against 65504. Equal pictures
  // show that the infinite value is replaced by that limit before it can spread through the
  // lighting.
  const auto drawn = lit_cube(renderer(), gfx(), colour({huge, 0.2f, 0.2f, 1}), world);
  const auto clamped = lit_cube(renderer(), gfx(), colour({65504, 0.2f, 0.2f, 1}), clamped_world);
  EXPECT_EQ(drawn, clamped);
  // The small cube in front is bright.
  const size_t middle = (size_t{64} * 128 + 64) * 4;
  ASSERT_LT(middle + 2, drawn.size());
  EXPECT_GT(drawn[middle], 200);
  EXPECT_GE(drawn[middle], drawn[middle + 1]);
}

TEST_F(RendererTest, FifthTargetSizeEvictsTheOldestViewTargets) {
  zub::ecs::World world;
  for (uint32_t side : {8u, 16u, 24u, 32u, 16u, 40u}) {
    auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1.0f), world, side, side);
    ASSERT_TRUE(pixels) << pixels.error().chain();
  }
  // Four sizes fit, so 40 pushes one out. The list stays in the order of creation; had the second
  // use of 16 moved it to the back, the widths would read 24, 32, 16, 40.
  std::vector<uint32_t> widths;
  for (const ViewTargets& t : renderer().view_targets) widths.push_back(t.width);
  // 16 was made second and reused, not moved: the oldest, 8, went first.
  EXPECT_EQ(widths, (std::vector<uint32_t>{16, 24, 32, 40}));
}

namespace {

// The garden sample's world as spawned, with its transforms propagated.
void load_garden(zub::ecs::World& world) {
  // The fatal assertions below need a function returning void, and they leave this function only.
  // Callers therefore check HasFatalFailure before they use the world.
  zub::resource::Resources res;
  res.root = std::string(ZUB_SOURCE_DIR) + "/samples/garden";
  world.insert_resource(res);
  world.insert_resource(zub::core::Time{});
  auto file = zub::gamesys::load_scene_file(world, "main.zscene");
  ASSERT_TRUE(file) << file.error().chain();
  ASSERT_TRUE(zub::gamesys::spawn_scene(world, *file));
  // Spawning comes first, since propagation works on the entities that exist when it runs.
  zub::scene::propagate_transforms(world);
}

// The garden with a global exposure volume (post passes) and its lights' shadows cast
// as volumes, each when asked for.
void dress_garden(zub::ecs::World& world, bool post, bool volumes) {
  // A global volume applies wherever the camera stands, so its exposure override brings in the
  // post passes for any view of the garden.
  if (post) {
    zub::gamesys::post::PostVolume volume;
    volume.shape = zub::gamesys::post::VolumeShape::Global;
    volume.effects.exposure = {zub::gamesys::post::Override::On, 0.5f, zub::gamesys::post::Tonemap::Filmic};
    world.insert(zub::render::testing::place(world, zub::Mat4{}), volume);
  }
  // The storage pointer is used directly, so the world must already hold lights: call this after
  // load_garden.
  if (volumes)
    for (zub::gamesys::Light& light : world.storage_mut<zub::gamesys::Light>()->values())
      light.shadow.technique = zub::gamesys::ShadowTechnique::Volume;
}

}  // namespace

// Views of four sizes in one command buffer each keep their own targets until the frame
// has run (the main pass's, the post passes' and the shadow volumes'), and again when
// later frames bring new sizes.
TEST_F(RendererTest, FourViewsOfFourSizesInOneFrame) {
  struct Row {
    const char* what;
    bool post, volumes;
  };
  for (const Row& row : {Row{"as it is", false, false}, Row{"with post passes", true, false},
                         Row{"with shadow volumes", false, true}}) {
    SCOPED_TRACE(row.what);
    zub::ecs::World world;
    load_garden(world);
    if (HasFatalFailure()) return;
    dress_garden(world, row.post, row.volumes);
    upload_scene(renderer(), gfx(), world);
    // Seven different sizes over three frames, more than the target cache keeps. Later frames mix
    // sizes seen before with new ones, and 96 x 64 next to 64 x 96 would expose a lookup that
    // confused width with height or compared areas.
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> frames = {
        {{320, 240}, {640, 480}, {200, 500}, {800, 450}},
        {{96, 64}, {320, 240}, {640, 480}, {200, 500}},
        {{800, 450}, {64, 96}, {96, 64}, {48, 48}},
    };
    for (size_t f = 0; f < frames.size(); ++f) {
      std::vector<GpuImage> images;
      for (auto [w, h] : frames[f]) {
        auto image = create_image(gfx(), w, h, VK_FORMAT_R8G8B8A8_SRGB,
                                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                  VK_SAMPLE_COUNT_1_BIT, "view");
        ASSERT_TRUE(image) << image.error().chain();
        images.push_back(*image);
      }
      // One view with a 4:3 aspect serves all the targets. The picture is stretched on the others,
      // which does not matter to a check of the sky.
      auto view = active_camera_view(world, 4.0f / 3.0f);
      ASSERT_TRUE(view);
      view->post = row.post;
      // The four views are recorded before the GPU runs any of them. Targets released while a
      // later view is being recorded would still be named by the commands of an earlier one.
      auto recorded = submit_now(gfx(), [&](VkCommandBuffer cmd) {
        for (const GpuImage& image : images) {
          image_barrier(gfx(), cmd, image.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
          FrameTarget target{image.handle, image.view, image.width, image.height, VK_FORMAT_R8G8B8A8_SRGB};
          // The loop index is the frame number, so the three frames use uniform slots 0 to 3, then
          // 4 to 7, then 0 to 3 again.
          auto drawn = render_frame(renderer(), gfx(), cmd, f, target, *view, world);
          EXPECT_TRUE(drawn) << drawn.error().chain();
        }
      });
      ASSERT_TRUE(recorded) << recorded.error().chain();
      if (row.volumes) {
        EXPECT_TRUE(shadow_volume_report(renderer())) << "the views drew shadow volumes";
      }
      // Every view shows the garden: sky along the top edge, not the clear colour.
      for (GpuImage& image : images) {
        // The readback is told the layout that render_frame leaves the target in, which is the one
        // it was given.
        auto pixels = read_back_image(image, gfx(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        ASSERT_TRUE(pixels) << pixels.error().chain();
        // The middle pixel of the second row: for a width of 320 that is (320 + 160) * 4 = byte
        // 1920. A blue above both the red and 100 is taken as sky.
        const size_t top = (size_t{1} * image.width + image.width / 2) * 4;
        EXPECT_GT((*pixels)[top + 2], (*pixels)[top]) << image.width << "x" << image.height;
        EXPECT_GT((*pixels)[top + 2], 100) << image.width << "x" << image.height;
        destroy_image(gfx(), image);
      }
    }
    // Once the frames are done, the cache must be back within its limit, even though seven sizes
    // have passed through it.
    EXPECT_LE(renderer().view_targets.size(), views_per_frame);
  }
}

// A renderer that drew an empty world first (warm_offscreen) draws the pictures a fresh
// one draws, byte for byte: whatever the empty frame made or left behind (targets,
// the shadow map, post targets, frame counters) changes nothing of the real frame.
TEST_F(RendererTest, AWarmedRendererDrawsWhatAFreshOneDraws) {
  struct Row {
    const char* what;
    bool post, volumes;
    uint32_t warm_width, warm_height;
  };
  const Row rows[] = {
      {"warmed at the picture's size", false, false, 320, 240},
      {"warmed at another size", false, false, 200, 500},
      {"with post passes", true, false, 320, 240},
      {"with shadow volumes", false, true, 320, 240},
      {"warmed beyond the device's size", false, false, 1u << 30, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zub::ecs::World world;
    load_garden(world);
    if (HasFatalFailure()) return;
    dress_garden(world, row.post, row.volumes);
    // Builds a renderer of its own for every picture and destroys it again, so the fresh and the
    // warmed run share nothing but the device and the world. The pixels are in ordinary memory by
    // then and outlive the renderer.
    auto picture = [&](bool warmed) -> std::vector<uint8_t> {
      auto made = create_renderer(gfx());
      EXPECT_TRUE(made) << made.error().chain();
      if (!made) return {};
      VulkanRenderer& r = *made;
      prepare_offscreen(r, gfx());
      // Warming comes before the scene is uploaded, so the renderer has seen none of the garden
      // when it draws its empty frame.
      if (warmed) warm_offscreen(r, gfx(), row.warm_width, row.warm_height);
      upload_scene(r, gfx(), world);
      auto view = active_camera_view(world, 320.0f / 240.0f);
      EXPECT_TRUE(view);
      // Without a camera the optional is empty and must not be dereferenced; the error takes the
      // picture's place and control still reaches destroy_renderer.
      auto pixels = view ? render_offscreen(r, gfx(), *view, world, 320, 240) : zub::fail("no camera");
      EXPECT_TRUE(pixels) << pixels.error().chain();
      destroy_renderer(r, gfx());
      return pixels ? *pixels : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> fresh = picture(false), warmed = picture(true);
    // Guards the comparison below, in which two empty pictures from failed runs would count as
    // equal.
    ASSERT_EQ(fresh.size(), size_t{320} * 240 * 4);
    EXPECT_TRUE(fresh == warmed) << "the warmed renderer's picture differs";
  }
}

namespace {

zub::lights::SceneLight light(zub::gamesys::LightKind kind, bool casts, zub::Vec3 color = {1, 1, 1}) {
  zub::lights::SceneLight l;
  l.kind = kind;
  l.casts_shadows = casts;
  l.color = color;
  l.direction = {0, -1, 0};
  l.range = 10;
  l.cone_angle = 40;
  return l;
}

}  // namespace

TEST(ShadowLight, MainLightFirstThenTheFirstCastingSpot) {
  using zub::gamesys::LightKind;
  struct Row {
    const char* what;
    std::vector<zub::lights::SceneLight> lights;
    std::optional<uint32_t> number;
  };
  // Number 1 is the main light and an extra light has its slot plus 2. A sun without shadows still
  // takes number 1, so the spot after it is in slot 0 and gets 2. With two spots and no sun, the
  // second is in slot 1 and gets 3. A black spot is passed over although it casts shadows.
  const Row rows[] = {
      {"no lights", {}, std::nullopt},
      {"casting sun", {light(LightKind::Directional, true)}, 1},
      {"sun without shadows, then a spot", {light(LightKind::Directional, false), light(LightKind::Spot, true)}, 2},
      {"point lights never get the map", {light(LightKind::Point, true)}, std::nullopt},
      {"a dark spot", {light(LightKind::Spot, true, {0, 0, 0})}, std::nullopt},
      {"second spot casts", {light(LightKind::Spot, false), light(LightKind::Spot, true)}, 3},
  };
  SceneView view = default_scene_view(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto found = shadow_light_of(row.lights, view);
    // Fatal on purpose: past this point a found light implies an expected number, so both
    // optionals can be read.
    ASSERT_EQ(found.has_value(), row.number.has_value());
    if (found) {
      EXPECT_EQ(found->number, *row.number);
    }
  }
}

TEST(ShadowLight, SpotNearPlaneFollowsItsRange) {
  // near = min(max(range / 100, 0.005), 0.1); entry (2, 3) is -near * far / (far - near).
  for (auto [range, near] : {std::pair{5.0f, 0.05f}, {100.0f, 0.1f}, {0.2f, 0.005f}}) {
    zub::Mat4 p = spot_light_projection(90, range);
    EXPECT_NEAR(p.at(2, 3), -near * range / (range - near), 1e-6f) << range;
    // Half of 90 degrees is 45, whose tangent is 1, so both scales have size 1 and y is flipped
    // for Vulkan.
    EXPECT_NEAR(p.at(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(p.at(1, 1), -1.0f, 1e-6f);
  }
}

TEST(ShadowLight, SunStraightDownLooksAlongItWithZUp) {
  SceneView view = default_scene_view(1);
  // With the light along -Y, a Y up vector would be parallel to it, and their cross product of
  // zero would turn into NaN when normalised. Another up axis avoids that.
  zub::Mat4 m = directional_shadow_matrix(view, {0, -1, 0});
  for (float v : m.m) EXPECT_TRUE(std::isfinite(v));
  // The point 28 units ahead of the camera lands in the middle of the map.
  zub::Vec3 forward = zub::normalize(zub::Vec3{0, -2, -8});
  zub::Vec3 centre = view.camera_position + forward * 28.0f;
  zub::Vec3 clip = zub::transform_point(m, centre);
  EXPECT_NEAR(clip.x, 0, 1e-4f);
  EXPECT_NEAR(clip.y, 0, 1e-4f);
}
