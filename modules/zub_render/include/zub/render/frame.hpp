#pragma once
// Frame rendering: what a view is rendered into (FrameTarget), the view's inputs
// (SceneView), the per-call uniform slot, render_frame itself, and the off-screen
// render (target image, one frame, read back into RGBA bytes).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::render {

struct VulkanRenderer;

struct FrameTarget {
  VkImage image = VK_NULL_HANDLE;  // in COLOR_ATTACHMENT_OPTIMAL on entry and on return
  VkImageView view = VK_NULL_HANDLE;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = VK_FORMAT_UNDEFINED;
};

struct FrameShadow {
  bool has_shadow_map = false;
  Mat4 light_view_proj = zero_matrix();
  uint32_t shadow_light = 0;  // 0 none, 1 the main light, 2 + n extra light n
  // The stencil shadow-volume mask of this view and the mask channel of each light.
  VkImageView volume_mask = VK_NULL_HANDLE;
  uint64_t volume_mask_generation = 0;  // tells a new mask from an old one given the same handle
  std::vector<std::pair<ecs::Entity, uint32_t>> volume_channels;

  static constexpr Mat4 zero_matrix() {
    Mat4 m;
    for (float& v : m.m) v = 0;
    return m;
  }
};

// Calls with one frame index that may record: every call owns one uniform slot,
// and the uniform regions of a slot are written while the frame is recorded, so
// a further call would overwrite what an earlier one still has to read.
inline constexpr uint32_t views_per_frame = 4;

// (frame_index & 1) * 4 + min(renders before this call, 3).
uint32_t uniform_slot(uint64_t frame_index, uint32_t renders_before);

// The view used when the world has no usable camera: the origin seen from
// (0, 2, 8), 50 degrees vertical field of view, near 0.05, far 500.
SceneView default_scene_view(float aspect);

// Records the frame of one view into `command_buffer` (recording; nothing is
// submitted). The target stays in COLOR_ATTACHMENT_OPTIMAL.
Result<void> render_frame(VulkanRenderer& renderer, graphics::Gfx& gfx, VkCommandBuffer command_buffer,
                          uint64_t frame_index, const FrameTarget& target, const SceneView& view,
                          const ecs::World& world);

// The image's pixels, `layout` before and after; width x height x 4 bytes.
Result<std::vector<uint8_t>> read_back_image(const graphics::GpuImage& image, const graphics::Gfx& gfx,
                                             VkImageLayout layout);

// Alpha 255 in every pixel of RGBA bytes. A written screenshot is what a screen shows,
// which has no transparency, whatever alpha blended items left in the image.
void make_opaque(std::span<uint8_t> rgba);

// The colour format of render_offscreen's image.
inline constexpr VkFormat offscreen_format = VK_FORMAT_R8G8B8A8_SRGB;

// One frame of the view and the world's interface into a new offscreen_format image
// of that size, read back as RGBA bytes, rows from the top.
Result<std::vector<uint8_t>> render_offscreen(VulkanRenderer& renderer, graphics::Gfx& gfx, const SceneView& view,
                                              const ecs::World& world, uint32_t width, uint32_t height);

// Builds the pipelines an off-screen frame draws its scene with (unless the scene has
// post passes, which draw it into their own format), so that a run can build them
// while its world loads. A failure is not kept: the frame tries again and reports it.
void prepare_offscreen(VulkanRenderer& renderer, const graphics::Gfx& gfx);

// Draws a frame of a few built-in shapes at the size of the picture to come and lets it
// go, so that a run can do a first frame's work while its world loads: the targets of
// that size, the device's own first-frame memory, which the software device's
// rasterising threads otherwise fault in together, page by page, in the real frame, and
// its first draws of models.
// Nothing is reported: what fails here the real frame meets again and reports.
void warm_offscreen(VulkanRenderer& renderer, graphics::Gfx& gfx, uint32_t width, uint32_t height);

}  // namespace zub::render
