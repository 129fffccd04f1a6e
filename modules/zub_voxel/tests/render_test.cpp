// The voxel sample drawn by the renderer: the preloaded haven around the spawn
// shows as terrain below the horizon, empty space above it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "zub/core/app.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/input/input.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/voxel/module.hpp"

using namespace zub;

namespace {

constexpr uint32_t size = 96;

// Holds one renderer per test, created after the base fixture's device and destroyed before it.
class VoxelRender : public graphics::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    auto made = render::create_renderer(gfx());
    // If creation fails, the ASSERT leaves renderer_ empty, which is why TearDown checks it first.
    ASSERT_TRUE(made) << made.error().chain();
    renderer_ = std::move(*made);
  }
  void TearDown() override {
    // Destroying the renderer needs gfx(), so this has to happen before the base class tears down.
    if (renderer_) render::destroy_renderer(*renderer_, gfx());
    renderer_.reset();
    GpuTest::TearDown();
  }
  std::optional<render::VulkanRenderer> renderer_;
};

std::array<int, 4> at(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) {
  // Pixels are rows of four bytes: (48, 48) starts at (48 * 96 + 48) * 4 = 18624.
  size_t i = (size_t{y} * size + x) * 4;
  return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

}  // namespace

TEST_F(VoxelRender, SampleShowsTerrainBelowTheHorizon) {
  ecs::World world;
  resource::Resources res;
  res.root = std::string(ZUB_SOURCE_DIR) + "/samples/voxel";
  world.insert_resource(res);
  world.insert_resource(core::Time{});
  // The voxel state has to be in the world before voxel_world runs, as that is where the sandbox
  // is kept.
  world.insert_resource(voxel::VoxelState{});
  world.insert_resource(input::Input{});
  auto file = gamesys::load_scene_file(world, "main.zscene");
  ASSERT_TRUE(file) << file.error().chain();
  ASSERT_TRUE(gamesys::spawn_scene(world, *file));

  // A single call is enough because the chunks around the spawn are preloaded; no frames are run
  // to wait for streaming.
  voxel::voxel_world(world);
  // The call above spawns entities, so world transforms are worked out after it and before upload
  // and drawing.
  scene::propagate_transforms(world);
  ASSERT_FALSE(world.resource<render::draw::Deformed>()->meshes.empty());

  render::upload_scene(*renderer_, gfx(), world);
  // The aspect of 1 matches the square 96 by 96 target.
  auto view = render::active_camera_view(world, 1.0f);
  ASSERT_TRUE(view);
  auto pixels = render::render_offscreen(*renderer_, gfx(), *view, world, size, size);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  // Setting the variable to a path writes the frame there for viewing; the last argument is the
  // row stride, 384 bytes.
  if (const char* dump = std::getenv("ZUB_DUMP_PNG")) stbi_write_png(dump, size, size, 4, pixels->data(), size * 4);

  const std::array<int, 4> clear{16, 16, 23, 255};
  // A tolerance of 3 per channel allows for rounding; alpha is not compared.
  auto is_clear = [&](std::array<int, 4> p) {
    return std::abs(p[0] - clear[0]) <= 3 && std::abs(p[1] - clear[1]) <= 3 && std::abs(p[2] - clear[2]) <= 3;
  };
  // The camera looks down on the landing pad: the lower half is ground.
  for (uint32_t y : {size / 2, size * 3 / 4, size - 4}) {
    // Rows 48, 72 and 92 are sampled at columns 48 and 24, and the trace names the failing row.
    SCOPED_TRACE(y);
    EXPECT_FALSE(is_clear(at(*pixels, size / 2, y)));
    EXPECT_FALSE(is_clear(at(*pixels, size / 4, y)));
  }
  // Above the haven's rim, the top row is empty space.
  EXPECT_TRUE(is_clear(at(*pixels, size / 2, 1)));
  // The sandbox is released while the world that holds its entities still exists.
  voxel::reset_voxel_world(world);
}
