// Buffers and images on the shared allocator; device-local contents arrive
// through a staging buffer that lives only for the one upload.
#include <cstring>
#include <stdexcept>

#include "zub/graphics/onetime.hpp"
#include "zub/graphics/resources.hpp"

namespace zub::graphics {

// Creates, fills and releases Vulkan buffers and 2D images whose memory comes from gfx.allocator.
// The create functions return a fully bound object or an error, and on the way out of a failure
// they release what they had already made. Contents for device-local objects take one path: a
// host-visible staging buffer is created, filled by write_buffer, copied on the GPU by a one-time
// submission, then destroyed whether or not the copy worked. The caller owns what it gets back and
// must pass it to destroy_buffer or destroy_image once the GPU no longer uses it.
Result<GpuBuffer> create_buffer(const Gfx& gfx, uint64_t size, VkBufferUsageFlags usage, MemoryUse use,
                                std::string_view label, bool dedicated) {
  GpuBuffer buffer;
  // Vulkan rejects a zero-sized buffer, so an empty request still gets 4 bytes: size 0 or 3
  // becomes 4, size 10 stays 10. create_buffer_with_bytes repeats this minimum for its copy
  // length, so change both together.
  buffer.size = std::max<uint64_t>(size, 4);
  VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bci.size = buffer.size;
  bci.usage = usage;
  bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (VkResult r = vkCreateBuffer(gfx.device, &bci, nullptr, &buffer.handle); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(gfx.device, buffer.handle, &req);
  auto allocation = gfx.allocator->allocate(label, req, use, true, dedicated);
  if (!allocation) {
    // Nothing is allocated yet, so only the handle needs releasing.
    vkDestroyBuffer(gfx.device, buffer.handle, nullptr);
    return std::unexpected(allocation.error().context(fmt::format("allocating buffer {}", label)));
  }
  // Stored before binding, so that destroy_buffer can give the memory back if the bind fails.
  buffer.allocation = *allocation;
  if (VkResult r = vkBindBufferMemory(gfx.device, buffer.handle, allocation->memory, allocation->offset);
      r != VK_SUCCESS) {
    destroy_buffer(gfx, buffer);
    return std::unexpected(vk_error(r));
  }
  return buffer;
}

// Needs mapped memory, so device-local contents go through a staging buffer instead. Misuse throws
// rather than returning a Result.
void write_buffer(GpuBuffer& buffer, uint64_t offset, std::span<const std::byte> bytes) {
  if (!buffer.allocation || !buffer.allocation->mapped) throw std::logic_error("buffer is not host visible");
  if (offset + bytes.size() > buffer.allocation->size) throw std::out_of_range("write outside the buffer");
  if (bytes.empty()) return;  // an empty span may carry no pointer at all
  std::memcpy(static_cast<std::byte*>(buffer.allocation->mapped) + offset, bytes.data(), bytes.size());
}

// Clears each member as it is released, so a second call on the same object, or a call on a
// half-built one, does nothing for the missing parts. Only this struct is cleared; a copy of it
// would keep stale handles.
void destroy_buffer(const Gfx& gfx, GpuBuffer& buffer) {
  if (buffer.allocation) {
    gfx.allocator->free(*buffer.allocation);
    buffer.allocation.reset();
  }
  if (buffer.handle) {
    vkDestroyBuffer(gfx.device, buffer.handle, nullptr);
    buffer.handle = VK_NULL_HANDLE;
  }
}

VkImageAspectFlags aspect_of(VkFormat format) {
  switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_S8_UINT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    // A format not listed above counts as colour, so supporting another depth format means adding
    // a case.
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

Result<GpuImage> create_image(const Gfx& gfx, uint32_t width, uint32_t height, VkFormat format, VkImageUsageFlags usage,
                              VkSampleCountFlagBits samples, std::string_view label) {
  GpuImage image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.aspect = aspect_of(format);
  image.samples = samples;
  VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ici.imageType = VK_IMAGE_TYPE_2D;
  ici.format = format;
  // A zero side is raised to 1 here only; image.width and image.height keep the requested values,
  // which is why upload_texture_now clamps them again.
  ici.extent = {std::max(width, 1u), std::max(height, 1u), 1};
  ici.mipLevels = 1;
  ici.arrayLayers = 1;
  ici.samples = samples;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = usage;
  ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = vkCreateImage(gfx.device, &ici, nullptr, &image.handle); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(gfx.device, image.handle, &req);
  auto allocation = gfx.allocator->allocate(label, req, MemoryUse::DeviceLocal, false, false);
  if (!allocation) {
    vkDestroyImage(gfx.device, image.handle, nullptr);
    return std::unexpected(allocation.error().context(fmt::format("allocating image {}", label)));
  }
  image.allocation = *allocation;
  if (VkResult r = vkBindImageMemory(gfx.device, image.handle, allocation->memory, allocation->offset);
      r != VK_SUCCESS) {
    destroy_image(gfx, image);
    return std::unexpected(vk_error(r));
  }
  VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = image.handle;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  // One mip level and one layer, matching the counts the image was created with.
  vci.subresourceRange = {image.aspect, 0, 1, 0, 1};
  if (VkResult r = vkCreateImageView(gfx.device, &vci, nullptr, &image.view); r != VK_SUCCESS) {
    // The handle is not to be relied on after a failed call; null makes destroy_image skip it.
    image.view = VK_NULL_HANDLE;
    destroy_image(gfx, image);
    return std::unexpected(vk_error(r));
  }
  return image;
}

void destroy_image(const Gfx& gfx, GpuImage& image) {
  if (image.view) {
    vkDestroyImageView(gfx.device, image.view, nullptr);
    image.view = VK_NULL_HANDLE;
  }
  if (image.allocation) {
    gfx.allocator->free(*image.allocation);
    image.allocation.reset();
  }
  if (image.handle) {
    vkDestroyImage(gfx.device, image.handle, nullptr);
    image.handle = VK_NULL_HANDLE;
  }
}

namespace {

Result<void> upload_texture_now(const Gfx& gfx, const GpuBuffer& staging, const GpuImage& image) {
  return submit_now(gfx, [&](VkCommandBuffer cmd) {
    // Starting from UNDEFINED discards the old contents, which is fine because the copy overwrites
    // every pixel.
    image_barrier(gfx, cmd, image.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    // Zeroed row length and image height mean tightly packed rows, the layout check_texture_size
    // demands.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {std::max(image.width, 1u), std::max(image.height, 1u), 1};
    vkCmdCopyBufferToImage(cmd, staging.handle, image.handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Makes the copied pixels visible to fragment shaders only; sampling in an earlier stage would
    // need a wider destination mask.
    image_barrier(gfx, cmd, image.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
  });
}

}  // namespace

Result<void> check_texture_size(uint32_t width, uint32_t height, uint64_t pixel_bytes, uint32_t max_dimension,
                                std::string_view label) {
  if (width == 0 || height == 0) return fail("texture {} has no pixels ({}x{})", label, width, height);
  // Bounding the sides first also keeps the product below from wrapping, which two unchecked
  // 32-bit sides could do even in 64 bits.
  if (width > max_dimension || height > max_dimension)
    return fail("texture {} is {}x{}, larger than the device limit of {} pixels per side", label, width, height,
                max_dimension);
  // 64 bits: 65536 x 65536 x 4 does not fit in 32.
  uint64_t expected = uint64_t{width} * uint64_t{height} * 4;
  // The match must be exact, at four bytes per pixel: a 2x3 texture needs 24 bytes, and 23 or 25
  // are both refused.
  if (pixel_bytes != expected)
    return fail("texture data size mismatch");
  return {};
}

Result<GpuImage> create_texture(const Gfx& gfx, uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                bool srgb, std::string_view label) {
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(gfx.physical_device, &properties);
  if (auto checked = check_texture_size(width, height, pixels.size(), properties.limits.maxImageDimension2D, label);
      !checked)
    return std::unexpected(checked.error());
  // Both formats store the same bytes; the sRGB one makes sampling convert colours to linear.
  auto image = create_image(gfx, width, height, srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM,
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT, label);
  if (!image) return image;
  auto staging =
      create_buffer(gfx, pixels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload, "texture staging");
  if (!staging) {
    destroy_image(gfx, *image);
    return std::unexpected(staging.error());
  }
  write_buffer(*staging, 0, std::as_bytes(pixels));
  auto uploaded = upload_texture_now(gfx, *staging, *image);
  // Released before the result is looked at, so both outcomes free it. This depends on the
  // submission having finished with the buffer by the time it returns.
  destroy_buffer(gfx, *staging);
  if (!uploaded) {
    destroy_image(gfx, *image);
    return std::unexpected(uploaded.error());
  }
  return image;
}

Result<GpuBuffer> create_buffer_with_bytes(const Gfx& gfx, VkBufferUsageFlags usage, std::span<const std::byte> bytes,
                                           std::string_view label) {
  auto staging = create_buffer(gfx, bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload, "staging");
  if (!staging) return staging;
  write_buffer(*staging, 0, bytes);
  // The transfer-destination usage is added here, so callers pass just their own usage flags.
  auto buffer = create_buffer(gfx, bytes.size(), usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::DeviceLocal, label);
  if (!buffer) {
    destroy_buffer(gfx, *staging);
    return buffer;
  }
  // Both buffers hold at least 4 bytes and a zero-length copy is not allowed. With 3 bytes given,
  // 4 are copied and the last one is unspecified.
  auto copied = copy_buffer_now(gfx, staging->handle, buffer->handle, std::max<uint64_t>(bytes.size(), 4));
  destroy_buffer(gfx, *staging);
  if (!copied) {
    destroy_buffer(gfx, *buffer);
    return std::unexpected(copied.error());
  }
  return buffer;
}

}  // namespace zub::graphics
