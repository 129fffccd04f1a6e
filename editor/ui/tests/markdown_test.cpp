/*
 * Pins the way from markdown text to the screen in stages. Text is first split into blocks by
 * line, the text of a block is then split into styled runs with a separate list of links, and
 * emoji are kept, swapped or dropped. The table tests call these functions directly. The fixture
 * tests draw in a headless window and read texts, sizes and positions back from a log that is
 * cleared before each draw. Links open through a shared opener, which a test replaces and must
 * reset.
 */
#include "zub/editor/ui/markdown.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

using K = MarkdownKind;
using Blocks = std::vector<MarkdownBlock>;

TEST(MarkdownBlocks, LineClassifier) {
  struct Case {
    std::string_view text;
    // The last two members of a block are the number as written, used by numbered items, and a
    // level: the count of # signs for a heading, the depth for a bullet.
    Blocks expected;
  };
  // A marker counts only with a space after it, so "#x" is a paragraph, and "- - -" is a bullet
  // holding "- -" while "---" is a rule. Headings go up to four # signs and item numbers up to
  // three digits; beyond that the line stays a paragraph with its marker. Adjacent plain lines
  // join with a space. Several empty lines make one Gap, and those at the start or end of the text
  // make none.
  const Case cases[] = {
      {"# Title", {{K::Heading, "Title", {}, 1}}},
      {"#### x", {{K::Heading, "x", {}, 4}}},
      {"##### x", {{K::Paragraph, "##### x"}}},
      {"#x", {{K::Paragraph, "#x"}}},
      {"1. one", {{K::Numbered, "one", "1", 0}}},
      {"12) twelve", {{K::Numbered, "twelve", "12", 0}}},
      {"999. x", {{K::Numbered, "x", "999", 0}}},
      {"1000. x", {{K::Paragraph, "1000. x"}}},
      {"  - deep", {{K::Bullet, "deep", {}, 1}}},
      {"\t- tab", {{K::Bullet, "tab", {}, 0}}},
      {"\xE2\x80\xA2 dot", {{K::Bullet, "dot", {}, 0}}},
      {"- - -", {{K::Bullet, "- -", {}, 0}}},
      {"* * *", {{K::Bullet, "* *", {}, 0}}},
      {"---", {{K::Rule}}},
      {"***", {{K::Rule}}},
      {"> said  ", {{K::Quote, "said"}}},
      {"a\nb", {{K::Paragraph, "a b"}}},
      {"a\r\n\r\nb", {{K::Paragraph, "a"}, {K::Gap}, {K::Paragraph, "b"}}},
      {"a\n\n\n\nb", {{K::Paragraph, "a"}, {K::Gap}, {K::Paragraph, "b"}}},
      {"\n\na\n\n\n", {{K::Paragraph, "a"}}},
      {"text\n# Head\nmore", {{K::Paragraph, "text"}, {K::Heading, "Head", {}, 1}, {K::Paragraph, "more"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_blocks(c.text), c.expected) << c.text;
}

TEST(MarkdownInline, RunsAndLinks) {
  using R = MarkdownRun;
  struct Case {
    std::string_view text;
    // The flags after the text are, in order, code, strong, emphasis and link.
    std::vector<R> runs;
  };
  // An underscore inside a word, or one that is never closed, stays text. An open ** makes the
  // rest strong, but a lone backtick is kept as typed. Code gets a thin space (U+2009) on both
  // sides, so an empty pair of backticks yields two of them. A link needs its "(" right after the
  // "]" and a balanced closing one, or the whole of it stays text.
  const Case cases[] = {
      {"snake_case_name", {{"snake_case_name"}}},
      {"a _word_ b", {{"a "}, {"word", false, false, true}, {" b"}}},
      {"x_ y", {{"x_ y"}}},
      {"a **b** c", {{"a "}, {"b", false, true}, {" c"}}},
      {"**open", {{"open", false, true}}},
      {"use `f(x)` now", {{"use "}, {"\xE2\x80\x89" "f(x)\xE2\x80\x89", true}, {" now"}}},
      {"``", {{"\xE2\x80\x89\xE2\x80\x89", true}}},
      {"a ` b", {{"a ` b"}}},
      {"[word] (x)", {{"[word] (x)"}}},
      // The address ends at the parenthesis that balances its opening one.
      {"[x](javascript:alert(1)).", {{"x", false, false, false, true}, {"."}}},
      {"[w](https://en.wikipedia.org/wiki/X_(y)) z", {{"w", false, false, false, true}, {" z"}}},
      {"[open](a(b) c", {{"[open](a(b) c"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_inline(c.text).runs, c.runs) << c.text;

  MarkdownInline links = markdown_inline("see [docs](https://zub.dev/a) and [file](notes.md)");
  ASSERT_EQ(links.links.size(), 2u);
  EXPECT_EQ(links.links[0], (MarkdownLink{"docs", "https://zub.dev/a"}));
  EXPECT_EQ(links.links[1], (MarkdownLink{"file", "notes.md"}));
  // Run 0 is "see ", so the first link's word is run 1.
  EXPECT_TRUE(links.runs[1].link);
  // Parsing keeps the address whatever its scheme. Whether it is a web address is a separate
  // question, asked through is_web_address.
  EXPECT_EQ(markdown_inline("[x](javascript:alert(1))").links,
            (std::vector<MarkdownLink>{{"x", "javascript:alert(1)"}}));
  EXPECT_TRUE(is_web_address("http://x"));
  // The scheme is compared with its case, so upper-case HTTPS is refused.
  EXPECT_FALSE(is_web_address("HTTPS://x"));
  EXPECT_FALSE(is_web_address("file:///etc/passwd"));
}

TEST(MarkdownEmoji, SimplifyEmoji) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x8A"},          // U+1F600 -> U+1F60A
      {"\xF0\x9F\x98\x82", "\xF0\x9F\x98\x82"},          // U+1F602 stays
      {"\xE2\x9C\x85", "\xE2\x9C\x85"},                  // U+2705 stays
      {"a\xF0\x9F\xA4\x94" "b", "ab"},                   // U+1F914 goes
      {"\xF0\x9F\xA6\xB4", "\xF0\x9F\x90\xBE"},          // bone -> paw prints
      {"\xE2\x9C\x93\xE2\x9C\x97", "\xE2\x9C\x94\xC3\x97"},  // check and cross
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "\xF0\x9F\x91\xA8\xF0\x9F\x91\xA9"},  // joiner dropped
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D"},  // skin tone dropped
      {"bad\xFF", "bad\xEF\xBF\xBD"},  // a broken byte becomes U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(simplify_emoji(c.in), c.out) << c.in;
  // Broken bytes around a dropped emoji must not join into a joiner a second pass drops.
  const std::string once = simplify_emoji("\xE2\xF0\x9F\xA4\x94\x80\x8D");
  // Simply removing the emoji would leave E2 80 8D, which is the joiner U+200D, and a second pass
  // would then change the text again. With the stray bytes turned into U+FFFD the result is
  // stable.
  EXPECT_EQ(simplify_emoji(once), once);
  EXPECT_EQ(once.find("\xE2\x80\x8D"), std::string::npos);
}

class MarkdownDraw : public ::testing::Test {
 protected:
  void draw(std::string_view text) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 600});
      ImGui::Begin("md", nullptr, ImGuiWindowFlags_NoDecoration);
      // Taken just before the markdown is drawn, so tests can measure indents from it without
      // knowing the window's padding.
      origin = ImGui::GetCursorScreenPos();
      render_markdown(text);
      ImGui::End();
    });
  }
  testing::UiHarness h;
  DrawnTextLog log;
  ImVec2 origin;
};

TEST_F(MarkdownDraw, OnlyWebLinksGetALinkRow) {
  std::vector<std::string> opened;
  // Records addresses instead of opening them, and reports success.
  set_web_link_opener([&](std::string_view a) -> Result<void> {
    opened.emplace_back(a);
    return {};
  });
  draw("Read [the guide](https://zub.dev/guide), [notes](notes.md) and [x](javascript:alert(1)).");
  // The row of a web link is drawn as its word followed by the arrow U+2197.
  EXPECT_TRUE(log.contains("the guide \xE2\x86\x97"));
  EXPECT_FALSE(log.contains("notes \xE2\x86\x97"));
  EXPECT_FALSE(log.contains("x \xE2\x86\x97"));
  ASSERT_NO_FATAL_FAILURE(h.click_text(
      log, "the guide \xE2\x86\x97",
      [&] { draw("Read [the guide](https://zub.dev/guide), [notes](notes.md) and [x](javascript:alert(1))."); },
      {.frames_after = 3}));
  // Exactly one entry: the frames drawn after the click do not open the link again.
  EXPECT_EQ(opened, std::vector<std::string>{"https://zub.dev/guide"});
  // The opening function refuses such an address itself, so the rule does not rest on the missing
  // row alone.
  EXPECT_FALSE(open_web_link("notes.md").has_value());
  // The opener holds a reference to the local vector, so it must not outlive this test.
  set_web_link_opener({});
}

TEST_F(MarkdownDraw, HeadingsStrongTextAndBullets) {
  draw("# Big\n\nplain **bold** end\n  - deep item\n- top");
  ASSERT_TRUE(log.contains("Big"));
  EXPECT_FLOAT_EQ(log.find("Big")->points, 18.0f);
  ASSERT_TRUE(log.contains("bold"));
  // Strong text is drawn slightly larger than the 13.5 points of the body.
  EXPECT_FLOAT_EQ(log.find("bold")->points, 13.9f);
  // The run keeps its trailing space, so the search text needs it as well.
  EXPECT_FLOAT_EQ(log.find("plain ")->points, 13.5f);
  std::vector<const DrawnText*> bullets;
  // U+25CF is the drawn bullet. The pointers lead into the log and hold only until the next draw
  // clears it.
  for (const DrawnText& e : log.entries)
    if (e.text == "\xE2\x97\x8F") bullets.push_back(&e);
  ASSERT_EQ(bullets.size(), 2u);
  // The two leading spaces give depth 1, which moves the bullet from 4 to 20 points and shrinks it
  // from 8 to 6.
  EXPECT_FLOAT_EQ(bullets[0]->rect.min.x - origin.x, 20);
  EXPECT_FLOAT_EQ(bullets[0]->points, 6);
  EXPECT_FLOAT_EQ(bullets[1]->rect.min.x - origin.x, 4);
  EXPECT_FLOAT_EQ(bullets[1]->points, 8);
}

}  // namespace
}  // namespace zub::editor::ui
