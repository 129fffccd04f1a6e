#pragma once
// The post passes on Vulkan: the compiled post shader with its layouts, uniform
// buffers, descriptor sets, sampler and placeholder; full-screen targets per
// output size; a pipeline per entry point and colour format; and the recording
// of a frame's plan.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/post/plan.hpp"
#include "draw_lists.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::render {

inline constexpr uint32_t post_frame_slots = 8;
inline constexpr uint32_t post_passes_per_frame = 32;
inline constexpr uint64_t post_block_stride = 2560;

struct PostTargetSet {
  uint32_t width = 0, height = 0;
  uint64_t frame = 0;  // the last frame that drew with it
  graphics::GpuImage scene;
  std::array<std::optional<graphics::GpuImage>, 15> targets;
};

struct PostResources {
  std::vector<VkDescriptorSet> descriptor_sets;  // slot * 32 + pass
  std::vector<PostTargetSet> target_sets;        // oldest first, one per view of a frame
  graphics::GpuBuffer uniforms;
  graphics::GpuBuffer pass_uniforms;
  graphics::GpuImage placeholder;
  std::map<std::pair<std::string, VkFormat>, VkPipeline> pipelines;
  VkShaderModule shader = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  uint32_t sample_count = 1;
};

Result<PostResources> create_post_resources(const graphics::Gfx& gfx, uint32_t sample_count);
void destroy_post_resources(PostResources& resources, const graphics::Gfx& gfx);
// The target set of that size for a view of `frame`, made when missing.
Result<size_t> ensure_post_targets(PostResources& resources, const graphics::Gfx& gfx, uint32_t width,
                                   uint32_t height, const post::PostPlan& plan, uint64_t frame);
Result<VkPipeline> post_pipeline(PostResources& resources, const graphics::Gfx& gfx, std::string_view entry,
                                 VkFormat format);

struct PostInputs {
  uint32_t slot = 0;  // 0 .. 7
  FrameTarget output;
  VkImage depth_image = VK_NULL_HANDLE;
  VkImageView depth_view = VK_NULL_HANDLE;
  VkImageView shadow_map_view = VK_NULL_HANDLE;
  std::optional<Mat4> shadow_view_proj;  // absent when no shadow map was drawn this frame
};

// The passes after the main pass rendered into the set's scene image; the depth
// image is in DEPTH_ATTACHMENT_OPTIMAL on entry and SHADER_READ_ONLY_OPTIMAL after.
Result<void> record_post_passes(PostResources& resources, const graphics::Gfx& gfx, VkCommandBuffer cmd,
                                size_t target_set, const post::PostPlan& plan, const PostInputs& inputs);

}  // namespace zub::render

namespace zub::render {

// The main pass of a view, through the post passes when the world's post volumes
// plan any: the scene goes to the post scene image and the passes write the target.
Result<void> draw_scene_and_post(VulkanRenderer& renderer, graphics::Gfx& gfx, VkCommandBuffer cmd, uint32_t slot,
                                 const FrameTarget& target, const SceneView& view, const ecs::World& world,
                                 const FrameShadow& shadow, DepthDraws* gathered = nullptr);

void release_post_resources(VulkanRenderer& renderer, const graphics::Gfx& gfx);

}  // namespace zub::render
