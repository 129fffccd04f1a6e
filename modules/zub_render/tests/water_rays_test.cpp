/*
 * Creates a renderer on the test device and checks that its water ray state exists only where
 * ray_tracing_pipeline is set, so a run on one device covers one branch.
 */
#include <gtest/gtest.h>

#include "zub/graphics/test_device.hpp"
#include "zub/render/vulkan.hpp"

using namespace zub::render;
using zub::graphics::testing::GpuTest;

TEST_F(GpuTest, RendererMakesWaterRaysOnlyOnRayTracingDevices) {
  auto& g = gfx();
  if (g.ray_tracing_pipeline) {
    // A device that offers ray tracing gets the state with its renderer.
    auto made = create_renderer(g);
    ASSERT_TRUE(made) << made.error().chain();
    EXPECT_TRUE(made->water_rays.has_value());
    EXPECT_EQ(made->ray_sets_by_slot.size(), uniform_slots) << "one ray set per uniform slot";
    EXPECT_NE(made->water_rays->raygen_region.deviceAddress, 0u);
    destroy_renderer(*made, g);
    EXPECT_FALSE(made->water_rays.has_value());
    return;
  }
  auto made = create_renderer(g);
  ASSERT_TRUE(made) << made.error().chain();
  // Passes only when layout, ray state and sets are all absent; a failure doesn't tell which was
  // present.
  EXPECT_FALSE(made->ray_set_layout || made->water_rays || !made->ray_sets_by_slot.empty());
  destroy_renderer(*made, g);
}
