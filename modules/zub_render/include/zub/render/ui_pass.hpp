#pragma once
// The interface painter: Dear ImGui-style draw lists (20-byte vertices, u32
// indices counting from 0 within each mesh, a clip rectangle in points, one
// texture per mesh, premultiplied colours) drawn over a finished target with one
// pipeline per target format on dynamic rendering. It knows no game types, so
// the editor paints its own windows with it; the game's UiFrame goes through
// draw_ui_overlay.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/frame.hpp"

namespace zub::render {

struct UiPaintVertex {
  float x = 0, y = 0;  // points
  float u = 0, v = 0;
  uint8_t color[4] = {0, 0, 0, 0};  // sRGB, premultiplied
};
static_assert(sizeof(UiPaintVertex) == 20);

struct UiPush {
  float screen[2] = {0, 0};
  uint32_t flags = 0;
  uint32_t pad = 0;
};
static_assert(sizeof(UiPush) == 16);

inline constexpr uint32_t ui_flag_encode_srgb = 1;     // the target is not an sRGB format
inline constexpr uint32_t ui_flag_straight_alpha = 2;  // project image: premultiply in the shader
inline constexpr uint32_t ui_flag_straight_vertex = 4; // straight vertex colours (Dear ImGui's)
inline constexpr uint32_t ui_flag_opaque_texture = 8;  // the texture's alpha is taken as 1

struct UiPaintMesh {
  std::span<const UiPaintVertex> vertices;
  std::span<const uint32_t> indices;
  std::array<float, 4> clip{0, 0, 0, 0};  // x0, y0, x1, y1 in points
  VkDescriptorSet texture = VK_NULL_HANDLE;  // a set of the painter's texture layout
  bool straight_alpha = false;
  bool straight_vertex = false;
  // A picture shown as a screen shows it (a view's image): its alpha is not painted.
  // With opaque vertex colours too, it covers what lies below and draws unblended.
  bool opaque_texture = false;
};

struct UiPaintList {
  std::vector<UiPaintMesh> meshes;  // paint order
  float screen[2] = {0, 0};         // points
  float pixels_per_point = 1;
  std::optional<std::array<float, 4>> clear;  // linear colour the target is cleared to first
};

struct UiBufferSlot {
  std::optional<graphics::GpuBuffer> vertices;  // "ui vertices"
  std::optional<graphics::GpuBuffer> indices;   // "ui indices"
};

struct UiFontAtlasTexture {
  uint64_t version = 0;
  graphics::GpuImage image;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

struct UiPassState {
  std::array<UiBufferSlot, 2> slots;
  std::optional<UiFontAtlasTexture> font_atlas;
  std::map<std::pair<uint32_t, bool>, VkPipeline> pipelines;  // by target format and blending
  VkShaderModule shader = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
};

// The shader module "zub ui" and a layout over `texture_set_layout` (image at
// binding 0, sampler at binding 1) with the 16-byte push range.
Result<UiPassState> create_ui_pass(const graphics::Gfx& gfx, VkDescriptorSetLayout texture_set_layout);
// Pipelines, slot buffers and shader; the atlas belongs to whoever made its set.
void destroy_ui_pass(UiPassState& pass, const graphics::Gfx& gfx);

// 0 for R8G8B8A8_SRGB, B8G8R8A8_SRGB and A8B8G8R8_SRGB_PACK32, else the encode flag.
uint32_t ui_target_flags(uint32_t format);
// max(next power of two >= bytes, 65536).
uint64_t ui_buffer_size(uint64_t bytes);

struct UiScissor {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};
// The clip in target pixels, cut to the target; none when nothing is left.
std::optional<UiScissor> ui_clip_to_pixels(const std::array<float, 4>& clip, const float screen[2],
                                           float pixels_per_point, uint32_t width, uint32_t height);

// Records the meshes into `command_buffer` over `target` (COLOR_ATTACHMENT_OPTIMAL,
// kept); `frame_slot` picks the buffer pair, so two frames in flight never share one.
Result<void> paint_ui(UiPassState& pass, const graphics::Gfx& gfx, VkCommandBuffer command_buffer,
                      uint32_t frame_slot, const FrameTarget& target, const UiPaintList& list);

// The game's interface (the world's UiFrame) through the renderer's painter.
Result<void> draw_ui_overlay(VulkanRenderer& renderer, graphics::Gfx& gfx, VkCommandBuffer command_buffer,
                             uint32_t frame_slot, const FrameTarget& target, const ecs::World& world);

}  // namespace zub::render
