// The rigged column drawn off screen at two clip times: the bend shows in the frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "rigged_scene.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"

namespace {

using namespace zub;
using namespace rig_test;

constexpr std::uint32_t size = 96;

class RenderedRig : public graphics::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    auto made = render::create_renderer(gfx());
    ASSERT_TRUE(made) << made.error().chain();
    renderer_ = std::move(*made);
  }
  void TearDown() override {
    if (renderer_) render::destroy_renderer(*renderer_, gfx());
    renderer_.reset();
    GpuTest::TearDown();
  }
  std::vector<std::uint8_t> draw(ecs::World& world) {
    render::upload_scene(*renderer_, gfx(), world);
    auto view = render::active_camera_view(world, 1.0f);
    EXPECT_TRUE(view);
    if (!view) return {};
    auto pixels = render::render_offscreen(*renderer_, gfx(), *view, world, size, size);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    return pixels ? *pixels : std::vector<std::uint8_t>{};
  }

  std::optional<render::VulkanRenderer> renderer_;
};

int differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
    if (d > 24) ++n;
  }
  return n;
}

TEST_F(RenderedRig, TheFrameChangesWithTheClipTime) {
  RiggedScene s;
  core::run_frame(s.app, 0.0f);  // clip time 0: the column stands straight
  std::vector<std::uint8_t> straight = draw(s.app.world);
  for (int k = 0; k < 20; ++k) core::run_frame(s.app, 0.05f);  // clip time 1: fully bent
  std::vector<std::uint8_t> bent = draw(s.app.world);
  ASSERT_EQ(straight.size(), std::size_t{size} * size * 4);
  ASSERT_EQ(bent.size(), straight.size());

  // The column covers part of the frame at all, and the two frames differ over a
  // good share of it.
  std::vector<std::uint8_t> empty;
  {
    RiggedScene bare;
    bare.app.world.get_mut<gamesys::Model>(bare.figure)->visible = false;
    core::run_frame(bare.app, 0.0f);
    empty = draw(bare.app.world);
  }
  int column = differing_pixels(straight, empty);
  EXPECT_GT(column, 150) << "the column is drawn";
  EXPECT_GT(differing_pixels(straight, bent), column / 5) << "the bend moves its top";

  // Drawn again at the same clip time, the frame is the same.
  EXPECT_EQ(differing_pixels(bent, draw(s.app.world)), 0);
}

}  // namespace
