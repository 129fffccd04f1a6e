/*
 * Checks how long a status message is shown, where it is placed and when it asks for repaints.
 * Each test sets a message on the harness state, moves the harness clock and draws the toast. It
 * then reads the mark the toast leaves under "status_notice" and the state itself, which drawing
 * an expired toast clears.
 */
#include "zub/editor/ui/status_toast.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

TEST(StatusToast, ShownUpToFourSecondsThenGoneForGood) {
  // The limit is inclusive: at exactly 4.0 seconds the message is still there.
  const std::pair<double, bool> cases[] = {{0.0, true}, {3.9, true}, {4.0, true}, {4.1, false}};
  for (auto [age, shown] : cases) {
    UiHarness h;
    h.state->set_status("Stop play mode before placing a model");
    h.advance(age);
    // A frame time of zero leaves the age exactly as advance set it.
    h.frame([&] { status_toast(h.ui, *h.state, false); }, 0.0);
    EXPECT_EQ(ui_mark(h.ui, "status_notice").has_value(), shown) << age;
    EXPECT_EQ(h.state->status.has_value(), shown) << age;
    if (!shown) {
      h.advance(-1.0);  // even a clock read earlier cannot bring it back
      h.frame([&] { status_toast(h.ui, *h.state, false); }, 0.0);
      EXPECT_FALSE(h.state->status);
    }
  }
}

TEST(StatusToast, PlacedBelowTheHeaderAtLeast600Wide) {
  UiHarness h;
  h.state->set_status(std::string(400, 'x'));  // longer than one line: wrapped at 600
  h.frame([&] { status_toast(h.ui, *h.state, true); });
  h.frame([&] { status_toast(h.ui, *h.state, true); });
  auto rect = ui_mark(h.ui, "status_notice");
  ASSERT_TRUE(rect);
  float width = rect->max.x - rect->min.x;
  EXPECT_GE(width, 600.0f);
  EXPECT_LT(width, 700.0f);
  EXPECT_NEAR(rect->center().x, 740.0f, 1.0f);
  EXPECT_EQ(rect->min.y, 76.0f);
  EXPECT_GT(rect->max.y - rect->min.y, 2 * 13.0f);  // more than one line
  // Wrapping affects only the drawing; the stored text gets no line breaks.
  EXPECT_EQ(h.state->status->text, std::string(400, 'x'));
}

TEST(StatusToast, TheNewestMessageWinsAndRestartsTheClock) {
  UiHarness h;
  h.state->set_status("first");
  h.advance(3.0);
  h.state->set_status("second");
  h.advance(3.0);
  // The clock is at 6 seconds, but the second message was set at 3, so its age is 3 and it still
  // shows. At 7.5 its age is 4.5 and it goes.
  h.frame([&] { status_toast(h.ui, *h.state, false); }, 0.0);
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "second");
  h.advance(1.5);
  h.frame([&] { status_toast(h.ui, *h.state, false); }, 0.0);
  EXPECT_FALSE(h.state->status);
}

TEST(StatusToast, AsksForARepaintWhileShownOnly) {
  UiHarness h;
  h.frame([&] { status_toast(h.ui, *h.state, false); });
  // With no message there is neither a request nor a mark.
  EXPECT_FALSE(take_repaint_request(h.ui));
  EXPECT_FALSE(ui_mark(h.ui, "status_notice"));
  h.state->set_status("Saved scenes/main.zscene");
  h.frame([&] { status_toast(h.ui, *h.state, false); });
  // A repaint every quarter second lets the toast expire even when no input arrives.
  EXPECT_EQ(take_repaint_request(h.ui), 0.25);
}

}  // namespace
}  // namespace zub::editor::ui
