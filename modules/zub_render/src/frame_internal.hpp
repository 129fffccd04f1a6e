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

struct DepthDraws;

// The main pass of one view (draw_scene); returns the index of the view targets used.
// `gathered`, when given, holds the view's lists and opaque batches a depth pass of the
// same frame already built; they are taken rather than built again.
Result<size_t> draw_scene(VulkanRenderer& renderer, graphics::Gfx& gfx, VkCommandBuffer cmd, uint32_t slot,
                          const FrameTarget& target, const SceneView& view, const ecs::World& world, bool keep_depth,
                          const FrameShadow& shadow, DepthDraws* gathered = nullptr);


// Barrier helpers with the colour and depth aspects spelled out once.
void color_barrier(const graphics::Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access);
void depth_barrier(const graphics::Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access);

// The light that gets the shadow map: the main light when it casts shadows and
// has colour, else the first such spot light among the first 8 extra lights.
struct ShadowLight {
  Mat4 view_proj;
  uint32_t number = 0;  // 1 the main light, 2 + n extra light n
};
std::optional<ShadowLight> shadow_light_of(const std::vector<lights::SceneLight>& lights, const SceneView& view);
Mat4 directional_shadow_matrix(const SceneView& view, Vec3 light_direction);
Mat4 spot_light_projection(float cone_degrees, float range);
Mat4 spot_shadow_matrix(Vec3 position, Vec3 direction, float cone_degrees, float range);

void write_frame_uniforms(VulkanRenderer& renderer, uint64_t offset, const Frame& frame);

// An error the game's maker should see: a line of the world's Console with the source
// "render", which the Console also logs; the renderer's own log when the world has none.
void report_to_console(ecs::World& world, const std::string& text);

}  // namespace zub::render
