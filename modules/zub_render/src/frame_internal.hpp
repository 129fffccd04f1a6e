#pragma once
// Shared by the frame, main-pass and batch source units of the renderer.

#include <cmath>
#include <cstdint>

#include "zub/core/math.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/records.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/draw/frame_lights.hpp"

namespace zub::render {

// Right-handed look-at (world to view).
Mat4 look_at_rh(Vec3 eye, Vec3 target, Vec3 up);

// The main pass of one view (draw_scene); returns the index of the view targets used.
Result<size_t> draw_scene(VulkanRenderer& renderer, graphics::Gfx& gfx, VkCommandBuffer cmd, uint32_t slot,
                          const FrameTarget& target, const SceneView& view, const ecs::World& world, bool keep_depth,
                          const FrameShadow& shadow);


// Barrier helpers with the colour and depth aspects spelled out once.
void color_barrier(const graphics::Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access);
void depth_barrier(const graphics::Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access);

void write_frame_uniforms(VulkanRenderer& renderer, uint64_t offset, const Frame& frame);

}  // namespace zub::render
