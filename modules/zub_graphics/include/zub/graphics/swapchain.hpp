#pragma once
// The window surface, its swapchain with two frames in flight, and the hand-out
// and presentation of one image per frame. Drawing uses dynamic rendering.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"

namespace zub::graphics {

// The native handles of one window: Xlib (Display*, Window), XCB (connection, window),
// Wayland (wl_display*, wl_surface*), Windows (HINSTANCE, HWND).
struct WindowHandle {
  DisplayKind kind = DisplayKind::Other;
  void* display = nullptr;
  uint64_t window = 0;
};

struct FrameSlot {
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  VkSemaphore image_available = VK_NULL_HANDLE;
};

struct Extent {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Swapchain {
  std::vector<VkImage> images;
  std::vector<VkImageView> image_views;
  std::vector<VkSemaphore> render_finished;
  std::array<FrameSlot, 2> frames{};
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  Extent extent;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  uint32_t frame_slot = 0;
  uint32_t requested_width = 0;
  uint32_t requested_height = 0;
  VkFormat format = VK_FORMAT_UNDEFINED;
  bool vsync = true;
  bool transparent = false;
  bool stale = true;
  VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR;  // of the current handle
  // Asked between short waits for a frame the device is still drawing (a heavy shader
  // can hold one for many seconds); false gives the wait up, so that a close can run.
  // Unset: the waits are the driver's own, without end.
  std::function<bool()> keep_waiting;
  // The last acquire or present gave up its wait: the frame was not shown, and the
  // next acquire rebuilds the swapchain once the device is done.
  bool gave_up = false;
};

struct AcquiredFrame {
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  uint32_t frame_slot = 0;
  VkImage image = VK_NULL_HANDLE;
  VkImageView image_view = VK_NULL_HANDLE;
  Extent extent;
  uint32_t image_index = 0;
  VkFormat format = VK_FORMAT_UNDEFINED;
};

Result<VkSurfaceKHR> create_surface(const Gfx& gfx, const WindowHandle& window);
Result<Swapchain> new_swapchain(const Gfx& gfx, VkSurfaceKHR surface, uint32_t width, uint32_t height, bool vsync,
                                bool transparent);
Result<void> create_swapchain(Swapchain& swapchain, const Gfx& gfx, VkColorSpaceKHR color_space);
Result<std::optional<AcquiredFrame>> acquire_frame(Swapchain& swapchain, const Gfx& gfx);
Result<void> present_frame(Swapchain& swapchain, const Gfx& gfx, const AcquiredFrame& frame);
void destroy_swapchain_views(Swapchain& swapchain, const Gfx& gfx);
// Views, slots, pool, swapchain, then the surface.
void destroy_swapchain(Swapchain& swapchain, const Gfx& gfx);

// The choices of the swapchain, apart so they can be checked without a window.
std::optional<VkSurfaceFormatKHR> choose_surface_format(std::span<const VkSurfaceFormatKHR> formats);
VkPresentModeKHR choose_present_mode(bool vsync, std::span<const VkPresentModeKHR> modes);
VkCompositeAlphaFlagBitsKHR choose_composite_alpha(bool transparent, VkCompositeAlphaFlagsKHR supported);
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps);
Extent choose_extent(const VkSurfaceCapabilitiesKHR& caps, uint32_t width, uint32_t height);

}  // namespace zub::graphics
