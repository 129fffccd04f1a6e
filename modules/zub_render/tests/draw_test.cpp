// Draws the built-in cube with the renderer's own pipeline, layouts and sets
// into an offscreen target and reads the pixels back.
#include <gtest/gtest.h>

#include <cstring>

#include "zub/graphics/onetime.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/render/records.hpp"
#include "zub/render/vulkan.hpp"

using namespace zub::render;
using namespace zub::graphics;
using zub::graphics::testing::GpuTest;

namespace {

// The attachments, viewport, scissor, copy region and readback buffer share this side length, so
// the picture is 16 * 16 * 4 = 1024 bytes.
constexpr uint32_t size = 16;

// Allocates one set from the renderer's pool and fills binding 2 alone. The test never frees the
// set, so it lives as long as the pool does. The mask must be in the shader-read layout by the
// time a draw uses the set, because the descriptor records that layout without performing a
// transition.
zub::Result<VkDescriptorSet> scene_inputs_set(VulkanRenderer& r, const Gfx& gfx, VkImageView mask) {
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = r.descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &r.scene_inputs_set_layout;
  VkDescriptorSet set;
  if (VkResult e = vkAllocateDescriptorSets(gfx.device, &ai, &set); e != VK_SUCCESS)
    return std::unexpected(vk_error(e));
  // A sampled-image descriptor carries no sampler, so the null handle here is ignored by Vulkan.
  VkDescriptorImageInfo image{VK_NULL_HANDLE, mask, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = set;
  write.dstBinding = 2;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  write.pImageInfo = &image;
  vkUpdateDescriptorSets(gfx.device, 1, &write, 0, nullptr);
  return set;
}

}  // namespace

TEST_F(GpuTest, CubeDrawsItsColourWithLightingOff) {
  Gfx& g = gfx();
  auto made = create_renderer(g);
  ASSERT_TRUE(made) << made.error().chain();
  VulkanRenderer& r = *made;
  constexpr VkFormat format = VK_FORMAT_R8G8B8A8_SRGB;
  auto pipelines = create_pipelines(r, g, format);
  ASSERT_TRUE(pipelines) << pipelines.error().chain();
  // The colour and depth attachments are created with the renderer's sample count, since Vulkan
  // wants attachments and the pipeline drawing into them to agree on it.
  auto samples = static_cast<VkSampleCountFlagBits>(r.sample_count);

  auto color = create_image(g, size, size, format, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, samples, "msaa color");
  auto resolved = create_image(g, size, size, format,
                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                               VK_SAMPLE_COUNT_1_BIT, "resolved");
  auto depth = create_image(g, size, size, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, samples,
                            "depth");
  auto shadow = create_image(g, 1, 1, VK_FORMAT_D32_SFLOAT,
                             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                             VK_SAMPLE_COUNT_1_BIT, "shadow map");
  const uint8_t lit[4] = {255, 255, 255, 255};
  auto mask = create_texture(g, 1, 1, lit, false, "shadow mask");
  auto readback = create_buffer(g, size * size * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback, "readback");
  ASSERT_TRUE(color && resolved && depth && shadow && mask && readback);

  // No pass here writes the shadow map. This submission just gives it the layout that the
  // descriptor below promises, and its one texel keeps an undefined value.
  ASSERT_TRUE(submit_now(g, [&](VkCommandBuffer cmd) {
    image_barrier(g, cmd, shadow->handle, VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
  }));
  // Binding 1 of the frame set is written before the draw is recorded: an ordinary descriptor set
  // must not change between being bound in a command buffer and that buffer finishing.
  VkDescriptorImageInfo shadow_info{VK_NULL_HANDLE, shadow->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = r.frame_set;
  write.dstBinding = 1;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  write.pImageInfo = &shadow_info;
  vkUpdateDescriptorSets(g.device, 1, &write, 0, nullptr);
  auto inputs = scene_inputs_set(r, g, mask->view);
  ASSERT_TRUE(inputs);

  // View-projection and model are both identity, so the cube's own coordinates are its clip
  // coordinates and it lands in the middle of the target without a camera.
  Frame frame{};
  frame.view_proj = zub::Mat4{};
  frame.params = {0, 0, 0, 0};  // lighting off: the draw shows texture times colour
  // The record goes to offset 0 of the uniform buffer, which is where the dynamic offset of 0
  // points when the sets are bound. The two must change together.
  write_buffer(r.frame_uniforms, 0, std::as_bytes(std::span(&frame, 1)));
  Push push{};
  push.model = zub::Mat4{};
  push.color = {1.0f, 0.5f, 0.25f, 1.0f};
  push.extra = {-1, 0, 0, 0};  // two-sided
  const GpuMesh& cube = r.shape_meshes.at(0);

  auto drawn = submit_now(g, [&](VkCommandBuffer cmd) {
    const VkPipelineStageFlags out = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Coming from the undefined layout discards the old contents, which is fine because the pass
    // clears or resolves over them.
    for (const GpuImage* image : {&*color, &*resolved})
      image_barrier(g, cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, out, 0, out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    // Depth may be tested and written either before or after the fragment shader, so the barrier
    // covers both test stages.
    image_barrier(g, cmd, depth->handle, VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0,
                  VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT);

    VkRenderingAttachmentInfo color_attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color_attachment.imageView = color->view;
    color_attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Vulkan allows a resolve only from a multisampled attachment, so with one sample the resolve
    // fields stay zero and the pass writes the colour image alone.
    if (samples != VK_SAMPLE_COUNT_1_BIT) {
      color_attachment.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
      color_attachment.resolveImageView = resolved->view;
      color_attachment.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    color_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color_attachment.clearValue.color = {{0, 0, 0, 1}};
    VkRenderingAttachmentInfo depth_attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth_attachment.imageView = depth->view;
    depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth_attachment.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {size, size}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color_attachment;
    info.pDepthAttachment = &depth_attachment;
    vkCmdBeginRendering(cmd, &info);
    VkViewport viewport{0, 0, float(size), float(size), 0, 1};
    VkRect2D scissor{{0, 0}, {size, size}};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, (*pipelines)->mesh);
    // The array order is the set number in the pipeline layout: frame is 0, texture is 1, scene
    // inputs are 2. One dynamic offset is passed, so exactly one binding among the three sets may
    // be a dynamic buffer.
    VkDescriptorSet sets[] = {r.frame_set, r.white_set, *inputs};
    uint32_t dynamic_offset = 0;
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 0, 3, sets, 1, &dynamic_offset);
    vkCmdPushConstants(cmd, r.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(Push), &push);
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &cube.vertex_buffer.handle, &offset);
    vkCmdBindIndexBuffer(cmd, cube.index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(cmd, cube.index_count, 1, 0, 0, 0);
    vkCmdEndRendering(cmd);

    const GpuImage& shown = samples != VK_SAMPLE_COUNT_1_BIT ? *resolved : *color;
    // Resolve writes count as colour attachment writes in the colour output stage, so this one
    // barrier makes either a drawn or a resolved image ready for the copy.
    image_barrier(g, cmd, shown.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    // A zero row length means tightly packed rows, here 16 * 4 = 64 bytes. The pixel lookup below
    // depends on that.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {size, size, 1};
    vkCmdCopyImageToBuffer(cmd, shown.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->handle, 1, &region);
  });
  ASSERT_TRUE(drawn) << drawn.error().chain();

  // The mapped memory is read as soon as submit_now has returned, so this relies on that call
  // waiting until the GPU has finished the copy.
  const auto* pixels = static_cast<const uint8_t*>(readback->allocation->mapped);
  // Finds the first of a pixel's four bytes: at(8, 8) is (8 * 16 + 8) * 4 = byte 544.
  auto at = [&](uint32_t x, uint32_t y) { return pixels + (y * size + x) * 4; };
  const uint8_t* centre = at(size / 2, size / 2);
  EXPECT_EQ(centre[0], 255);
  EXPECT_NEAR(centre[1], 188, 3);  // linear 0.5 in sRGB
  EXPECT_NEAR(centre[2], 137, 3);  // linear 0.25 in sRGB
  EXPECT_EQ(centre[3], 255);
  // The bytes are promoted to int before adding, so the sum cannot wrap round to 0. Alpha is left
  // out because the clear colour sets it to 1.
  const uint8_t* corner = at(0, 0);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the cube covers only the middle of the target";

  for (GpuImage* image : {&*color, &*resolved, &*depth, &*shadow, &*mask}) destroy_image(g, *image);
  destroy_buffer(g, *readback);
  destroy_renderer(r, g);
}
