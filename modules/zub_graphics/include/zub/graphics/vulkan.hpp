#pragma once
// Vulkan through volk: the loader is opened at run time and every function is a
// pointer that create_gfx fills. Include this instead of <vulkan/vulkan.h>.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <volk.h>

#include <string>

// Vulkan create-info records are written as `VkThing info{VK_STRUCTURE_TYPE_THING};`,
// naming only the type and leaving the rest zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "zub/core/error.hpp"

namespace zub::graphics {

// "VK_ERROR_DEVICE_LOST", or the number for a result this table does not know.
std::string vk_result_name(VkResult result);

// A Vulkan failure as an error value (its text is the result's name).
Error vk_error(VkResult result);

// Enumerant names without prefix and suffix, for log lines ("B8G8R8A8_SRGB", "MAILBOX").
std::string format_name(VkFormat format);
std::string present_mode_name(VkPresentModeKHR mode);

}  // namespace zub::graphics
