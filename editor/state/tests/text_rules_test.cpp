/*
 * Checks the text rules through calls with fixed input and expected output. Tag text is split,
 * interface lengths are read, and lines, damaged UTF-8, case and white space are handled. The
 * tests share no state, so they can run in any order.
 */
#include "zub/editor/text_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zub::editor {
namespace {

using Strings = std::vector<std::string>;

TEST(TextRules, SplitTagText) {
  struct Case {
    std::string_view text;
    Strings tags;
  } cases[] = {
      {"", {}},
      {" , ,, \t,", {}},
      {"enemy, boss ,,  flying  ,", {"enemy", "boss", "flying"}},
      {"a b,a b", {"a b", "a b"}},                       // duplicates and inner blanks stay
      {"Boss\xC2\xA0,x", {"Boss", "x"}},                 // a no-break space is White_Space
      {"\xE3\x80\x80wide\xE2\x80\x83", {"wide"}},        // ideographic space, em space
      {"\xE2\x80\x8B" "zw", {"\xE2\x80\x8B" "zw"}},      // a zero-width space is not
      {"Case,case", {"Case", "case"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_tag_text(c.text), c.tags) << c.text;
}

TEST(TextRules, SplitTagTextAnySeparator) {
  EXPECT_EQ(split_tag_text("a; b;;c", U';'), (Strings{"a", "b", "c"}));
  EXPECT_EQ(split_tag_text("x·y · z", U'·'), (Strings{"x", "y", "z"}));  // a two-byte separator
  EXPECT_EQ(split_tag_text("a,b", U';'), (Strings{"a,b"}));
}

// A percentage is taken of the 320 passed in, so 50% gives 160, and an em counts 16 points, so
// 1.5em gives 24. Units are case-sensitive and must touch the number. 1e40 overflows a float and
// is refused, while 1e-50 underflows to an accepted 0.
TEST(TextRules, ParseInterfaceLength) {
  struct Case {
    std::string_view text;
    std::optional<float> points;
  } cases[] = {
      {"", std::nullopt},           {"   ", std::nullopt},      {"50%", 160.0f},       {"%", std::nullopt},
      {"1.5em", 24.0f},             {"12px", 12.0f},            {"12", 12.0f},         {" 12px\t", 12.0f},
      {"12 px", std::nullopt},      {"50 %", std::nullopt},     {"1e3", 1000.0f},      {"1e40", std::nullopt},
      {"12EM", std::nullopt},       {"12Px", std::nullopt},     {"em", std::nullopt},  {"px", std::nullopt},
      {"-4", -4.0f},                {"+4", 4.0f},               {"+-4", std::nullopt}, {".5em", 8.0f},
      {"inf", std::nullopt},        {"nan", std::nullopt},      {"0x10", std::nullopt}, {"1e-50", 0.0f},
      {"12pxx", std::nullopt},      {"25%%", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_interface_length(c.text, 320.0f), c.points) << c.text;
}

TEST(TextRules, LinesAndLossyText) {
  using Views = std::vector<std::string_view>;
  // CRLF counts as one break, and a final line end adds no empty line after it.
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (Views{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines("a\n"), (Views{"a"}));
  EXPECT_EQ(split_lines(""), Views{});
  EXPECT_EQ(split_lines("\n"), (Views{""}));
  // A truncated sequence is one replacement character, then decoding goes on.
  EXPECT_EQ(utf8_lossy("a\xE2\x82" "b"), "a\xEF\xBF\xBD" "b");
  // İ lowers to i plus a combining dot, so the text gains a character.
  EXPECT_EQ(lower_text("ÉCOLE İ Σ"), "école i̇ σ");
  EXPECT_EQ(trim_white_space("\xC2\x85 x \xE2\x80\xA8"), "x");
}

}  // namespace
}  // namespace zub::editor
