/*
 * Covers the water ray pipeline short of real tracing: the shader binding table arithmetic,
 * compiling and checking the three stages, and the refusals of the trace and creation calls. Only
 * the last test uses a device, and it goes on only where ray tracing is absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/radiance/water_rays.hpp"

using namespace zub::radiance;
using zub::graphics::compile_glsl;
using zub::graphics::testing::GpuTest;

TEST(WaterRays, BindingTableLayoutFollowsTheDeviceAlignments) {
  struct Row {
    uint32_t handle, alignment, base;
    BindingTableLayout expected;
  };
  // The stride is the handle size rounded up to the alignment, and the miss and hit regions start
  // at multiples of the base alignment. For 32, 32, 64 the first record ends at 32, miss moves up
  // to 64, hit from 96 to 128, and one more stride gives the size 160.
  const Row rows[] = {
      {32, 32, 64, {32, 64, 128, 160}},
      {32, 32, 32, {32, 32, 64, 96}},
      {0, 0, 0, {4, 4, 8, 12}},  // nothing reported: handles of 4 bytes, no alignment
  };
  for (const Row& row : rows) {
    BindingTableLayout t = binding_table_layout(row.handle, row.alignment, row.base);
    EXPECT_EQ(t.stride, row.expected.stride) << row.handle << "/" << row.alignment << "/" << row.base;
    EXPECT_EQ(t.miss_offset, row.expected.miss_offset);
    EXPECT_EQ(t.hit_offset, row.expected.hit_offset);
    EXPECT_EQ(t.size, row.expected.size);
  }
}

namespace {

// Execution model and name of every OpEntryPoint of a module.
std::vector<std::pair<uint32_t, std::string>> entry_points(const std::vector<uint32_t>& words) {
  std::vector<std::pair<uint32_t, std::string>> out;
  // Instructions begin after the five-word SPIR-V header.
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    // A count of 0 would loop forever, and one running past the end would read outside the words.
    if (count == 0 || i + count > words.size()) break;
    // Opcode 15 is OpEntryPoint: execution model, function id, then the null-terminated name from
    // word 3, whose length is bounded by the instruction's own bytes.
    if (opcode == 15 && count > 3) {
      const char* name = reinterpret_cast<const char*>(&words[i + 3]);
      out.emplace_back(words[i + 1], std::string(name, strnlen(name, (count - 3) * 4)));
    }
    i += count;
  }
  return out;
}

}  // namespace

TEST(WaterRays, EveryStageCompilesWithTheEntryPointThePipelineNames) {
  // The pipeline creates each stage with entry point "main" in the stage's model.
  const std::pair<const char*, uint32_t> stages[] = {
      {"raygen", 5313},       // RayGenerationKHR
      {"miss", 5317},         // MissKHR
      {"closest-hit", 5316},  // ClosestHitKHR
  };
  for (const auto& [stage, model] : stages) {
    auto words = compile_glsl(water_ray_shader_source(stage), stage);
    ASSERT_TRUE(words) << stage << ": " << words.error().chain();
    EXPECT_TRUE(check_ray_stage(*words, stage, false)) << stage;
    // Comparing with a one-element list also fails a module that declares a second entry point.
    EXPECT_EQ(entry_points(*words), (std::vector<std::pair<uint32_t, std::string>>{{model, "main"}})) << stage;
  }
}

TEST(WaterRays, StageCheckRefusesWhatIsNotUsable) {
  EXPECT_EQ(check_ray_stage({}, "raygen", true).error().chain(), "raygen shader is not SPIR-V");
  // Five words are enough for a header, so the refusal rests on the first one not being the SPIR-V
  // magic number.
  const std::vector<uint32_t> not_spirv = {0x12345678, 0, 0, 0, 0};
  EXPECT_EQ(check_ray_stage(not_spirv, "miss", true).error().chain(), "miss shader is not SPIR-V");
  // Header, OpCapability Shader, OpCapability Geometry.
  const std::vector<uint32_t> geometry = {0x07230203, 0x00010400, 0, 10, 0, (2u << 16) | 17, 1, (2u << 16) | 17, 2};
  EXPECT_EQ(check_ray_stage(geometry, "closest-hit", false).error().chain(),
            "closest-hit shader requires the geometryShader feature");
  // The same words pass once the flag says the feature is present.
  EXPECT_TRUE(check_ray_stage(geometry, "closest-hit", true));
}

TEST(WaterRays, TraceWithoutSetsOrSizeRecordsNothing) {
  WaterRayPipeline rays;  // never touched: the call must stop before recording
  VkDescriptorSet set = VK_NULL_HANDLE;
  // Each row zeroes one value and leaves the other two usable, so no check can hide behind
  // another.
  for (auto [count, width, height] : {std::tuple{0u, 8u, 8u}, {1u, 0u, 8u}, {1u, 8u, 0u}}) {
    auto traced = trace_water_rays(rays, VK_NULL_HANDLE, &set, count, width, height);
    ASSERT_FALSE(traced);
    EXPECT_EQ(traced.error().chain(), "ray dispatch has incomplete descriptors or extent");
  }
}

TEST_F(GpuTest, WaterRaysNeedARayTracingDevice) {
  auto& g = gfx();
  if (g.ray_tracing_pipeline) GTEST_SKIP() << "the renderer's test covers devices with ray tracing";
  // The shaders are compiled before the device is asked, so this message also says they compile.
  auto rays = create_water_ray_pipeline(g, VK_NULL_HANDLE);
  ASSERT_FALSE(rays);
  EXPECT_EQ(rays.error().chain(), "ray-tracing extensions and features are unavailable");
}
