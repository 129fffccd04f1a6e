#include <gtest/gtest.h>

#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::ui {
namespace {

TEST(ScrollBarStep, HoverShowsAfterThreeSeconds) {
  ScrollBarMemory m;
  auto first = scroll_bar_step(m, 10.0, true, false);
  EXPECT_FALSE(first.visible);
  ASSERT_TRUE(first.repaint_after);
  EXPECT_DOUBLE_EQ(*first.repaint_after, 3.0);
  EXPECT_FALSE(scroll_bar_step(m, 12.9, true, false).visible);
  auto shown = scroll_bar_step(m, 13.0, true, false);
  EXPECT_TRUE(shown.visible);
  EXPECT_FALSE(shown.repaint_after);  // no repaints while simply shown
  EXPECT_TRUE(scroll_bar_step(m, 40.0, true, false).visible);
  EXPECT_FALSE(scroll_bar_step(m, 40.1, false, false).visible);  // leaving hides at once
  EXPECT_FALSE(scroll_bar_step(m, 40.2, true, false).visible);   // and the wait starts over
}

TEST(ScrollBarStep, ScrollShowsAtOnceForOnePointTwoSeconds) {
  ScrollBarMemory m;
  auto s = scroll_bar_step(m, 20.0, true, true);
  EXPECT_TRUE(s.visible);
  ASSERT_TRUE(s.repaint_after);
  EXPECT_DOUBLE_EQ(*s.repaint_after, 0.2);
  EXPECT_TRUE(scroll_bar_step(m, 21.19, true, false).visible);
  EXPECT_FALSE(scroll_bar_step(m, 21.2001, true, false).visible);
  // A scroll step without the pointer over the area does not count.
  ScrollBarMemory away;
  EXPECT_FALSE(scroll_bar_step(away, 5.0, false, true).visible);
}

TEST(ScrollBarsVisible, ReadsHoverWheelAndClockOfTheFrame) {
  testing::UiHarness h;
  const UiRect area{{100, 100}, {300, 400}};
  bool visible = true;
  h.move({300, 400});  // an edge counts as inside
  h.frame([&] { visible = scroll_bars_visible(h.ui, "assets", area); });
  EXPECT_FALSE(visible);
  EXPECT_TRUE(take_repaint_request(h.ui).has_value());
  h.advance(3.0);
  h.frame([&] { visible = scroll_bars_visible(h.ui, "assets", area); });
  EXPECT_TRUE(visible);
  // Another area keeps its own memory.
  h.frame([&] { visible = scroll_bars_visible(h.ui, "objects", {{0, 0}, {50, 50}}); });
  EXPECT_FALSE(visible);
  h.move({10, 10});
  h.input([](FrameInput& in) { in.wheel(0, 1); });
  h.frame([&] { visible = scroll_bars_visible(h.ui, "objects", {{0, 0}, {50, 50}}); });
  EXPECT_TRUE(visible);
}

}  // namespace
}  // namespace zub::editor::ui
