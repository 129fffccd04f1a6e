#pragma once
// The graphics device of one program run: loader, instance, chosen GPU, logical
// device with its one queue, the shared GPU memory allocator and a command pool
// for one-shot work. Everything else is made on a Gfx and destroyed before it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/graphics/vulkan.hpp"

namespace zub::graphics {

class GpuAllocator;

// The window system a Gfx presents to; it picks the instance's surface extensions.
enum class DisplayKind : uint8_t { Windows, Xlib, Xcb, Wayland, Android, AppKit, UIKit, Other };

struct Gfx {
  std::string device_name;
  std::optional<VkFormat> depth_stencil_format;
  uint64_t scratch_alignment = 1;
  uint32_t sample_count = 1;
  uint32_t shader_group_handle_size = 0;
  uint32_t shader_group_handle_alignment = 1;
  uint32_t shader_group_base_alignment = 1;
  uint32_t max_ray_recursion_depth = 0;
  float timestamp_period = 0.0f;
  bool fill_mode_non_solid = false;
  bool ray_tracing_pipeline = false;
  bool ray_query = false;
  bool geometry_shader = false;
  bool depth_clamp = false;
  // The device draws on the processor: its present waits for the drawing to finish.
  bool software = false;
  // Function tables live in volk's globals: instance and device functions are loaded
  // for this Gfx when it is made, so one Gfx is alive at a time.
  VkInstance instance = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  std::optional<VkDebugUtilsMessengerEXT> debug_messenger;
  bool surface_functions = false;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  bool swapchain_functions = false;
  VkQueue queue = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  uint32_t api_version = 0;
  std::shared_ptr<GpuAllocator> allocator;

  Gfx() = default;
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;
  ~Gfx();  // runs destroy_gfx
};

// Makes the device; `display` is absent for a headless run.
Result<std::unique_ptr<Gfx>> create_gfx(std::optional<DisplayKind> display, std::string_view application_name);

// Waits for the device and releases it; a second call does nothing.
void destroy_gfx(Gfx& gfx);

// One image memory barrier for mip 0, layer 0 of `image`.
void image_barrier(const Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect,
                   VkImageLayout old_layout, VkImageLayout new_layout, VkPipelineStageFlags src_stage,
                   VkAccessFlags src_access, VkPipelineStageFlags dst_stage, VkAccessFlags dst_access);

// Instance extensions a display kind needs; nothing for an unknown kind.
std::optional<std::pair<const char*, const char*>> surface_extensions(DisplayKind kind);

// Error-severity messages the debug messenger has seen in this process (tests fail on any).
uint64_t validation_error_count();
// Warning-severity messages (performance hints included) seen in this process.
uint64_t validation_warning_count();

// What the GPU choice looks at; `choose_device` returns the index of the winner:
// Vulkan 1.3, a graphics queue, the swapchain extension when presenting, and the
// best type (discrete, integrated, virtual, then the rest), the first of equals.
struct DeviceCandidate {
  uint32_t api_version = 0;
  bool has_swapchain = false;
  std::optional<uint32_t> graphics_family;
  VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};
std::optional<size_t> choose_device(std::span<const DeviceCandidate> candidates, bool presenting);

// 4 when colour and depth targets both allow it, else 2, else 1.
uint32_t pick_sample_count(VkSampleCountFlags color, VkSampleCountFlags depth);

// Exactly "1" or "true" turns validation on.
bool validation_requested(const std::optional<std::string>& value);

}  // namespace zub::graphics
