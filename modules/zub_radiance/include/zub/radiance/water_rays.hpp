#pragma once
// The ray-tracing pipeline of the water reflections: three shaders (ray
// generation, miss, closest hit), their pipeline and shader binding table.
// Made once with the renderer, only on devices that offer ray-tracing pipelines.

#include <cstdint>
#include <span>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"

namespace zub::radiance {

struct WaterRayPipeline {
  VkShaderModule raygen_module = VK_NULL_HANDLE;
  VkShaderModule miss_module = VK_NULL_HANDLE;
  VkShaderModule closest_hit_module = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  graphics::GpuBuffer binding_table;
  VkStridedDeviceAddressRegionKHR raygen_region{};
  VkStridedDeviceAddressRegionKHR miss_region{};
  VkStridedDeviceAddressRegionKHR hit_region{};
};

// Where the three group handles sit in the shader binding table.
struct BindingTableLayout {
  uint64_t stride = 0;
  uint64_t miss_offset = 0;
  uint64_t hit_offset = 0;
  uint64_t size = 0;
};
BindingTableLayout binding_table_layout(uint32_t handle_size, uint32_t handle_alignment, uint32_t base_alignment);

// The GLSL text of one stage: "raygen", "miss" or "closest-hit".
std::string_view water_ray_shader_source(std::string_view stage);

// Refuses words that are not SPIR-V, or that need geometry shaders the device lacks.
Result<void> check_ray_stage(std::span<const uint32_t> words, std::string_view stage, bool geometry_shader);

// Compiles the three shaders, then builds the pipeline over the one set layout.
Result<WaterRayPipeline> create_water_ray_pipeline(const graphics::Gfx& gfx, VkDescriptorSetLayout set_layout);

// Records the trace over width x height; records nothing when a count or a size is 0.
Result<void> trace_water_rays(const WaterRayPipeline& rays, VkCommandBuffer cmd, const VkDescriptorSet* sets,
                              uint32_t set_count, uint32_t width, uint32_t height);

// Destroys the binding table, the pipeline, its layout and the modules; safe to repeat.
void destroy_water_ray_pipeline(WaterRayPipeline& rays, const graphics::Gfx& gfx);

}  // namespace zub::radiance
