#include <gtest/gtest.h>

#include "zub/editor/ui/code_views.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

TEST(LineNumberText, RightAlignedInFourCharacters) {
  struct Row {
    std::uint64_t n;
    const char* text;
  };
  for (Row r : {Row{1, "   1"}, Row{42, "  42"}, Row{9999, "9999"}, Row{10000, "10000"}, Row{123456, "123456"}})
    EXPECT_EQ(line_number_text(r.n), r.text);
}

TEST(ScriptPreviewCode, OneLabelPerLineAndCodeAtLeast520Wide) {
  testing::UiHarness h({400, 600});
  std::string text = "class Hero {\n}\n";
  DrawnTextLog log;
  h.frame([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 500});
    ImGui::Begin("preview");
    script_preview_code(2, text);
    ImGui::End();
  });
  ASSERT_TRUE(log.contains("   1"));
  ASSERT_TRUE(log.contains("   2"));
  EXPECT_FALSE(log.contains("   3"));
  const DrawnText* code = log.find(text);
  ASSERT_NE(code, nullptr);
  EXPECT_GE(code->rect.max.x - code->rect.min.x, 520.0f);
}

TEST(FencedCodeBlock, CaptionOnlyForANonBlankInfoAndCodeStaysUnchanged) {
  testing::UiHarness h;
  DrawnTextLog log;
  auto draw = [&](std::string_view info) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin("md");
      fenced_code_block(info, "let x = 1");
      ImGui::End();
    });
  };
  draw("  zx  ");
  EXPECT_TRUE(log.contains("zx"));
  draw("   ");
  ASSERT_EQ(log.entries.size(), 2u);  // the code area and its card, no caption
  EXPECT_EQ(log.entries[0].kind, DrawnKind::field);
  EXPECT_EQ(log.entries[1].kind, DrawnKind::frame);
  // Typing into the read-only area leaves the code as it was.
  const UiRect area = log.entries[0].rect;
  h.click(area.center());
  h.frame([&] { ImGui::Begin("md"); fenced_code_block("", "let x = 1"); ImGui::End(); });
  h.type("zzz");
  log.clear();
  h.frame([&] { ImGui::Begin("md"); fenced_code_block("", "let x = 1"); ImGui::End(); });
  EXPECT_TRUE(log.contains("let x = 1"));
}

}  // namespace
}  // namespace zub::editor::ui
