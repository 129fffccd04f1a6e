// Whole lives of a Gfx, one after the other in this program: validation asked for
// without the layer, a Gfx dropped while another owner still holds its allocator,
// and one dropped with memory still allocated.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "zub/core/log.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"

using namespace zub::graphics;

namespace {

struct CapturedLog {
  explicit CapturedLog(const char* target) : log(zub::log::get(target)) {
    sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    log->sinks().push_back(sink);
  }
  ~CapturedLog() { log->sinks().pop_back(); }
  size_t count(std::string_view text) const {
    size_t n = 0;
    for (const auto& line : sink->last_formatted()) n += line.find(text) != std::string::npos;
    return n;
  }
  std::shared_ptr<spdlog::logger> log;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
};

}  // namespace

TEST(GfxLifecycle, ValidationWithoutTheLayerIsOneWarning) {
  ::setenv("ZUB_VALIDATION", "true", 1);
  ::setenv("VK_LAYER_PATH", "/nonexistent", 1);  // the loader then finds no explicit layers
  CapturedLog log("zub_graphics");
  auto made = create_gfx(std::nullopt, "zub lifecycle test");
  ::unsetenv("VK_LAYER_PATH");
  ASSERT_TRUE(made) << made.error().chain();
  EXPECT_FALSE((*made)->debug_messenger);
  EXPECT_EQ(log.count("Vulkan validation layer not installed; continuing without it"), 1u);
  EXPECT_EQ(log.count("Vulkan validation enabled"), 0u);
}

TEST(GfxLifecycle, SharedAllocatorIsLeakedWithOneWarning) {
  ::setenv("ZUB_VALIDATION", "1", 1);
  auto made = create_gfx(std::nullopt, "zub shutdown test");
  ASSERT_TRUE(made) << made.error().chain();
  std::shared_ptr<GpuAllocator> painter = (*made)->allocator;

  {
    CapturedLog log("zub_graphics");
    made->reset();
    EXPECT_EQ(log.count("GPU allocator still shared at shutdown; leaking it"), 1u);
  }
  EXPECT_EQ(painter->live_allocations(), 0u);
  painter.reset();  // the last reference of this owner; the allocator itself stays alive
  EXPECT_EQ(validation_error_count(), 0u);
}

TEST(GfxLifecycle, UnknownWindowSystemIsRefused) {
  auto made = create_gfx(DisplayKind::Other, "zub lifecycle test");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().chain(), "VK_ERROR_EXTENSION_NOT_PRESENT");
}

TEST(GfxLifecycle, AllocationsLeftAtShutdownAreNamedInTheLog) {
  ::setenv("ZUB_VALIDATION", "1", 1);
  auto made = create_gfx(std::nullopt, "zub leak test");
  ASSERT_TRUE(made) << made.error().chain();
  Gfx& gfx = **made;
  auto buffer = create_buffer(gfx, 256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::DeviceLocal, "forgotten mesh");
  ASSERT_TRUE(buffer) << buffer.error().chain();
  // The handle goes, its memory stays behind: that is what the report is for.
  vkDestroyBuffer(gfx.device, buffer->handle, nullptr);
  CapturedLog log("zub_graphics");
  made->reset();
  EXPECT_EQ(log.count("GPU memory still allocated at shutdown: 1 allocation(s)"), 1u);
  EXPECT_EQ(log.count("leaked: forgotten mesh: "), 1u);
  EXPECT_EQ(validation_error_count(), 0u);
}
