#pragma once
// Off-screen colour images the renderer draws the scene viewport and the camera
// preview into, shown by the window's interface painter under a texture number;
// the copy of a presented frame for --screenshot; and the clear-colour helper.

#include <array>
#include <cstdint>
#include <optional>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/ui_painter.hpp"

namespace zub::editor {

inline constexpr std::uint32_t view_target_max_side = 8192;

struct ViewTarget {
  std::optional<std::uint64_t> texture;  // the painter's number, from the first image on
  std::optional<graphics::GpuImage> image;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

ViewTarget create_view_target();
// Clamps to 1 .. 8192; true when a new image was made (its contents and layout undefined).
Result<bool> resize_view_target(ViewTarget& target, const graphics::Gfx& gfx, render::UiPainter& painter,
                                std::uint32_t width, std::uint32_t height);
void release_view_target(ViewTarget& target, const graphics::Gfx& gfx);

struct FrameCapture {
  graphics::GpuBuffer buffer;  // width x height x 4 bytes, host readable
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// Records the copy of a colour image in COLOR_ATTACHMENT_OPTIMAL (left in it) into a new buffer.
Result<FrameCapture> record_frame_capture(const graphics::Gfx& gfx, VkCommandBuffer cmd, VkImage image,
                                          std::uint32_t width, std::uint32_t height);

std::array<float, 4> srgb_to_linear(std::array<float, 4> rgba);

}  // namespace zub::editor
