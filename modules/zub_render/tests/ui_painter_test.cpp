// One window's interface painter: straight vertex colours linearised for sRGB
// targets, the numbered texture table, pictures rendered elsewhere shown without
// their alpha, and the clear before painting.
#include <gtest/gtest.h>

#include "pixels.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/ui_painter.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::expect_pixel;

namespace {

graphics::Gfx& gfx() { return graphics::testing::TestDevice::gfx(); }

// An 8 x 8 square in one colour, as Dear ImGui hands it out (straight alpha).
struct Square {
  std::vector<UiPaintVertex> vertices;
  std::vector<uint32_t> indices{0, 1, 2, 0, 2, 3};
  explicit Square(std::array<uint8_t, 4> c) {
    const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (auto [x, y] : corners) vertices.push_back({x, y, 0.5f, 0.5f, {c[0], c[1], c[2], c[3]}});
  }
  UiPainterMesh mesh(uint64_t texture) const { return {vertices, indices, {0, 0, 8, 8}, texture}; }
};

// Paints into an 8 x 8 target of the format and reads it back.
std::vector<uint8_t> paint(UiPainter& painter, VkFormat format, std::span<const UiPainterMesh> meshes,
                           std::optional<std::array<float, 4>> clear) {
  auto image = graphics::create_image(gfx(), 8, 8, format,
                                      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                      VK_SAMPLE_COUNT_1_BIT, "ui target");
  EXPECT_TRUE(image);
  if (!image) return {};
  FrameTarget target{image->handle, image->view, 8, 8, static_cast<uint32_t>(format)};
  Result<void> painted;
  const float screen[2] = {8, 8};
  auto ran = graphics::submit_now(gfx(), [&](VkCommandBuffer cmd) {
    graphics::image_barrier(gfx(), cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    painted = painter.paint(cmd, 0, target, meshes, screen, 1.0f, clear);
  });
  EXPECT_TRUE(ran && painted);
  auto pixels = read_back_image(*image, gfx(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  graphics::destroy_image(gfx(), *image);
  EXPECT_TRUE(pixels);
  return pixels ? *pixels : std::vector<uint8_t>{};
}

class UiPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = UiPainter::create(gfx());
    ASSERT_TRUE(made) << made.error().chain();
    painter_.emplace(std::move(*made));
  }
  void TearDown() override {
    if (painter_) painter_->destroy();
  }
  std::optional<UiPainter> painter_;
};

TEST_F(UiPainterTest, StraightColoursBlendInLinearLightOnBothTargetKinds) {
  Square half_red({255, 0, 0, 128});
  UiPainterMesh mesh = half_red.mesh(0);
  const std::array<float, 4> black{0, 0, 0, 1};
  // Half of linear red over black is linear 0.5, which sRGB stores as 188.
  for (VkFormat format : {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM}) {
    SCOPED_TRACE(format);
    expect_pixel(paint(*painter_, format, {&mesh, 1}, black), 8, 4, 4, {188, 0, 0, 255});
  }
}

TEST_F(UiPainterTest, MeshesNameTheirTexturesByNumber) {
  const uint8_t blue[4] = {0, 0, 255, 255};
  ASSERT_TRUE(painter_->set_texture(7, 1, 1, blue, true, "blue"));
  EXPECT_TRUE(painter_->has_texture(7));
  Square white({255, 255, 255, 255});
  UiPainterMesh known = white.mesh(7), unknown = white.mesh(99);
  expect_pixel(paint(*painter_, VK_FORMAT_R8G8B8A8_SRGB, {&known, 1}, std::nullopt), 8, 4, 4, {0, 0, 255, 255});
  expect_pixel(paint(*painter_, VK_FORMAT_R8G8B8A8_SRGB, {&unknown, 1}, std::nullopt), 8, 4, 4, {255, 255, 255, 255});
  // Replacing keeps the number; freeing forgets it.
  const uint8_t green[4] = {0, 255, 0, 255};
  ASSERT_TRUE(painter_->set_texture(7, 1, 1, green, true, "green"));
  expect_pixel(paint(*painter_, VK_FORMAT_R8G8B8A8_SRGB, {&known, 1}, std::nullopt), 8, 4, 4, {0, 255, 0, 255});
  painter_->free_texture(7);
  EXPECT_FALSE(painter_->has_texture(7));
  EXPECT_NE(painter_->next_user_texture(), painter_->next_user_texture());
}

// A picture someone else rendered (a view's) shows as a screen would show it: a pixel
// its alpha left see-through keeps its own colour over the red below, under a white
// tint as under a half-transparent one, which still lets half of the red through.
TEST_F(UiPainterTest, PicturesRenderedElsewhereShowWithoutTheirAlpha) {
  auto picture = graphics::create_image(gfx(), 8, 8, VK_FORMAT_R8G8B8A8_SRGB,
                                        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                        VK_SAMPLE_COUNT_1_BIT, "picture");
  ASSERT_TRUE(picture);
  // Linear 0.5 blue, alpha 0: sRGB stores the blue as 188.
  auto filled = graphics::submit_now(gfx(), [&](VkCommandBuffer cmd) {
    graphics::image_barrier(gfx(), cmd, picture->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkClearColorValue blue{{0, 0, 0.5f, 0}};
    VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd, picture->handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &blue, 1, &all);
    graphics::image_barrier(gfx(), cmd, picture->handle, VK_IMAGE_ASPECT_COLOR_BIT,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
  });
  ASSERT_TRUE(filled);
  ASSERT_TRUE(painter_->set_external_texture(5, picture->view));
  const std::array<float, 4> red{1, 0, 0, 1};
  struct Case {
    const char* name;
    uint8_t tint_alpha;
    std::array<int, 4> want;
  };
  // Half of linear red and half of linear 0.5 blue: 188 red, 137 blue.
  for (const Case& c : {Case{"white tint", 255, {0, 0, 188, 255}}, Case{"half tint", 128, {188, 0, 137, 255}}}) {
    SCOPED_TRACE(c.name);
    Square square({255, 255, 255, c.tint_alpha});
    for (UiPaintVertex& v : square.vertices) v.u = v.x / 8, v.v = v.y / 8;
    UiPainterMesh mesh = square.mesh(5);
    std::vector<uint8_t> px = paint(*painter_, VK_FORMAT_R8G8B8A8_SRGB, {&mesh, 1}, red);
    for (uint32_t at : {0u, 4u, 7u}) expect_pixel(px, 8, at, at, c.want);
  }
  painter_->free_texture(5);
  graphics::destroy_image(gfx(), *picture);
}

TEST_F(UiPainterTest, ClearsWithoutMeshes) {
  // The dark theme's background (24, 23, 28) as a linear clear colour.
  const std::array<float, 4> bg{0.009134f, 0.008568f, 0.011612f, 1};
  expect_pixel(paint(*painter_, VK_FORMAT_R8G8B8A8_SRGB, {}, bg), 8, 2, 2, {24, 23, 28, 255}, 1);
}

}  // namespace
