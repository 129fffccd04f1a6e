// The checkbox rows of the Hook panels, clicked as a user would.
#include <gtest/gtest.h>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::ui {
namespace {

// Draws one row of three options per frame and reads it back from the log. draw() empties the log
// first, so a lookup sees the latest frame only. It leaves chosen and changed alone: they carry
// over from frame to frame within a test, and gtest builds a new fixture for each test.
class CheckboxRowTest : public ::testing::Test {
 protected:
  void draw(bool wrapped = false) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (wrapped) checkbox_row_wrapped(options, chosen, width, changed);
      else checkbox_row(options, chosen, width, changed);
      ImGui::End();
    });
  }
  // The release lands in the frame after the press.
  void click(std::string_view label) { h.click_text(log, label, [&] { draw(); }, {.draw_first = true}); }
  testing::UiHarness h;
  DrawnTextLog log;
  std::vector<CheckboxOption> options{{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
  std::vector<std::string> chosen;
  float width = 560;
  bool changed = false;
};

TEST_F(CheckboxRowTest, TickingKeepsTheOrderOfTheClicks) {
  for (const char* label : {"Gamma", "Alpha", "Beta"}) click(label);
  // chosen holds the ids, not the labels, in click order rather than option order.
  EXPECT_EQ(chosen, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(changed);
  draw();
  for (const char* label : {"Alpha", "Beta", "Gamma"}) EXPECT_TRUE(log.find(label)->selected) << label;
}

TEST_F(CheckboxRowTest, UncheckingRemovesEveryCopyAndCheckingAddsOneAtTheEnd) {
  // With "a" held twice, one click must drop both copies and leave {b}. The next click appends,
  // giving {b, a} rather than the old order.
  chosen = {"a", "b", "a"};
  draw();
  EXPECT_TRUE(log.find("Alpha")->selected);
  EXPECT_FALSE(changed);
  click("Alpha");
  EXPECT_EQ(chosen, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(changed);
  click("Alpha");
  EXPECT_EQ(chosen, (std::vector<std::string>{"b", "a"}));
}

TEST_F(CheckboxRowTest, LabelsAreSmallAndOneRowStaysOnOneLine) {
  // Too narrow for three options: the plain row keeps Alpha and Gamma at one height, while the
  // wrapped row moves Gamma down. At 560 the wrapped row has no need to break.
  width = 120;
  draw();
  EXPECT_EQ(log.find("Alpha")->rect.min.y, log.find("Gamma")->rect.min.y);
  draw(true);
  EXPECT_LT(log.find("Alpha")->rect.min.y, log.find("Gamma")->rect.min.y);
  width = 560;
  draw(true);
  EXPECT_EQ(log.find("Alpha")->rect.min.y, log.find("Gamma")->rect.min.y);
}

}  // namespace
}  // namespace zub::editor::ui
