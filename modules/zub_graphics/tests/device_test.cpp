/*
 * Checks the graphics module from its pure decision functions up to real GPU round trips. The
 * plain tests feed tables or literals to functions that need no device, while the fixture tests
 * take a live headless device from gfx(). The round trips share one path: the host fills memory, a
 * transfer command moves it, and read_buffer fetches the result for a byte comparison. Results are
 * asserted before they are dereferenced, and GPU objects are destroyed by hand, since
 * live-allocation counts and the leak report are checked too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "zub/graphics/onetime.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/graphics/swapchain.hpp"
#include "zub/graphics/test_device.hpp"

using namespace zub::graphics;
using zub::graphics::testing::GpuTest;

namespace {

// Copies straight from the mapped pointer, so the buffer must be host-mapped and hold at least
// size bytes; neither is checked. It does not wait for the GPU either: call it after the copy that
// fills the buffer has completed.
std::vector<std::byte> read_buffer(const GpuBuffer& buffer, size_t size) {
  std::vector<std::byte> out(size);
  std::memcpy(out.data(), buffer.allocation->mapped, size);
  return out;
}

}  // namespace

// The match is exact: no case folding and no trimming, so "TRUE" and " 1" leave validation off
// just as an unset variable does.
TEST(GfxValidation, OnlyOneOrTrueTurnItOn) {
  struct Row {
    std::optional<std::string> value;
    bool on;
  };
  const Row rows[] = {{"1", true},    {"true", true},  {"TRUE", false}, {"yes", false},
                      {" 1", false},  {"", false},     {std::nullopt, false}};
  // The fallback text tells the unset row from the empty-string row when an expectation fails.
  for (const auto& row : rows) EXPECT_EQ(validation_requested(row.value), row.on) << row.value.value_or("<unset>");
}

TEST(SurfaceExtensions, FollowTheDisplayKind) {
  EXPECT_STREQ(surface_extensions(DisplayKind::Xlib)->second, "VK_KHR_xlib_surface");
  EXPECT_STREQ(surface_extensions(DisplayKind::Windows)->second, "VK_KHR_win32_surface");
  EXPECT_STREQ(surface_extensions(DisplayKind::UIKit)->second, "VK_EXT_metal_surface");
  EXPECT_FALSE(surface_extensions(DisplayKind::Other));
}

TEST_F(GpuTest, HeadlessDeviceReportsItsCapabilities) {
  const Gfx& g = gfx();
  EXPECT_FALSE(g.device_name.empty());
  // A packed version keeps the major number above the minor and the patch, so a plain integer
  // comparison orders versions correctly.
  EXPECT_GE(g.api_version, VK_MAKE_API_VERSION(0, 1, 3, 0));
  EXPECT_TRUE(g.sample_count == 1 || g.sample_count == 2 || g.sample_count == 4);
  EXPECT_TRUE(g.depth_stencil_format.has_value());
  EXPECT_TRUE(g.debug_messenger.has_value()) << "tests run with validation on";
  EXPECT_FALSE(g.surface_functions);
  EXPECT_FALSE(g.swapchain_functions);
  EXPECT_NE(g.queue, VK_NULL_HANDLE);
  EXPECT_NE(g.command_pool, VK_NULL_HANDLE);
  // Without either ray feature the limits must hold neutral values: an alignment of 1 leaves sizes
  // and offsets unchanged when rounding up, and the other two are 0.
  if (!g.ray_tracing_pipeline && !g.ray_query) {
    EXPECT_EQ(g.scratch_alignment, 1u);
    EXPECT_EQ(g.shader_group_handle_size, 0u);
    EXPECT_EQ(g.max_ray_recursion_depth, 0u);
  }
  std::printf("GPU %s: %u samples, depth/stencil %s, non-solid fill %d, ray pipelines %d, ray queries %d, "
              "timestamp period %g\n",
              g.device_name.c_str(), g.sample_count, format_name(*g.depth_stencil_format).c_str(),
              g.fill_mode_non_solid, g.ray_tracing_pipeline, g.ray_query, g.timestamp_period);
}

TEST_F(GpuTest, BufferUploadsAndReadsBack) {
  Gfx& g = gfx();
  // A baseline to compare with at the end, so allocations that were already live do not count
  // against this test.
  size_t live = g.allocator->live_allocations();
  std::vector<uint32_t> values(1000);
  // The product wraps modulo 2^32, and because the multiplier is odd no two indices give the same
  // value: 0, 2654435761, 1013904226 and so on. A shifted or repeated range would therefore show
  // in the comparison.
  for (uint32_t i = 0; i < values.size(); ++i) values[i] = i * 2654435761u;
  // The transfer-source usage is there for the copy back out below; a storage buffer alone could
  // not be read by a transfer command.
  auto device = create_buffer_with_data<uint32_t>(g, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                  values, "values");
  ASSERT_TRUE(device) << device.error().chain();
  EXPECT_EQ(device->size, values.size() * 4);
  // Writing from the host to this buffer is a programming error, reported by an exception and not
  // through a Result. Its contents are therefore checked through a second, readback buffer.
  EXPECT_THROW(write_buffer(*device, 0, std::as_bytes(std::span(values))), std::logic_error);

  auto readback = create_buffer(g, device->size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback, "readback");
  ASSERT_TRUE(readback) << readback.error().chain();
  // The bytes are read right after this returns, so the call has to wait for the copy to finish
  // and not merely submit it.
  ASSERT_TRUE(copy_buffer_now(g, device->handle, readback->handle, device->size));
  auto bytes = read_buffer(*readback, device->size);
  EXPECT_EQ(std::memcmp(bytes.data(), values.data(), bytes.size()), 0);

  destroy_buffer(g, *device);
  destroy_buffer(g, *device);  // a second destroy does nothing
  destroy_buffer(g, *readback);
  EXPECT_EQ(g.allocator->live_allocations(), live);
}

TEST_F(GpuTest, HostWritesAndOneTimeCommandsUnderTheirServiceNames) {
  Gfx& g = gfx();
  const std::array<uint32_t, 4> values = {1, 22, 333, 4444};
  auto upload = create_buffer(g, 16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload, "upload");
  auto readback = create_buffer(g, 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback, "readback");
  ASSERT_TRUE(upload && readback);
  write_mapped_buffer(*upload, 0, std::as_bytes(std::span(values)));
  // The lambda captures the buffers by reference and its region covers all 16 bytes, four 32-bit
  // values. The helper must run it and finish the GPU work before returning, because the result is
  // read next.
  auto copied = run_one_time_commands(g, [&](VkCommandBuffer cmd) {
    VkBufferCopy region{0, 0, 16};
    vkCmdCopyBuffer(cmd, upload->handle, readback->handle, 1, &region);
  });
  ASSERT_TRUE(copied) << copied.error().chain();
  auto bytes = read_buffer(*readback, 16);
  EXPECT_EQ(std::memcmp(bytes.data(), values.data(), 16), 0);
  destroy_buffer(g, *upload);
  destroy_buffer(g, *readback);
}

// Sizes 0 and 3 both become 4, and the buffer reports the padded size, not the requested one.
// Vulkan itself does not allow a buffer of size 0.
TEST_F(GpuTest, TinyBuffersArePaddedToFourBytes) {
  Gfx& g = gfx();
  for (uint64_t size : {0u, 3u}) {
    auto b = create_buffer(g, size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, MemoryUse::Upload, "tiny");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size, 4u);
    destroy_buffer(g, *b);
  }
}

TEST_F(GpuTest, ImageUploadsAndReadsBack) {
  Gfx& g = gfx();
  // Four RGBA texels of a 2x2 image, 16 bytes. They all differ, and the last has four different
  // channel values, so swapped texels or swapped channels would fail the comparison.
  const std::array<uint8_t, 16> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40};
  auto image = create_image(g, 2, 2, VK_FORMAT_R8G8B8A8_UNORM,
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                            VK_SAMPLE_COUNT_1_BIT,
                            "round trip");
  ASSERT_TRUE(image) << image.error().chain();
  auto staging = create_buffer(g, 16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload, "staging");
  auto readback = create_buffer(g, 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback, "image readback");
  ASSERT_TRUE(staging && readback);
  write_buffer(*staging, 0, std::as_bytes(std::span(pixels)));
  auto copied = submit_now(g, [&](VkCommandBuffer cmd) {
    // The zeroed row length and image height mean tightly packed texels, which matches the 16-byte
    // buffers. The same region serves both directions of the copy.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {2, 2, 1};
    // The undefined old layout lets the driver discard what the image held, which is fine as the
    // copy overwrites all of it. Nothing earlier has to be waited for, hence top of pipe and no
    // source access.
    image_barrier(g, cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    vkCmdCopyBufferToImage(cmd, staging->handle, image->handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Makes the upload's writes visible to the read that follows and changes the layout to the one
    // a copy source needs. Without it the two copies could overlap.
    image_barrier(g, cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vkCmdCopyImageToBuffer(cmd, image->handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->handle, 1, &region);
  });
  ASSERT_TRUE(copied) << copied.error().chain();
  auto bytes = read_buffer(*readback, 16);
  EXPECT_EQ(std::memcmp(bytes.data(), pixels.data(), 16), 0);
  destroy_buffer(g, *staging);
  destroy_buffer(g, *readback);
  destroy_image(g, *image);
  destroy_image(g, *image);  // a second destroy does nothing
}

TEST_F(GpuTest, TextureIsMadeSampled) {
  const std::array<uint8_t, 4> white = {255, 255, 255, 255};
  for (bool srgb : {true, false}) {
    auto texture = create_texture(gfx(), 1, 1, white, srgb, "white");
    ASSERT_TRUE(texture) << texture.error().chain();
    EXPECT_EQ(texture->format, srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM);
    destroy_image(gfx(), *texture);
  }
}

// A 2x2 texture needs exactly 16 bytes. One byte less and one byte more are both refused, so the
// size is matched exactly and is not just a minimum.
TEST_F(GpuTest, TextureDataMustFitItsSize) {
  for (size_t size : {15u, 17u}) {
    std::vector<uint8_t> pixels(size, 255);
    auto texture = create_texture(gfx(), 2, 2, pixels, true, "wrong");
    ASSERT_FALSE(texture);
    EXPECT_EQ(texture.error().chain(), "texture data size mismatch");
  }
}

TEST(TextureSize, IsCheckedInSixtyFourBitsAgainstTheDeviceLimit) {
  struct Row {
    uint32_t width, height;
    uint64_t bytes;
    uint32_t limit;
    const char* error;  // null: accepted
  };
  // The device limit is inclusive: 4096 passes against 4096. Either side alone can exceed it, and
  // the message gives both. In the last row 0 bytes do match 0x4 pixels, so the refusal has to
  // come from a separate check for empty textures.
  const Row rows[] = {
      {2, 2, 16, 4096, nullptr},
      {4096, 4096, 4096ull * 4096 * 4, 4096, nullptr},
      // 65536 x 65536 x 4 wraps to 0 in 32 bits; an empty buffer must not pass.
      {65536, 65536, 0, 1u << 20, "texture data size mismatch"},
      {65536, 65536, 65536ull * 65536 * 4, 1u << 20, nullptr},
      {8192, 2, 8192 * 2 * 4, 4096, "texture big is 8192x2, larger than the device limit of 4096 pixels per side"},
      {2, 8192, 8192 * 2 * 4, 4096, "texture big is 2x8192, larger than the device limit of 4096 pixels per side"},
      {0, 4, 0, 4096, "texture big has no pixels (0x4)"},
  };
  for (const Row& row : rows) {
    auto checked = check_texture_size(row.width, row.height, row.bytes, row.limit, "big");
    if (row.error) {
      ASSERT_FALSE(checked) << row.width << "x" << row.height;
      EXPECT_EQ(checked.error().chain(), row.error);
    } else {
      EXPECT_TRUE(checked) << checked.error().chain();
    }
  }
}

TEST_F(GpuTest, TextureWiderThanTheDeviceIsRefused) {
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(gfx().physical_device, &properties);
  // One past the limit, with a height of 1 to keep the data small: a limit of 16384 would need
  // 16385 * 4 = 65540 bytes. The data has the right size, so the width is the sole reason to
  // refuse.
  uint32_t too_wide = properties.limits.maxImageDimension2D + 1;
  std::vector<uint8_t> pixels(uint64_t{too_wide} * 4, 255);
  auto texture = create_texture(gfx(), too_wide, 1, pixels, true, "wide");
  ASSERT_FALSE(texture);
  EXPECT_NE(texture.error().chain().find("larger than the device limit"), std::string::npos);
}

TEST_F(GpuTest, ImagesGetTheViewAspectOfTheirFormat) {
  struct Row {
    VkFormat format;
    VkImageAspectFlags aspect;
  };
  const Row rows[] = {
      {VK_FORMAT_D32_SFLOAT, VK_IMAGE_ASPECT_DEPTH_BIT},
      {VK_FORMAT_D16_UNORM, VK_IMAGE_ASPECT_DEPTH_BIT},
      {VK_FORMAT_D24_UNORM_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
      {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
      {VK_FORMAT_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
      {VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_ASPECT_COLOR_BIT},
  };
  for (const auto& row : rows) EXPECT_EQ(aspect_of(row.format), row.aspect) << format_name(row.format);

  Gfx& g = gfx();
  // A width of 0 must still give an image with a usable view, while the returned width stays 0 as
  // requested.
  auto depth = create_image(g, 0, 16, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                            VK_SAMPLE_COUNT_1_BIT, "depth");
  ASSERT_TRUE(depth) << depth.error().chain();
  EXPECT_EQ(depth->width, 0u);
  EXPECT_EQ(depth->aspect, VK_IMAGE_ASPECT_DEPTH_BIT);
  EXPECT_NE(depth->view, VK_NULL_HANDLE);
  auto color = create_image(g, 8, 8, VK_FORMAT_R16G16B16A16_SFLOAT,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT,
                            "hdr");
  ASSERT_TRUE(color);
  EXPECT_TRUE(transition_image_now(g, color->handle));
  destroy_image(g, *depth);
  destroy_image(g, *color);
}

TEST_F(GpuTest, AllocatorNamesLiveAllocationsAndReusesFreedSpace) {
  Gfx& g = gfx();
  auto a = create_buffer(g, 1024, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::DeviceLocal, "kept buffer");
  ASSERT_TRUE(a);
  auto report = g.allocator->leak_report();
  ASSERT_FALSE(report.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // expects the newest allocation last in the report, with its name first.
  EXPECT_EQ(report.back().rfind("kept buffer: ", 0), 0u) << report.back();
  // Counted while the first buffer is live. The loop then holds one 1 MiB buffer at a time; if
  // freed ranges were not reused, its 50 rounds would take 50 MiB and the count would grow.
  size_t blocks = g.allocator->block_count();
  for (int i = 0; i < 50; ++i) {
    auto b = create_buffer(g, 1 << 20, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::DeviceLocal, "churn");
    ASSERT_TRUE(b);
    destroy_buffer(g, *b);
  }
  EXPECT_EQ(g.allocator->block_count(), blocks) << "freed ranges are reused";
  auto big = create_buffer(g, 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Upload, "scratch", true);
  ASSERT_TRUE(big);
  destroy_buffer(g, *big);
  destroy_buffer(g, *a);
  // Unlike a comparison with a baseline, this requires the whole allocator to be empty, so an
  // allocation left by any other user of it fails the test as well.
  EXPECT_TRUE(g.allocator->leak_report().empty());
}

TEST_F(GpuTest, PipelineWithoutVertexInput) {
  Gfx& g = gfx();
  // Both stages live in one source, each under the macro for its entry name. The vertex stage
  // needs no buffers: indices 0, 1 and 2 give uv (0,0), (2,0) and (0,2), hence positions (-1,-1),
  // (3,-1) and (-1,3), one triangle that covers the whole screen.
  const char* source = R"(#version 460
//! entry vertex vs_full
//! entry fragment fs_flat
#ifdef ZUB_ENTRY_vs_full
layout(location = 0) out vec2 uv;
void main() {
  uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
  gl_Position = vec4(uv * 2.0 - 1.0, 1.0, 1.0);
}
#endif
#ifdef ZUB_ENTRY_fs_flat
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = vec4(uv, 0.0, 1.0); }
#endif
)";
  auto module = create_shader_module(g, source, "full screen");
  ASSERT_TRUE(module) << module.error().chain();
  VkPipelineLayoutCreateInfo lci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  VkPipelineLayout layout;
  ASSERT_EQ(vkCreatePipelineLayout(g.device, &lci, nullptr, &layout), VK_SUCCESS);
  PipelineDesc desc;
  desc.vertex_module = *module;
  desc.vertex_entry = "vs_full";
  desc.fragment_entry = "fs_flat";
  desc.layout = layout;
  desc.color_format = VK_FORMAT_R8G8B8A8_SRGB;
  for (BlendMode blend : {BlendMode::Opaque, BlendMode::Alpha, BlendMode::Premultiplied}) {
    desc.blend = blend;
    // The same module is passed for both stages; the entry names in the description tell them
    // apart. The layout and module are shared by the three pipelines, so they are destroyed after
    // the loop.
    auto pipeline = create_graphics_pipeline(g.device, desc, *module);
    ASSERT_TRUE(pipeline) << pipeline.error().chain();
    vkDestroyPipeline(g.device, *pipeline, nullptr);
  }
  vkDestroyPipelineLayout(g.device, layout, nullptr);
  vkDestroyShaderModule(g.device, *module, nullptr);
}

TEST_F(GpuTest, HeadlessDeviceHasNoSurfaces) {
  // The null display, and the null surface below, are enough here: the expected errors are about
  // how the Gfx was created, not about these handles.
  auto surface = create_surface(gfx(), WindowHandle{DisplayKind::Xlib, nullptr, 0});
  ASSERT_FALSE(surface);
  EXPECT_EQ(surface.error().chain(), "Gfx was created without a display");
  auto swapchain = new_swapchain(gfx(), VK_NULL_HANDLE, 64, 64, true, false);
  ASSERT_FALSE(swapchain);
  EXPECT_EQ(swapchain.error().chain(), "Gfx has no surface support");
}

TEST(DeviceChoice, RanksByTypeAndKeepsTheFirstOfEquals) {
  // Builds a candidate that is fit to be chosen, so a row spells out just what it changes.
  auto gpu = [](VkPhysicalDeviceType type, bool swapchain = true, uint32_t version = VK_MAKE_API_VERSION(0, 1, 3, 0)) {
    return DeviceCandidate{version, swapchain, 0u, type};
  };
  constexpr auto discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
  constexpr auto integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
  constexpr auto cpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
  struct Row {
    std::vector<DeviceCandidate> candidates;
    bool presenting;
    std::optional<size_t> chosen;
  };
  // Fitness comes before rank: a discrete GPU at version 1.2 loses to an integrated one at 1.3,
  // and an empty third field rules a candidate out even when it is alone. With no fit candidate
  // the answer is empty, not index 0.
  const Row rows[] = {
      {{gpu(discrete), gpu(discrete)}, false, 0},
      {{gpu(integrated), gpu(discrete)}, false, 1},
      {{gpu(cpu), gpu(integrated)}, false, 1},
      {{gpu(cpu)}, false, 0},
      {{gpu(discrete, false), gpu(cpu)}, true, 1},   // presenting needs the swapchain extension
      {{gpu(discrete, false)}, false, 0},            // headless does not
      {{gpu(discrete, true, VK_MAKE_API_VERSION(0, 1, 2, 0)), gpu(integrated)}, false, 1},
      {{DeviceCandidate{VK_MAKE_API_VERSION(0, 1, 3, 0), true, std::nullopt, discrete}}, false, std::nullopt},
      {{}, false, std::nullopt},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(choose_device(rows[i].candidates, rows[i].presenting), rows[i].chosen) << "row " << i;
}

TEST(DeviceChoice, SampleCountIsCommonToColourAndDepth) {
  // The masks share 1 and 4, so the highest common count, 4, wins; 8 is missing from the second
  // mask.
  EXPECT_EQ(pick_sample_count(VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT,
                              VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT),
            4u);
  EXPECT_EQ(pick_sample_count(0x7F, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT), 2u);
  EXPECT_EQ(pick_sample_count(VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_1_BIT), 1u);
  // The common counts are 1 and 8, yet the answer is 1: 8 is never picked, which agrees with the
  // 1, 2 or 4 expected of a real device above.
  EXPECT_EQ(pick_sample_count(VK_SAMPLE_COUNT_8_BIT | VK_SAMPLE_COUNT_1_BIT, 0x7F), 1u);
}
