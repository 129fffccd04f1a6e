#pragma once
// Throw-away command buffers for work outside frame recording: record, submit,
// wait for the fence. For uploads and set-up, never per frame.

#include <functional>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"

namespace zub::graphics {

// Records `record` into a one-time command buffer from the Gfx pool and waits for it.
Result<void> submit_now(const Gfx& gfx, const std::function<void(VkCommandBuffer)>& record);

// The name the player and the post passes know it by.
inline Result<void> run_one_time_commands(const Gfx& gfx, const std::function<void(VkCommandBuffer)>& record) {
  return submit_now(gfx, record);
}

Result<void> copy_buffer_now(const Gfx& gfx, VkBuffer src, VkBuffer dst, VkDeviceSize size);

// UNDEFINED to SHADER_READ_ONLY_OPTIMAL, colour aspect.
Result<void> transition_image_now(const Gfx& gfx, VkImage image);

}  // namespace zub::graphics
