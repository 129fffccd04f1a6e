/*
 * Turns Vulkan result codes, formats and present modes into readable text. Constant tables pair
 * enum values with names, and one template searches whichever table it is given, falling back to
 * the decimal number for a value without a row. vk_error() builds on the result names to make the
 * Error that failed Vulkan calls are reported with.
 */
#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "zub/graphics/vulkan.hpp"

namespace zub::graphics {

namespace {

// One table row. The name is a view of a string literal, so a table owns no memory and can be
// constexpr.
template <class T>
struct Named {
  T value;
  std::string_view name;
};

constexpr Named<VkResult> result_names[] = {
    {VK_SUCCESS, "VK_SUCCESS"},
    {VK_NOT_READY, "VK_NOT_READY"},
    {VK_TIMEOUT, "VK_TIMEOUT"},
    {VK_INCOMPLETE, "VK_INCOMPLETE"},
    {VK_SUBOPTIMAL_KHR, "VK_SUBOPTIMAL_KHR"},
    {VK_ERROR_OUT_OF_HOST_MEMORY, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
    {VK_ERROR_INITIALIZATION_FAILED, "VK_ERROR_INITIALIZATION_FAILED"},
    {VK_ERROR_DEVICE_LOST, "VK_ERROR_DEVICE_LOST"},
    {VK_ERROR_MEMORY_MAP_FAILED, "VK_ERROR_MEMORY_MAP_FAILED"},
    {VK_ERROR_LAYER_NOT_PRESENT, "VK_ERROR_LAYER_NOT_PRESENT"},
    {VK_ERROR_EXTENSION_NOT_PRESENT, "VK_ERROR_EXTENSION_NOT_PRESENT"},
    {VK_ERROR_FEATURE_NOT_PRESENT, "VK_ERROR_FEATURE_NOT_PRESENT"},
    {VK_ERROR_INCOMPATIBLE_DRIVER, "VK_ERROR_INCOMPATIBLE_DRIVER"},
    {VK_ERROR_TOO_MANY_OBJECTS, "VK_ERROR_TOO_MANY_OBJECTS"},
    {VK_ERROR_FORMAT_NOT_SUPPORTED, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
    {VK_ERROR_FRAGMENTED_POOL, "VK_ERROR_FRAGMENTED_POOL"},
    {VK_ERROR_OUT_OF_POOL_MEMORY, "VK_ERROR_OUT_OF_POOL_MEMORY"},
    {VK_ERROR_SURFACE_LOST_KHR, "VK_ERROR_SURFACE_LOST_KHR"},
    {VK_ERROR_NATIVE_WINDOW_IN_USE_KHR, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
    {VK_ERROR_INCOMPATIBLE_DISPLAY_KHR, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {VK_ERROR_UNKNOWN, "VK_ERROR_UNKNOWN"},
};

// Format names leave out the VK_FORMAT_ prefix, whereas result names keep their full spelling.
constexpr Named<VkFormat> format_names[] = {
    {VK_FORMAT_UNDEFINED, "UNDEFINED"},
    {VK_FORMAT_B8G8R8A8_SRGB, "B8G8R8A8_SRGB"},
    {VK_FORMAT_B8G8R8A8_UNORM, "B8G8R8A8_UNORM"},
    {VK_FORMAT_R8G8B8A8_SRGB, "R8G8B8A8_SRGB"},
    {VK_FORMAT_R8G8B8A8_UNORM, "R8G8B8A8_UNORM"},
    {VK_FORMAT_A8B8G8R8_SRGB_PACK32, "A8B8G8R8_SRGB_PACK32"},
    {VK_FORMAT_A8B8G8R8_UNORM_PACK32, "A8B8G8R8_UNORM_PACK32"},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, "A2B10G10R10_UNORM_PACK32"},
    {VK_FORMAT_A2R10G10B10_UNORM_PACK32, "A2R10G10B10_UNORM_PACK32"},
    {VK_FORMAT_R16G16B16A16_SFLOAT, "R16G16B16A16_SFLOAT"},
    {VK_FORMAT_R5G6B5_UNORM_PACK16, "R5G6B5_UNORM_PACK16"},
    {VK_FORMAT_B5G6R5_UNORM_PACK16, "B5G6R5_UNORM_PACK16"},
    {VK_FORMAT_D32_SFLOAT, "D32_SFLOAT"},
    {VK_FORMAT_D32_SFLOAT_S8_UINT, "D32_SFLOAT_S8_UINT"},
    {VK_FORMAT_D24_UNORM_S8_UINT, "D24_UNORM_S8_UINT"},
    {VK_FORMAT_D16_UNORM_S8_UINT, "D16_UNORM_S8_UINT"},
};

constexpr Named<VkPresentModeKHR> present_mode_names[] = {
    {VK_PRESENT_MODE_IMMEDIATE_KHR, "IMMEDIATE"},
    {VK_PRESENT_MODE_MAILBOX_KHR, "MAILBOX"},
    {VK_PRESENT_MODE_FIFO_KHR, "FIFO"},
    {VK_PRESENT_MODE_FIFO_RELAXED_KHR, "FIFO_RELAXED"},
};

// A linear search in which the first matching row wins. The array length is deduced, so adding a
// row needs no other change.
template <class T, size_t N>
std::string name_in(const Named<T> (&table)[N], T value) {
  for (const auto& row : table)
    if (row.value == value) return std::string(row.name);
  // Values missing from the table still give distinct text: VK_EVENT_SET becomes "3" and
  // VK_FORMAT_R8_UNORM becomes "9". The signed cast keeps negative error codes negative.
  return fmt::format("{}", static_cast<long long>(value));
}

}  // namespace

std::string vk_result_name(VkResult result) { return name_in(result_names, result); }
// Carries only the result name; callers add what they were doing through context().
Error vk_error(VkResult result) { return Error(vk_result_name(result)); }
std::string format_name(VkFormat format) { return name_in(format_names, format); }
std::string present_mode_name(VkPresentModeKHR mode) { return name_in(present_mode_names, mode); }

}  // namespace zub::graphics
