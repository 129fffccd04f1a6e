/*
 * Manages the off-screen image a viewport is drawn into and shown from as a painter texture, and
 * records copies of a rendered image into a readable buffer. The texture id outlives the image:
 * resizing and releasing replace or drop the image but keep the id.
 */
#include "zub/editor/shell/view_target.hpp"

#include <algorithm>
#include <cmath>

namespace zub::editor {

using namespace zub::graphics;

ViewTarget create_view_target() { return ViewTarget{}; }

Result<bool> resize_view_target(ViewTarget& t, const Gfx& gfx, render::UiPainter& painter, std::uint32_t width,
                                std::uint32_t height) {
  // A collapsed viewport of 0 by 0 becomes 1 by 1, because Vulkan does not allow an image without
  // extent.
  std::uint32_t w = std::clamp<std::uint32_t>(width, 1, view_target_max_side);
  std::uint32_t h = std::clamp<std::uint32_t>(height, 1, view_target_max_side);
  // False means the image was kept; true means it is new and has no contents yet.
  if (t.image && t.width == w && t.height == h) return false;
  // Earlier frames may still be using the old image, which must not be destroyed before the device
  // has finished with it.
  vkDeviceWaitIdle(gfx.device);
  if (t.image) destroy_image(gfx, *t.image);
  t.image.reset();
  auto image = create_image(gfx, w, h, VK_FORMAT_R8G8B8A8_SRGB,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT,
                            "viewport");
  if (!image) return std::unexpected(image.error());
  if (!t.texture) t.texture = painter.next_user_texture();
  if (auto shown = painter.set_external_texture(*t.texture, image->view); !shown) {
    // The new image is not yet stored in t, so it has to be destroyed here. The target is left
    // without an image, and the next call tries again.
    destroy_image(gfx, *image);
    return std::unexpected(shown.error());
  }
  t.image = *image;
  t.width = w;
  t.height = h;
  return true;
}

// Does not wait for the device, so the caller must make sure no submitted work still uses the
// image.
void release_view_target(ViewTarget& t, const Gfx& gfx) {
  if (t.image) destroy_image(gfx, *t.image);
  t.image.reset();
  t.width = t.height = 0;
}

// Only records the copy: the pixels can be read once the command buffer has been submitted and has
// finished. The image must arrive in the colour attachment layout. The returned capture carries
// the buffer, 1920 * 1080 * 4 = 8294400 bytes for a full HD frame.
Result<FrameCapture> record_frame_capture(const Gfx& gfx, VkCommandBuffer cmd, VkImage image, std::uint32_t width,
                                          std::uint32_t height) {
  auto buffer = create_buffer(gfx, std::uint64_t{width} * height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              MemoryUse::Readback, "capture");
  if (!buffer) return std::unexpected(buffer.error());
  image_barrier(gfx, cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
  // The zero row length and image height mean tightly packed rows, which matches the buffer's
  // size.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {width, height, 1};
  vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->handle, 1, &region);
  // Back to where presentation expects it.
  image_barrier(gfx, cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  return FrameCapture{*buffer, width, height};
}

// Alpha is already linear and stays as it is; a colour channel of 0.5 becomes about 0.214.
std::array<float, 4> srgb_to_linear(std::array<float, 4> c) {
  for (int i = 0; i < 3; ++i)
    c[i] = c[i] <= 0.04045f ? c[i] / 12.92f : std::pow((c[i] + 0.055f) / 1.055f, 2.4f);
  return c;
}

}  // namespace zub::editor
