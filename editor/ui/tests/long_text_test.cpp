// Texts of any length from files and services, drawn through the headless harness
// (whose draw lists, unlike the editor's, cannot be split past 65,536 vertices): a
// label shows its first part and "Show all", whose view scrolls to the end, and a
// frame never holds more vertices than its indices reach.

#include <gtest/gtest.h>

#include <string>

#include "zub/core/text.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/status_toast.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

// Reads the draw data of the last finished frame, so it must run after h.frame. It gives the
// largest single list rather than the sum, because each draw list is indexed on its own. Without
// draw data it gives 0.
std::size_t most_vertices_in_a_list() {
  const ImDrawData* data = ImGui::GetDrawData();
  std::size_t most = 0;
  for (int i = 0; data && i < data->CmdListsCount; ++i)
    most = std::max(most, static_cast<std::size_t>(data->CmdLists[i]->VtxBuffer.Size));
  return most;
}

std::string notes_of_lines(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) out += "Line " + std::to_string(i) + " of the release notes, with some words.\n";
  // The last line has no newline after it, so the final piece of text_lines is this text and not
  // an empty one.
  out += "The last line.";
  return out;
}

TEST(LongText, ALabelShowsItsFirstPartAndShowAllReachesTheEnd) {
  const struct {
    const char* what;
    std::string text;
    bool scroll_to_end;
  } cases[] = {
      {"35 KB of release notes", notes_of_lines(560), true},
      {"a 100 KB id on one line", std::string(100001, 'a') + "END", true},
      {"a long line with bad bytes", std::string(30000, 'x') + std::string(1000, '\xC3') + "!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UiHarness h;
    DrawnTextLog log;
    auto draw = [&] {
      log.clear();
      h.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({640, 700});
        ImGui::Begin("notes", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        label(c.text, {.wrap_width = 0});
        ImGui::End();
      });
      // Checked inside draw, so the frames drawn by the click and by each scroll step are held to
      // the limit too.
      EXPECT_LT(most_vertices_in_a_list(), std::size_t{1} << 16);
    };
    draw();
    draw();
    const std::string_view part = shown_part(c.text);
    EXPECT_LE(part.size(), shown_text_limit);
    // The part is an untouched prefix, even where the text holds broken bytes.
    EXPECT_TRUE(c.text.starts_with(part));
    EXPECT_TRUE(log.contains(part));
    ASSERT_TRUE(log.contains("Show all"));

    h.click_text(log, "Show all", draw, {.frames_after = 3});
    if (!c.scroll_to_end) continue;
    // Lines are found by their text. In the 100 KB id the other pieces are plain runs of 'a', so
    // the END on the last one is what shows that the end was reached.
    const std::string last_line(text_lines(c.text, 160).back());
    EXPECT_TRUE(log.contains(text_lines(c.text, 160).front()));
    const DrawnText* first = log.find(text_lines(c.text, 160).front());
    ASSERT_NE(first, nullptr);
    // The wheel over the view scrolls it to its end.
    h.move(first->rect.center());
    // Stops at the first frame that draws the last line. The cap of 400 makes a view that does not
    // scroll fail below instead of looping forever.
    for (int i = 0; i < 400 && !log.contains(last_line); ++i) {
      h.input([](FrameInput& in) { in.wheel(0, -40); });
      draw();
    }
    EXPECT_TRUE(log.contains(last_line));
  }
}

TEST(LongText, CutsFallOnCharacterBoundaries) {
  const std::string letters = [] {
    std::string s;
    while (s.size() < shown_text_limit + 10) s += "\xC3\xA9";  // é
    return s;
  }();
  const std::string_view part = shown_part(letters);
  EXPECT_TRUE(is_valid_utf8(part));
  // Each letter takes two bytes, so a cut that would split one moves back by at most one byte.
  EXPECT_GE(part.size(), shown_text_limit - 1);
  // A width of 161 is odd on purpose: cutting two-byte letters at exactly 161 bytes would leave
  // half a letter, while 160 bytes hold 80 whole ones.
  for (std::string_view line : text_lines(letters, 161)) EXPECT_TRUE(is_valid_utf8(line)) << line.size();
  EXPECT_EQ(shown_part("short"), "short");
  EXPECT_EQ(text_lines("a\nbc", 160), (std::vector<std::string_view>{"a", "bc"}));
}

TEST(LongText, AToastOfAHugeMessageStaysWithinItsVertices) {
  UiHarness h;
  // The id has no spaces, so there is no word boundary at which it could wrap.
  const std::string message = "Couldn't read torvels.lock: id " + std::string(100000, 'q');
  h.state->set_status(message);
  for (int i = 0; i < 3; ++i) {
    h.frame([&] { status_toast(h.ui, *h.state, true); });
    EXPECT_LT(most_vertices_in_a_list(), std::size_t{1} << 16);
  }
}

}  // namespace
}  // namespace zub::editor::ui
