#pragma once
// Buffers and images with their memory. Plain records: dropping one releases
// nothing; the owner calls destroy_buffer / destroy_image with the Gfx that made it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/gfx.hpp"

namespace zub::graphics {

struct GpuBuffer {
  VkBuffer handle = VK_NULL_HANDLE;
  uint64_t size = 0;
  std::optional<GpuAllocation> allocation;
};

struct GpuImage {
  VkImage handle = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<GpuAllocation> allocation;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspect = 0;
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
};

// Sizes below 4 become 4.
Result<GpuBuffer> create_buffer(const Gfx& gfx, uint64_t size, VkBufferUsageFlags usage, MemoryUse use,
                                std::string_view label, bool dedicated = false);
// Copies into the host mapping; a buffer without one is a programming error.
void write_buffer(GpuBuffer& buffer, uint64_t offset, std::span<const std::byte> bytes);
// The name the scene-drawing code knows it by.
inline void write_mapped_buffer(GpuBuffer& buffer, uint64_t offset, std::span<const std::byte> bytes) {
  write_buffer(buffer, offset, bytes);
}
void destroy_buffer(const Gfx& gfx, GpuBuffer& buffer);

VkImageAspectFlags aspect_of(VkFormat format);
Result<GpuImage> create_image(const Gfx& gfx, uint32_t width, uint32_t height, VkFormat format, VkImageUsageFlags usage,
                              VkSampleCountFlagBits samples, std::string_view label);
void destroy_image(const Gfx& gfx, GpuImage& image);

// Refuses an empty texture, one wider or taller than the device allows, and pixel
// data that is not width x height x 4 bytes (all counted in 64 bits).
Result<void> check_texture_size(uint32_t width, uint32_t height, uint64_t pixel_bytes, uint32_t max_dimension,
                                std::string_view label);

// RGBA8 pixels, rows top to bottom; the result is in SHADER_READ_ONLY_OPTIMAL.
// Sizes are checked with check_texture_size against the device's 2D image limit.
Result<GpuImage> create_texture(const Gfx& gfx, uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                bool srgb, std::string_view label);

// A device-local buffer holding `bytes`, filled through a staging buffer.
Result<GpuBuffer> create_buffer_with_bytes(const Gfx& gfx, VkBufferUsageFlags usage, std::span<const std::byte> bytes,
                                           std::string_view label);

// Caches of per-size targets (oldest first) keep `capacity` entries, and never destroy
// one that the frame being recorded uses: a device-idle wait covers submitted work only.
// The entry to destroy before adding one: the oldest whose `frame` stamp is not `frame`;
// none while there is room, or when this frame uses every entry (the cache then grows).
template <class Entry>
std::optional<size_t> entry_to_evict(const std::vector<Entry>& entries, size_t capacity, uint64_t frame) {
  if (entries.size() < capacity) return std::nullopt;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].frame != frame) return i;
  return std::nullopt;
}

template <class Record>
Result<GpuBuffer> create_buffer_with_data(const Gfx& gfx, VkBufferUsageFlags usage, std::span<const Record> records,
                                          std::string_view label) {
  return create_buffer_with_bytes(gfx, usage, std::as_bytes(records), label);
}

}  // namespace zub::graphics
