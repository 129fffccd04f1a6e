#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>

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
  DocumentText text = std::string("class Hero {\n}\n");
  DrawnTextLog log;
  h.frame([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 500});
    ImGui::Begin("preview");
    script_preview_code(text);
    ImGui::End();
  });
  ASSERT_TRUE(log.contains("   1"));
  ASSERT_TRUE(log.contains("   2"));
  EXPECT_FALSE(log.contains("   3"));
  const DrawnText* code = log.find(text);
  ASSERT_NE(code, nullptr);
  EXPECT_GE(code->rect.max.x - code->rect.min.x, 520.0f);
}

// Each number stands on the line of its code: the same pitch, from the field's first line.
TEST(CodeViews, LineNumbersStandBesideTheirLines) {
  enum class View { preview, field, editable_field };
  std::string lines;
  for (int i = 1; i <= 60; ++i) lines += "line " + std::to_string(i) + "\n";
  DocumentText text = lines;
  for (View view : {View::preview, View::field, View::editable_field}) {
    SCOPED_TRACE(static_cast<int>(view));
    testing::UiHarness h({900, 1400});
    DrawnTextLog log;
    float pitch = 0;
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 1400});
      ImGui::Begin("code");
      ImGui::PushFont(font(FontFamily::monospace, 13));
      pitch = ImGui::GetTextLineHeight();
      ImGui::PopFont();
      if (view == View::preview) script_preview_code(text);
      else code_field(text, view == View::editable_field);
      ImGui::End();
    });
    const DrawnText* code = log.find(text);
    ASSERT_NE(code, nullptr);
    const float first_line = code->rect.min.y + ImGui::GetStyle().FramePadding.y;
    for (int n : {1, 2, 39, 55, 60}) {
      const DrawnText* number = log.find(line_number_text(static_cast<std::uint64_t>(n)));
      ASSERT_NE(number, nullptr) << n;
      EXPECT_FLOAT_EQ(number->rect.min.y, first_line + static_cast<float>(n - 1) * pitch) << n;
    }
  }
}

// A long text scrolled far down: the painter is given the lines in view, each whole,
// at its row, whether the field is only shown or clicked into and edited.
TEST(CodeViews, ThePainterGetsTheLinesInViewAtTheirRows) {
  std::string lines;
  for (int i = 1; i <= 100000; ++i) lines += "line " + std::to_string(i) + "\n";
  for (bool clicked : {false, true}) {
    SCOPED_TRACE(clicked);
    DocumentText text = lines;
    testing::UiHarness h({900, 700});
    std::vector<std::pair<std::string, float>> painted;
    auto painter = [&](ImDrawList&, ImVec2 at, std::string_view line) {
      painted.emplace_back(std::string(line), at.y);
      return 10.0f;
    };
    float pitch = 0;
    auto view = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 700});
      ImGui::Begin("code");
      ImGui::PushFont(font(FontFamily::monospace, 13));
      pitch = ImGui::GetTextLineHeight();
      ImGui::PopFont();
      ImGui::BeginChild("scroller");
      ImGui::SetScrollY(pitch * 70000);
      painted.clear();
      code_field(text, true, painter);
      ImGui::EndChild();
      ImGui::End();
    };
    h.frame(view);
    h.frame(view);
    if (clicked) {
      h.click({400, 300});
      for (int i = 0; i < 3; ++i) h.frame(view);
      ASSERT_NE(ImGui::GetActiveID(), 0u);
    }
    ASSERT_FALSE(painted.empty());
    EXPECT_LT(painted.size(), 100u);  // what shows, not the text
    const int first = std::stoi(painted.front().first.substr(5));
    EXPECT_NEAR(first, 70001, 2);
    for (std::size_t i = 1; i < painted.size(); ++i) {
      EXPECT_EQ(painted[i].first, "line " + std::to_string(first + static_cast<int>(i)));
      EXPECT_FLOAT_EQ(painted[i].second - painted[i - 1].second, pitch);
    }
    if (!clicked) continue;
    // A line feed typed in view: from the next frame an empty row stands under that line.
    h.tap("End");
    h.frame(view);
    h.tap("Enter");
    for (int i = 0; i < 3; ++i) h.frame(view);
    EXPECT_EQ(std::count(text.str().begin(), text.str().end(), '\n'), 100001);
    EXPECT_NE(std::find_if(painted.begin(), painted.end(), [](const auto& p) { return p.first.empty(); }),
              painted.end());
  }
}

// Another text written into the same buffer, of the same size, its line feeds moved
// where no sample of the text would have looked: the rows painted are the new text's.
TEST(CodeViews, ATextRewrittenInPlaceIsPaintedWithItsOwnLines) {
  std::string lines;
  for (int i = 1; i <= 2000; ++i) lines += "line " + std::to_string(i) + "\n";
  DocumentText text = lines;
  for (bool editable : {false, true}) {
    SCOPED_TRACE(editable);
    testing::UiHarness h({900, 700});
    std::vector<std::string> painted;
    auto view = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 700});
      ImGui::Begin("code");
      painted.clear();
      code_field(text, editable, [&](ImDrawList&, ImVec2, std::string_view line) {
        painted.emplace_back(line);
        return 10.0f;
      });
      ImGui::End();
    };
    h.frame(view);
    h.frame(view);
    ASSERT_GE(painted.size(), 5u);
    EXPECT_EQ(painted[1], "line 2");
    const char* before = text.data();
    // The line feeds of lines 2 to 4 one place on (past the first bytes, which a
    // sample of the text reads): the same size, in the same buffer.
    text.change([](std::string& s) {
      for (std::size_t at = s.find('\n', 8); at < 40; at = s.find('\n', at + 2)) std::swap(s[at], s[at + 1]);
      return true;
    });
    ASSERT_EQ(text.data(), before);
    for (int i = 0; i < 2; ++i) h.frame(view);
    ASSERT_GE(painted.size(), 5u);
    std::vector<std::string> wanted;
    std::string_view rest = text.str();
    for (std::size_t i = 0; i < 5; ++i) {
      wanted.emplace_back(rest.substr(0, rest.find('\n')));
      rest.remove_prefix(rest.find('\n') + 1);
    }
    EXPECT_EQ(std::vector<std::string>(painted.begin(), painted.begin() + 5), wanted);
    text = lines;
  }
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
