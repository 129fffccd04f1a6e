/*
 * Checks chat bubble layout at two levels. A table feeds the pure width function, then bubbles are
 * drawn in harness frames and their rectangles read back from the text log. The log is never
 * passed to the drawing helper: it records what is drawn while it exists.
 */
#include <gtest/gtest.h>

#include "zub/editor/ui/chat_transcript.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

TEST(BubbleWidthLimit, ShareOfTheRowButNeverUnder200) {
  struct Row {
    bool user;
    float available, limit;
  };
  // The user's share is 0.78 and the other side's 0.92: 1000 gives 780 and 920. 210 * 0.92 is
  // 193.2, so the floor of 200 wins, as it does for an empty row.
  for (Row r : {Row{true, 1000, 780}, Row{false, 1000, 920}, Row{true, 150, 200}, Row{false, 210, 200},
                Row{false, 0, 200}})
    EXPECT_FLOAT_EQ(bubble_width_limit(r.user, r.available), r.limit);
}

void draw_in(testing::UiHarness& h, float width) {
  h.frame([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 600});
    ImGui::Begin("chat", nullptr, ImGuiWindowFlags_NoDecoration);
    chat_bubble(true, std::nullopt, [] { label("hi", {13.5f}); });
    chat_bubble(false, std::nullopt, [] { label("hello there", {13.5f, 0, FontFamily::proportional, 0}); });
    ImGui::End();
  });
}

TEST(ChatBubble, UserBubblesHugTheRightEdgeAndStayAtLeast200Wide) {
  testing::UiHarness h;
  DrawnTextLog log;
  draw_in(h, 180);  // narrow: 0.78 and 0.92 of the row are under 200
  const DrawnText* user = log.find("hi");
  const DrawnText* reply = log.find("hello there");
  ASSERT_TRUE(user && reply);
  int bubbles = 0;
  for (const DrawnText& e : log.entries)
    if (e.kind == DrawnKind::frame) {
      ++bubbles;
      EXPECT_GE(e.rect.max.x - e.rect.min.x, 200.0f + 32.0f);  // content plus the margins
    }
  EXPECT_EQ(bubbles, 2);
  draw_in(h, 700);
  // Drops the first frame at 700, so positions are read from a frame whose width did not just
  // change. The pointers found earlier refer to dropped entries and must be looked up again.
  log.clear();
  draw_in(h, 700);
  user = log.find("hi");
  reply = log.find("hello there");
  ASSERT_TRUE(user && reply);
  EXPECT_GT(user->rect.min.x, reply->rect.min.x + 100);  // right-hand against left-hand
}

}  // namespace
}  // namespace zub::editor::ui
