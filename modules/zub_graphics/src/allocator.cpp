// Block sub-allocation: one free list per block, first fit, neighbours merged on free.
#include <fmt/format.h>

#include "zub/core/log.hpp"
#include "zub/graphics/allocator.hpp"

namespace zub::graphics {

namespace {

// Rounds up by division, so the alignment need not be a power of two: 100 at 256 becomes 256, and
// 512 stays 512. An alignment of 0 returns the value unchanged instead of dividing by zero.
VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

GpuAllocator::GpuAllocator(VkPhysicalDevice physical_device, VkDevice device, AllocatorSettings settings)
    : device_(device), settings_(settings) {
  vkGetPhysicalDeviceMemoryProperties(physical_device, &properties_);
}

// Frees the blocks even while allocations are live, so their memory and mapped pointers end here.
// The device must still exist at this point. leak_report takes the mutex itself, so it is called
// without holding it.
GpuAllocator::~GpuAllocator() {
  auto report = leak_report();
  if (!report.empty()) {
    auto log = zub::log::get("zub_graphics");
    log->warn("GPU memory still allocated at shutdown: {} allocation(s)", report.size());
    for (const auto& line : report) log->warn("  leaked: {}", line);
  }
  for (auto& block : blocks_) {
    if (block.memory == VK_NULL_HANDLE) continue;
    if (block.mapped) vkUnmapMemory(device_, block.memory);
    vkFreeMemory(device_, block.memory, nullptr);
  }
}

// One pass in the driver's order: the first type with both required and preferred flags wins, else
// the first with the required ones. Device-local is only a preference, so an allowed type without
// it still serves.
Result<uint32_t> GpuAllocator::memory_type(uint32_t allowed, MemoryUse use) const {
  VkMemoryPropertyFlags required = 0;
  VkMemoryPropertyFlags preferred = 0;
  switch (use) {
    case MemoryUse::DeviceLocal: preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case MemoryUse::Upload:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
    case MemoryUse::Readback:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
  }
  std::optional<uint32_t> fallback;
  for (uint32_t i = 0; i < properties_.memoryTypeCount; ++i) {
    if (!(allowed & (1u << i))) continue;
    VkMemoryPropertyFlags flags = properties_.memoryTypes[i].propertyFlags;
    if ((flags & required) != required) continue;
    if ((flags & preferred) == preferred) return i;
    if (!fallback) fallback = i;
  }
  if (fallback) return *fallback;
  return fail("no memory type fits (allowed types {:#x})", allowed);
}

// Runs under the lock that allocate holds. It may grow blocks_, so a Block reference taken earlier
// must not be used afterwards; the returned index stays valid.
Result<size_t> GpuAllocator::new_block(uint32_t type, VkDeviceSize size, bool host, bool linear, bool dedicated) {
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = size;
  info.memoryTypeIndex = type;
  VkMemoryAllocateFlagsInfo flags{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
  if (settings_.buffer_device_address) {
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    info.pNext = &flags;
  }
  Block block;
  if (VkResult r = vkAllocateMemory(device_, &info, nullptr, &block.memory); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  if (host) {
    // The whole block is mapped once for its lifetime, because Vulkan does not let a memory object
    // be mapped twice at the same time. Allocations get pointers into this one mapping.
    if (VkResult r = vkMapMemory(device_, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped); r != VK_SUCCESS) {
      vkFreeMemory(device_, block.memory, nullptr);
      return std::unexpected(vk_error(r));
    }
  }
  block.size = size;
  block.type = type;
  block.host = host;
  block.linear = linear;
  block.dedicated = dedicated;
  block.free_ranges[0] = size;
  // Reuse a slot of a released dedicated block.
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].memory == VK_NULL_HANDLE) {
      blocks_[i] = std::move(block);
      return i;
    }
  }
  blocks_.push_back(std::move(block));
  return blocks_.size() - 1;
}

Result<GpuAllocation> GpuAllocator::allocate(std::string_view name, const VkMemoryRequirements& requirements,
                                             MemoryUse use, bool linear, bool dedicated) {
  std::lock_guard lock(mutex_);
  auto type = memory_type(requirements.memoryTypeBits, use);
  if (!type) return std::unexpected(type.error());
  bool host = use != MemoryUse::DeviceLocal;
  VkDeviceSize block_size = host ? settings_.host_block_size : settings_.device_block_size;
  // A zero-byte request takes one byte, so every allocation owns a range that free can put back.
  VkDeviceSize size = std::max<VkDeviceSize>(requirements.size, 1);

  std::optional<size_t> chosen;
  VkDeviceSize offset = 0;
  if (!dedicated && size <= block_size) {
    for (size_t i = 0; i < blocks_.size() && !chosen; ++i) {
      Block& b = blocks_[i];
      // Linear and non-linear resources never share a block, so bufferImageGranularity need not
      // enter the alignment.
      if (b.memory == VK_NULL_HANDLE || b.dedicated || b.type != *type || b.host != host || b.linear != linear)
        continue;
      for (auto [start, length] : b.free_ranges) {
        VkDeviceSize aligned = align_up(start, requirements.alignment);
        // The padding before the aligned start must fit too. For a free range at 100 of length
        // 900, alignment 256 and size 300, the offset is 256 and the end 556, within 1000.
        if (aligned + size <= start + length) {
          chosen = i;
          offset = aligned;
          break;
        }
      }
    }
    if (!chosen) {
      auto made = new_block(*type, block_size, host, linear, false);
      if (!made) return std::unexpected(made.error());
      chosen = *made;
      offset = 0;
    }
  } else {
    auto made = new_block(*type, size, host, linear, true);
    if (!made) return std::unexpected(made.error());
    chosen = *made;
  }

  // Cut [offset, offset + size) out of the free range that holds it.
  Block& b = blocks_[*chosen];
  // Ranges are keyed by their start, so the one holding the offset is the last that starts at or
  // before it.
  auto it = std::prev(b.free_ranges.upper_bound(offset));
  VkDeviceSize start = it->first, length = it->second;
  b.free_ranges.erase(it);
  // Alignment padding stays in the free list rather than belonging to the allocation. In the
  // example above, 100 keeps 156 bytes and 556 keeps 444.
  if (offset > start) b.free_ranges[start] = offset - start;
  if (offset + size < start + length) b.free_ranges[offset + size] = start + length - (offset + size);

  GpuAllocation a;
  a.memory = b.memory;
  a.offset = offset;
  a.size = size;
  a.mapped = b.mapped ? static_cast<std::byte*>(b.mapped) + offset : nullptr;
  a.id = next_id_++;
  live_[a.id] = Live{std::string(name), *chosen, offset, size};
  return a;
}

void GpuAllocator::free(const GpuAllocation& allocation) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(allocation.id);
  // An unknown id is ignored, which covers a second free of the same allocation: ids come from a
  // rising counter, so an old one does not match a newer entry.
  if (it == live_.end()) return;
  Live live = std::move(it->second);
  live_.erase(it);
  Block& b = blocks_[live.block];
  if (b.dedicated) {
    if (b.mapped) vkUnmapMemory(device_, b.memory);
    vkFreeMemory(device_, b.memory, nullptr);
    // The slot is emptied, not erased, because live_ refers to blocks by index. Shared blocks are
    // kept even when wholly free, until the destructor.
    b = Block{};
    return;
  }
  VkDeviceSize start = live.offset, length = live.size;
  auto next = b.free_ranges.lower_bound(start);
  // Merging both ways keeps touching ranges from staying split. Freeing 256 to 556 above first
  // joins the 444 bytes after it, then the 156 before it, restoring 100 with length 900.
  if (next != b.free_ranges.end() && next->first == start + length) {
    length += next->second;
    next = b.free_ranges.erase(next);
  }
  if (next != b.free_ranges.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      length += prev->second;
      b.free_ranges.erase(prev);
    }
  }
  b.free_ranges[start] = length;
}

std::vector<std::string> GpuAllocator::leak_report() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto& [id, live] : live_) lines.push_back(fmt::format("{}: {} bytes", live.name, live.size));
  return lines;
}

size_t GpuAllocator::live_allocations() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

size_t GpuAllocator::block_count() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& b : blocks_) n += b.memory != VK_NULL_HANDLE;
  return n;
}

}  // namespace zub::graphics
