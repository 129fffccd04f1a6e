/*
 * Gives a test body a ready renderer between SetUp and TearDown, and compares single pixels of the
 * RGBA bytes it reads back.
 */
#pragma once
// For the renderer's pixel tests: one renderer on the test device per test, and
// a pixel check with a tolerance.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zub/graphics/test_device.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::render::testing {

inline void expect_pixel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y,
                         std::array<int, 4> want, int tolerance = 3) {
  // Rows are tightly packed at four bytes a pixel: with width 96, pixel (4, 2) starts at (2 * 96 +
  // 4) * 4 = 784.
  size_t at = (size_t{y} * width + x) * 4;
  ASSERT_LE(at + 4, pixels.size());
  std::array<int, 4> got{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], tolerance) << "pixel (" << x << ", " << y << ") channel " << c << ": got " << got[0]
                                            << " " << got[1] << " " << got[2] << " " << got[3];
}

class RendererTest : public graphics::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    auto made = create_renderer(gfx());
    ASSERT_TRUE(made) << made.error().chain();
    renderer_ = std::move(*made);
  }
  void TearDown() override {
    // Runs before the base TearDown because destroying the renderer still needs gfx(). The
    // optional is empty when creation failed, since gtest calls TearDown even then.
    if (renderer_) destroy_renderer(*renderer_, gfx());
    renderer_.reset();
    GpuTest::TearDown();
  }
  VulkanRenderer& renderer() { return *renderer_; }

 private:
  std::optional<VulkanRenderer> renderer_;
};

}  // namespace zub::render::testing
