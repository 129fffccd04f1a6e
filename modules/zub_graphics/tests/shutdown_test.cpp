// A Gfx dropped while another owner still holds its allocator: the allocator is
// kept alive for good with one warning, and nothing frees memory of a dead device.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "zub/core/log.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/gfx.hpp"

using namespace zub::graphics;

TEST(Shutdown, SharedAllocatorIsLeakedWithOneWarning) {
  ::setenv("ZUB_VALIDATION", "1", 1);
  auto made = create_gfx(std::nullopt, "zub shutdown test");
  ASSERT_TRUE(made) << made.error().chain();
  std::shared_ptr<GpuAllocator> painter = (*made)->allocator;

  auto log = zub::log::get("zub_graphics");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  log->sinks().push_back(sink);
  made->reset();
  log->sinks().pop_back();

  auto lines = sink->last_formatted();
  size_t warnings = 0;
  for (const auto& line : lines) warnings += line.find("GPU allocator still shared at shutdown; leaking it") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(painter->live_allocations(), 0u);
  painter.reset();  // the last reference of this owner; the allocator itself stays alive
  EXPECT_EQ(validation_error_count(), 0u);
}
