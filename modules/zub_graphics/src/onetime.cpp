/*
 * Runs small pieces of GPU work synchronously: commands are recorded, submitted and waited for
 * before the call returns. The buffer copy and the image transition are thin recorders on top of
 * submit_now(), which uses the command pool and queue that create_gfx() set up.
 */
#include "zub/graphics/onetime.hpp"

namespace zub::graphics {

// `record` runs once, between begin and end, and must only add commands to the buffer it receives.
Result<void> submit_now(const Gfx& gfx, const std::function<void(VkCommandBuffer)>& record) {
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = gfx.command_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateCommandBuffers(gfx.device, &ai, &cmd); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  // Starts null so that release() can serve failures both before and after the fence is created.
  VkFence fence = VK_NULL_HANDLE;
  auto release = [&] {
    if (fence) vkDestroyFence(gfx.device, fence, nullptr);
    vkFreeCommandBuffers(gfx.device, gfx.command_pool, 1, &cmd);
  };
  auto failed = [&](VkResult r) -> Result<void> {
    release();
    return std::unexpected(vk_error(r));
  };

  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (VkResult r = vkBeginCommandBuffer(cmd, &bi); r != VK_SUCCESS) return failed(r);
  record(cmd);
  if (VkResult r = vkEndCommandBuffer(cmd); r != VK_SUCCESS) return failed(r);
  VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (VkResult r = vkCreateFence(gfx.device, &fi, nullptr, &fence); r != VK_SUCCESS) return failed(r);
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  if (VkResult r = vkQueueSubmit(gfx.queue, 1, &si, fence); r != VK_SUCCESS) return failed(r);
  // Waits without a time limit. The command buffer and whatever it refers to may be freed only
  // once the GPU is done with them.
  if (VkResult r = vkWaitForFences(gfx.device, 1, &fence, VK_TRUE, UINT64_MAX); r != VK_SUCCESS) return failed(r);
  release();
  return {};
}

Result<void> copy_buffer_now(const Gfx& gfx, VkBuffer src, VkBuffer dst, VkDeviceSize size) {
  return submit_now(gfx, [&](VkCommandBuffer cmd) {
    // Source and destination offsets are both 0, so both buffers must hold at least `size` bytes.
    VkBufferCopy region{0, 0, size};
    vkCmdCopyBuffer(cmd, src, dst, 1, &region);
  });
}

Result<void> transition_image_now(const Gfx& gfx, VkImage image) {
  return submit_now(gfx, [&](VkCommandBuffer cmd) {
    // An old layout of UNDEFINED lets the driver discard the image's contents, so this suits a new
    // image, not one already filled.
    image_barrier(gfx, cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
  });
}

}  // namespace zub::graphics
