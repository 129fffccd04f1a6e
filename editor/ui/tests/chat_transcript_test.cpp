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
  for (Row r : {Row{true, 1000, 780}, Row{false, 1000, 920}, Row{true, 150, 200}, Row{false, 210, 200},
                Row{false, 0, 200}})
    EXPECT_FLOAT_EQ(bubble_width_limit(r.user, r.available), r.limit);
}

void draw_in(testing::UiHarness& h, float width, const ChatView& view) {
  h.frame([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 600});
    ImGui::Begin("chat", nullptr, ImGuiWindowFlags_NoDecoration);
    chat_transcript(view);
    ImGui::End();
  });
}

TEST(ChatTranscript, EmptyModeShowsWelcomeAndPrompts) {
  testing::UiHarness h;
  ChatView view;
  view.mode = "build";
  view.mode_info = {"Woof! What are we making?", {"Make a door open"}};
  DrawnTextLog log;
  draw_in(h, 500, view);
  EXPECT_TRUE(log.contains("Describe what you want to build or fix."));
  EXPECT_TRUE(log.contains("\xE2\x80\x9CMake a door open\xE2\x80\x9D"));
  view.persona = true;
  log.clear();
  draw_in(h, 500, view);
  EXPECT_TRUE(log.contains("Woof! What are we making?"));
}

TEST(ChatTranscript, UserBubblesHugTheRightEdgeAndStayAtLeast200Wide) {
  testing::UiHarness h;
  ChatView view;
  view.mode = "build";
  view.transcripts["build"] = {{"hi", false}, {"hello there", true}};
  view.transcripts["fix"] = {{"other mode", false}};
  DrawnTextLog log;
  draw_in(h, 180, view);  // narrow: 0.78 and 0.92 of the row are under 200
  const DrawnText* user = log.find("hi");
  const DrawnText* reply = log.find("hello there");
  ASSERT_TRUE(user && reply);
  EXPECT_FALSE(log.contains("other mode"));
  int bubbles = 0;
  for (const DrawnText& e : log.entries)
    if (e.kind == DrawnKind::frame) {
      ++bubbles;
      EXPECT_GE(e.rect.max.x - e.rect.min.x, 200.0f + 32.0f);  // content plus the margins
    }
  EXPECT_EQ(bubbles, 2);
  draw_in(h, 700, view);
  log.clear();
  draw_in(h, 700, view);
  user = log.find("hi");
  reply = log.find("hello there");
  ASSERT_TRUE(user && reply);
  EXPECT_GT(user->rect.min.x, reply->rect.min.x + 100);  // right-hand against left-hand
}

}  // namespace
}  // namespace zub::editor::ui
