#pragma once
// For test programs only: one validated device per program, made before the
// first test and dropped after the last, and a fixture that fails a test on
// any validation message it caused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "zub/graphics/allocator.hpp"
#include "zub/graphics/gfx.hpp"

namespace zub::graphics::testing {

class TestDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("ZUB_VALIDATION", "1", 1);
    auto made = create_gfx(std::nullopt, "zub tests");
    ASSERT_TRUE(made) << made.error().chain();
    gfx_ = std::move(*made);
  }
  void TearDown() override {
    if (gfx_) {
      EXPECT_EQ(gfx_->allocator->live_allocations(), 0u) << "GPU allocations left at the end";
    }
    gfx_.reset();
    EXPECT_EQ(validation_error_count(), 0u) << "validation errors during the run";
  }
  static Gfx& gfx() { return *instance()->gfx_; }
  static TestDevice* instance() {
    static TestDevice* device = static_cast<TestDevice*>(::testing::AddGlobalTestEnvironment(new TestDevice));
    return device;
  }

 private:
  std::unique_ptr<Gfx> gfx_;
};

inline TestDevice* const registered_test_device = TestDevice::instance();

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_before_ = validation_error_count();
    warnings_before_ = validation_warning_count();
  }
  void TearDown() override {
    EXPECT_EQ(validation_error_count(), errors_before_) << "validation errors in this test";
    EXPECT_EQ(validation_warning_count(), warnings_before_) << "validation warnings in this test";
  }
  static Gfx& gfx() { return TestDevice::gfx(); }

 private:
  uint64_t errors_before_ = 0;
  uint64_t warnings_before_ = 0;
};

}  // namespace zub::graphics::testing
