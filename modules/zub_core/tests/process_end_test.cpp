#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zub/core/process_end.hpp"

namespace zub::core {
namespace {

using Kept = std::vector<std::shared_ptr<int>>;

// The values left stay whole and linked from static storage, newest first, so that a
// leak checker finds them reachable at the end.
TEST(ProcessEnd, LeftValuesStayWholeAndReachable) {
  auto first = std::make_shared<int>(1), second = std::make_shared<int>(2);
  leave_to_process_end(Kept{first});
  leave_to_process_end(Kept{second});
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 1);
#else
  EXPECT_EQ(first.use_count(), 2);
  EXPECT_EQ(second.use_count(), 2);
  auto* newest = dynamic_cast<detail::LeftValue<Kept>*>(detail::left_to_process_end.load());
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->value.front(), second);
  auto* older = dynamic_cast<detail::LeftValue<Kept>*>(newest->next);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->value.front(), first);
#endif
}

}  // namespace
}  // namespace zub::core
