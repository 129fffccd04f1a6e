#pragma once
// GPU memory: allocations are carved out of large blocks per memory type; only
// dedicated requests get a Vulkan allocation of their own. Every allocation
// carries a label, so the report at shutdown names whatever was not freed.

#include <cstdint>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/vulkan.hpp"

namespace zub::graphics {

enum class MemoryUse : uint8_t { DeviceLocal, Upload, Readback };

struct GpuAllocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  void* mapped = nullptr;  // host mapping at `offset`, for Upload and Readback
  uint64_t id = 0;
};

struct AllocatorSettings {
  bool buffer_device_address = false;
  VkDeviceSize device_block_size = 268435456;
  VkDeviceSize host_block_size = 67108864;
};

class GpuAllocator {
 public:
  GpuAllocator(VkPhysicalDevice physical_device, VkDevice device, AllocatorSettings settings);
  GpuAllocator(const GpuAllocator&) = delete;
  GpuAllocator& operator=(const GpuAllocator&) = delete;
  ~GpuAllocator();  // frees every block and logs what was still allocated

  // Takes the lock for this one call.
  Result<GpuAllocation> allocate(std::string_view name, const VkMemoryRequirements& requirements, MemoryUse use,
                                 bool linear, bool dedicated);
  void free(const GpuAllocation& allocation);

  // "label: N bytes" per live allocation, oldest first.
  std::vector<std::string> leak_report() const;
  size_t live_allocations() const;
  size_t block_count() const;

 private:
  struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
    uint32_t type = 0;
    bool host = false;
    bool linear = false;
    bool dedicated = false;
    std::map<VkDeviceSize, VkDeviceSize> free_ranges;  // offset -> size
  };
  struct Live {
    std::string name;
    size_t block = 0;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
  };

  Result<uint32_t> memory_type(uint32_t allowed, MemoryUse use) const;
  Result<size_t> new_block(uint32_t type, VkDeviceSize size, bool host, bool linear, bool dedicated);

  VkPhysicalDeviceMemoryProperties properties_{};
  VkDevice device_;
  AllocatorSettings settings_;
  mutable std::mutex mutex_;
  std::vector<Block> blocks_;
  std::map<uint64_t, Live> live_;
  uint64_t next_id_ = 1;
};

}  // namespace zub::graphics
