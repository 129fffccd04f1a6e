#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <fmt/format.h>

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

// The index kept across an edit is the index of the edited text, whatever the edit
// does to line feeds and wherever characters the fields count as one lie.
TEST(CodeLines, AnIndexKeptAcrossAnEditIsTheEditedTextsIndex) {
  const std::string clef = "\xF0\x9D\x84\x9E";
  const std::string text = "one\ntwo " + clef + "\n\nbad \xFF\xE2\x82 x\nlast\n";
  struct Row {
    const char* what;
    std::size_t at, removed;
    std::string inserted;
  };
  const Row rows[] = {
      {"a character typed", 5, 0, "z"},
      {"a line feed typed", 5, 0, "\n"},
      {"typed at a line's start", 4, 0, "a\nb"},
      {"a line feed taken", 3, 1, ""},
      {"an empty line taken", 12, 1, ""},
      {"lines taken across", 2, 14, ""},
      {"the last line feed taken", text.size() - 1, 1, ""},
      {"typed after the last line feed", text.size(), 0, "more"},
      {"a line feed at the end", text.size(), 0, "\n"},
      {"lines put over bad bytes", 17, 3, clef + "\n\n"},
      {"everything taken", 0, text.size(), ""},
      {"everything replaced", 0, text.size(), "new\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CodeLines lines = code_lines(text);
    std::string edited = text;
    edited.replace(row.at, row.removed, row.inserted);
    splice_code_lines(lines, edited, row.at, row.removed, row.inserted.size());
    const CodeLines wanted = code_lines(edited);
    EXPECT_EQ(lines.starts, wanted.starts);
    EXPECT_EQ(lines.characters, wanted.characters);
  }
}

// Where two long texts part, with a little of each (gtest's own diff of 30 MB texts
// would take all the memory there is); empty when they are the same.
std::string where_they_differ(std::string_view got, std::string_view wanted) {
  if (got == wanted) return {};
  std::size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  const std::size_t from = at > 20 ? at - 20 : 0;
  return fmt::format("sizes {} and {}, apart at {}: \"{}\" against \"{}\"", got.size(), wanted.size(), at,
                     got.substr(from, 60), wanted.substr(from, 60));
}

// A 30 MB script in a focused code field, through frames of the harness: the toolkit
// holds lines around the caret, and what the user does reaches the whole text.
class LongCodeField : public ::testing::Test {
 protected:
  static constexpr KeyModifiers ctrl{.ctrl = true, .command = true};
  static constexpr KeyModifiers shift{.shift = true};
  static inline const std::string clef = "\xF0\x9D\x84\x9E";

  static const std::string& script() {
    static const std::string text = [] {
      std::string out;
      for (int i = 0; i < 720000; ++i) out += "  LOG " + std::to_string(i) + (i % 1000 == 0 ? " " + clef : "") + "\n";
      return out;
    }();
    return text;
  }

  testing::UiHarness h{{900, 700}};
  DocumentText text = script();
  bool preview = false;  // the read-only script view instead of the editable field

  void frame() {
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 700});
      ImGui::Begin("code", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::BeginChild("script_editor");
      if (preview) script_preview_code(text);
      else code_field(text, true);
      ImGui::EndChild();
      ImGui::End();
    });
  }
  // Frames until every queued key went in.
  void settle() {
    frame();
    while (h.ui.input.has_backlog()) frame();
    frame();
  }
  void with(KeyModifiers m, std::string_view key) {
    h.press(m.ctrl ? "ControlLeft" : "ShiftLeft", m);
    h.tap(key, m);
    h.release(m.ctrl ? "ControlLeft" : "ShiftLeft");
    settle();
  }
  void focus() {
    frame();
    frame();
    h.click({300, 200});
    settle();
    ASSERT_NE(ImGui::GetActiveID(), 0u);
  }
  std::string clipboard() const {
    const char* t = ImGui::GetClipboardText();
    return t ? t : "";
  }
};

TEST_F(LongCodeField, TypingAtBothEndsUndoesBackToTheText) {
  focus();
  with(ctrl, "End");
  h.type("# end " + clef);
  settle();
  with(ctrl, "Home");
  h.type("# start");
  settle();
  h.tap("Enter");
  settle();
  EXPECT_EQ(where_they_differ(text.str(), "# start\n" + script() + "# end " + clef), "");
  // Each run of typing is one step; the text's first bytes come back last.
  for (int i = 0; i < 8 && text.str() != script(); ++i) with(ctrl, "Z");
  EXPECT_EQ(where_they_differ(text.str(), script()), "");
  for (int i = 0; i < 8; ++i) with(ctrl, "Y");
  EXPECT_EQ(where_they_differ(text.str(), "# start\n" + script() + "# end " + clef), "");
}

// A selection made past the lines the toolkit holds: copied, replaced and undone whole.
TEST_F(LongCodeField, ASelectionPastTheHeldLinesActsOnAllOfIt) {
  focus();
  with(ctrl, "Home");
  constexpr int lines = 4000;
  for (int i = 0; i < lines; ++i) h.tap("Down", shift);
  settle();
  std::size_t selected = 0;
  for (int i = 0; i < lines; ++i) selected = script().find('\n', selected) + 1;
  with(ctrl, "C");
  EXPECT_EQ(where_they_differ(clipboard(), script().substr(0, selected)), "");
  h.type("X");
  settle();
  EXPECT_EQ(where_they_differ(text.str(), "X" + script().substr(selected)), "");
  with(ctrl, "Z");
  with(ctrl, "Z");
  EXPECT_EQ(where_they_differ(text.str(), script()), "");
  // All of it, copied and cut.
  with(ctrl, "A");
  with(ctrl, "C");
  EXPECT_EQ(where_they_differ(clipboard(), script()), "");
  with(ctrl, "X");
  EXPECT_TRUE(text.str().empty());
  with(ctrl, "Z");
  EXPECT_EQ(where_they_differ(text.str(), script()), "");
}

// The read-only view selects and copies the whole text and its ends too, changing none.
TEST_F(LongCodeField, TheReadOnlyViewCopiesAllOfIt) {
  preview = true;
  focus();
  with(ctrl, "End");
  for (int i = 0; i < 2000; ++i) h.tap("Up", shift);
  settle();
  with(ctrl, "C");
  std::size_t from = script().size() - 1;
  for (int i = 0; i < 2000; ++i) from = script().rfind('\n', from - 1);
  EXPECT_EQ(where_they_differ(clipboard(), script().substr(from + 1)), "");
  with(ctrl, "A");
  with(ctrl, "C");
  EXPECT_EQ(where_they_differ(clipboard(), script()), "");
  h.type("x");
  settle();
  with(ctrl, "X");
  EXPECT_EQ(where_they_differ(text.str(), script()), "");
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
