// A small scene rendered off screen: camera, directional light, cube, terrain,
// sprite and an interface button, checked at chosen pixels.
#include <gtest/gtest.h>

#include <cmath>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"
#include "zub/xui/runtime.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::expect_pixel;
using zub::render::testing::place;
using zub::render::testing::RendererTest;
using zub::render::testing::translated;

namespace {

// Width and height of the square image. The interface uses the same size, so one point is one
// pixel.
constexpr uint32_t size = 128;

// A solid rectangle of the interface in points, as the painter tessellates one.
xui::UiMesh rectangle(float x0, float y0, float x1, float y1, std::array<uint8_t, 4> color) {
  // Corners go round from the top left, with y growing downwards. The two triangles share the
  // diagonal from corner 0 to corner 2, and the clip rectangle is far larger than the image so
  // that it cuts nothing.
  xui::UiMesh mesh;
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    xui::UiVertex v;
    v.x = x, v.y = y;
    std::copy(color.begin(), color.end(), v.color);
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.clip = {0, 0, 1e6f, 1e6f};
  return mesh;
}

// Flat terrain 40 wide, 1.5 below the origin.
void flat_ground(ecs::World& world) {
  ecs::Entity ground = place(world, translated({0, -1.5f, 0}));
  gamesys::terrain::Terrain terrain;
  terrain.size = 40;
  // Nine samples along each side make 9 x 9 = 81 heights, so the two values must change together.
  // Across a size of 40 that is eight cells of 5.
  terrain.resolution = 9;
  terrain.heights.assign(81, 0.0f);
  world.insert(ground, terrain);
}

// The camera at (0, 0, 5) looks down -Z at a cube at the origin; the light
// travels along -Z too, so the face towards the camera is lit head on.
ecs::World fixture_scene() {
  ecs::World world;
  ecs::Entity camera = place(world, translated({0, 0, 5}));
  world.insert(camera, gamesys::Camera{});
  ecs::Entity light = place(world, Mat4{});
  gamesys::Light sun;
  // Without a shadow map the expected colours depend on the light and the materials alone.
  sun.cast_shadows = false;
  sun.color = {1, 1, 1};
  world.insert(light, sun);
  ecs::Entity cube = place(world, Mat4{});
  gamesys::Model model;
  model.color = {0.8f, 0.2f, 0.2f, 1};
  world.insert(cube, model);
  flat_ground(world);
  ecs::Entity sprite = place(world, translated({1.6f, 0.8f, 0}));
  gamesys::Sprite s;
  s.size = {0.6f, 0.6f};
  s.color = {0.2f, 0.9f, 0.3f, 1};
  world.insert(sprite, s);
  xui::UiFrame ui;
  // Set to the image size, so the button from (4, 4) to (28, 16) covers pixel (10, 10), which the
  // tests read.
  ui.size = {float(size), float(size)};
  ui.meshes.push_back(rectangle(4, 4, 28, 16, {40, 90, 200, 255}));
  world.insert_resource(ui);
  return world;
}

}  // namespace

TEST_F(RendererTest, FixtureSceneShowsEachPartAtItsPixels) {
  ecs::World world = fixture_scene();
  // Meshes and textures are brought to the GPU from the world first; the drawing below then uses
  // what was uploaded.
  upload_scene(renderer(), gfx(), world);
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  // Written before any pixel is compared, so the picture is there to look at when a comparison
  // fails. A row is 128 * 4 = 512 bytes.
  if (const char* dump = std::getenv("ZUB_DUMP_PNG")) stbi_write_png(dump, size, size, 4, pixels->data(), size * 4);
  struct Row {
    const char* what;
    uint32_t x, y;
    std::array<int, 4> rgba;
  };
  // Sprite and button come back as their own colours, untouched by the light: the sprite's red of
  // 0.2 is 0.2 * 255 = 51. The cube and terrain rows hold shaded results, so they move when the
  // lighting changes.
  const Row rows[] = {
      {"clear colour above the scene", 64, 2, {16, 16, 23, 255}},
      {"lit cube face", 64, 64, {255, 176, 177, 255}},
      {"terrain below", 64, 124, {74, 84, 92, 255}},
      {"sprite", 102, 44, {51, 229, 77, 255}},
      {"interface button", 10, 10, {40, 90, 200, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expect_pixel(*pixels, size, row.x, row.y, row.rgba);
  }
}

TEST_F(RendererTest, ShadowMapDarkensTheGroundUnderTheCube) {
  ecs::World world;
  ecs::Entity camera = place(world, translated({0, 0, 5}));
  world.insert(camera, gamesys::Camera{});
  // The light's -Z axis points straight down.
  Mat4 down;
  // Matrices are stored by columns, with the translation in elements 12 to 14. Column 1 becomes
  // (0, 0, -1) and column 2 becomes (0, 1, 0), so the negated third axis is (0, -1, 0).
  down.m[5] = 0, down.m[6] = -1, down.m[9] = 1, down.m[10] = 0;
  ecs::Entity light = place(world, down);
  gamesys::Light sun;
  sun.cast_shadows = true;
  sun.color = {1, 1, 1};
  world.insert(light, sun);
  ecs::Entity cube = place(world, Mat4{});
  world.insert(cube, gamesys::Model{});
  flat_ground(world);
  upload_scene(renderer(), gfx(), world);
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  // (0, -1.5, 0) lies under the cube, (2, -1.5, 0) in the open.
  auto red = [&](uint32_t x, uint32_t y) { return int((*pixels)[(size_t{y} * size + x) * 4]); };
  // Both points have the same height and depth, so they fall on the same image row, 105. The cube
  // reaches 0.5 to either side of the origin, so light from straight above leaves x = 2 uncovered.
  // The margin of 30 levels keeps a slight shading difference from passing as a shadow.
  EXPECT_LT(red(64, 105) + 30, red(119, 105)) << "shadowed " << red(64, 105) << ", lit " << red(119, 105);
}

// Pipelines built for what a frame's lights reach draw exactly what the whole shader
// draws: lights with and without shadow maps, extra lights, none at all.
TEST_F(RendererTest, ShadingBuiltForTheFrameDrawsWhatTheWholeShaderDraws) {
  // Switches for a directional sun and a spot lamp; each shadow flag matters only when its light
  // is present.
  struct Row {
    const char* what;
    bool sun, sun_shadows, lamp, lamp_shadows;
  };
  const Row rows[] = {
      {"no light", false, false, false, false},
      {"sun without shadows", true, false, false, false},
      {"sun with a shadow map", true, true, false, false},
      {"sun and a lamp, no shadows", true, false, true, false},
      {"a lamp beside a shadowed sun", true, true, true, false},
      {"a shadowed spot alone", false, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new world for each row, so no light carries over from the row before.
    ecs::World world;
    ecs::Entity camera = place(world, translated({0, 1, 5}));
    world.insert(camera, gamesys::Camera{});
    Mat4 down;
    down.m[5] = 0, down.m[6] = -1, down.m[9] = 1, down.m[10] = 0;
    if (row.sun) {
      gamesys::Light sun;
      sun.cast_shadows = row.sun_shadows;
      sun.color = {1, 0.9f, 0.8f};
      world.insert(place(world, down), sun);
    }
    if (row.lamp) {
      gamesys::Light lamp;
      lamp.kind = gamesys::LightKind::Spot;
      lamp.cone_angle = 70;
      lamp.cast_shadows = row.lamp_shadows;
      lamp.color = {0.3f, 0.6f, 1};
      // Keeps the downward rotation and adds a position, placing the lamp at (0.8, 3, 0.5) above
      // the cube.
      Mat4 at = down;
      at.m[12] = 0.8f, at.m[13] = 3, at.m[14] = 0.5f;
      world.insert(place(world, at), lamp);
    }
    gamesys::Model model;
    model.color = {0.8f, 0.5f, 0.3f, 1};
    world.insert(place(world, Mat4{}), model);
    flat_ground(world);
    upload_scene(renderer(), gfx(), world);
    auto view = active_camera_view(world, 1.0f);
    ASSERT_TRUE(view);
    // The switch sits on the renderer, not on the view, so the same uploaded scene is drawn twice
    // with nothing else changed. The second draw leaves it on, and that happens before the
    // assertion can end the test.
    renderer().specialise_shading = false;
    auto whole = render_offscreen(renderer(), gfx(), *view, world, size, size);
    renderer().specialise_shading = true;
    auto built = render_offscreen(renderer(), gfx(), *view, world, size, size);
    ASSERT_TRUE(whole && built);
    // Compared byte for byte with no tolerance. EXPECT_TRUE is used on the comparison, so a
    // failure does not try to print the two images of 128 * 128 * 4 = 65536 bytes.
    EXPECT_TRUE(*whole == *built);
  }
}

TEST_F(RendererTest, ImportedModelIsUploadedOnceAndDrawn) {
  // Declared first so that the folder outlives the world that refers to it.
  zub::render::testing::TempProject project;
  project.write("models/tri.obj", "v -2 -2 0\nv 2 -2 0\nv 0 2 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  ecs::World world;
  // The upload finds the asset path relative to the root held in this resource.
  world.insert_resource(project.res);
  // Gives load errors a place to go; the assertion below quotes the first line when no mesh
  // arrived.
  world.insert_resource(core::Console{});
  ecs::Entity camera = place(world, translated({0, 0, 5}));
  world.insert(camera, gamesys::Camera{});
  ecs::Entity e = place(world, Mat4{});
  gamesys::Model model;
  model.mesh_asset = "models/tri.obj";
  model.color = {0.2f, 0.4f, 1.0f, 1};
  model.unlit = true;
  world.insert(e, model);
  upload_scene(renderer(), gfx(), world);
  ASSERT_EQ(renderer().model_meshes.size(), 1u) << (world.resource<core::Console>()->lines.empty()
                                                        ? std::string("no Console line")
                                                        : world.resource<core::Console>()->lines[0].text);
  // The buffer handle stands for the upload: if the second pass built the mesh anew, the cache
  // entry would be expected to hold another buffer.
  const VkBuffer first = renderer().model_meshes.begin()->second.vertex_buffer.handle;
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().model_meshes.begin()->second.vertex_buffer.handle, first) << "not loaded again";

  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto pixels = render_offscreen(renderer(), gfx(), *view, world, 64, 64);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  // Unlit: the model colour, which is sRGB, comes back unchanged.
  expect_pixel(*pixels, 64, 32, 40, {51, 102, 255, 255});
  // The corner lies outside the triangle and shows the clear colour.
  expect_pixel(*pixels, 64, 2, 2, {16, 16, 23, 255});
}

TEST_F(RendererTest, WaterSplitsThePassAndDrawsOverTheGround) {
  // The same scene as in the fixture test, so the colour of the dry ground at pixel (64, 124) is
  // already known.
  ecs::World world = fixture_scene();
  // Half a unit above the ground, which lies at -1.5.
  ecs::Entity lake = place(world, translated({0, -1.0f, 0}));
  world.insert(lake, Water{});
  upload_scene(renderer(), gfx(), world);
  auto view = active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  ASSERT_EQ(renderer().view_targets.size(), 1u);
  EXPECT_TRUE(renderer().view_targets[0].has_water);
  // The ground pixel of the fixture scene is now under water.
  size_t at = (size_t{124} * size + 64) * 4;
  std::array<int, 3> ground{74, 84, 92}, got{(*pixels)[at], (*pixels)[at + 1], (*pixels)[at + 2]};
  // Only a difference is asked for, so the look of the water can be tuned without touching this
  // test.
  EXPECT_NE(got, ground);
  // The interface still lies over everything.
  expect_pixel(*pixels, size, 10, 10, {40, 90, 200, 255});
}
