/*
 * Fixes the rules for reading style text: lengths, colours, box shorthands, and the order in which
 * an element's values are looked up. The value parsers are called with bare strings and return
 * nothing when the text is unusable, which lets the callers fall back to a default. The lookup and
 * default tests parse a one-element document first and query the resulting element.
 */
#include "zub/xui/style.hpp"

#include <gtest/gtest.h>

namespace zub::xui {
namespace {

// On bad markup the failure is recorded and an empty element returned, so the test carries on
// without dereferencing null.
Element parse(const char* text) {
  auto root = parse_document(text);
  EXPECT_TRUE(root) << text;
  return root ? *root : Element{};
}

TEST(Style, Lengths) {
  struct Row {
    const char* text;
    std::optional<Length> expected;
  };
  // A bare number means pixels, and rem is read as em. Units are case-sensitive, so "12PX" fails,
  // while the word "FILL" is accepted in capitals. A negative fr weight becomes 0. Infinity and
  // NaN are rejected, which keeps them out of the layout arithmetic.
  const Row rows[] = {
      {"12", Length::px(12)},      {" 12px ", Length::px(12)},    {"-4.5px", Length::px(-4.5f)},
      {"+3", Length::px(3)},       {"1.5em", Length::em(1.5f)},   {"1.5rem", Length::em(1.5f)},
      {"50%", Length::percent(50)}, {"50 %", Length::percent(50)}, {"FILL", Length::fill(1)},
      {"auto", Length::autos()},   {"2fr", Length::fill(2)},      {"-3fr", Length::fill(0)},
      {"1e2px", Length::px(100)},  {"12PX", std::nullopt},        {"px", std::nullopt},
      {"inf", std::nullopt},       {"nanpx", std::nullopt},       {"", std::nullopt},
      {"fr", std::nullopt},        {"abc", std::nullopt},         {"1 2", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_length(row.text), row.expected) << row.text;
}

TEST(Style, ColoursArePremultiplied) {
  struct Row {
    const char* text;
    std::optional<Color> expected;
  };
  // Short hex digits are doubled, so #abc is 170, 187, 204. Red at alpha 128 is stored as 128, not
  // 255. Channels are clamped and cut to whole numbers: 300 gives 255, -5 gives 0 and 12.9 gives
  // 12. An unreadable alpha or too many values gives an opaque colour, while a bad channel rejects
  // the whole text. The entry with four non-ASCII bytes has the length of #ABCD but no hex digits.
  const Row rows[] = {
      {"#abc", Color{170, 187, 204, 255}},
      {"#ABCD", Color::from_straight(170, 187, 204, 221)},
      {"#ff000080", Color{128, 0, 0, 128}},
      {"#102030", Color{16, 32, 48, 255}},
      {"#00000000", Color{0, 0, 0, 0}},
      {"#12345", std::nullopt},
      {"#ggg", std::nullopt},
      {"#\xC3\xA9\xC3\xA9", std::nullopt},
      {"RGB( 300 , -5, 12.9 )", Color{255, 0, 12, 255}},
      {"rgba(0,0,0,0.5)", Color{0, 0, 0, 128}},
      {"rgb(10,20,30,0)", Color{0, 0, 0, 0}},
      {"rgba(1,2,3,x)", Color{1, 2, 3, 255}},
      {"rgba(1,2,3,1,9)", Color{1, 2, 3, 255}},
      {"rgb(1,2)", std::nullopt},
      {"rgb(1,x,2)", std::nullopt},
      {"Grey", Color{142, 142, 147, 255}},
      {" red ", Color{235, 64, 52, 255}},
      {"transparent", Color{0, 0, 0, 0}},
      {"pink", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_color(row.text), row.expected) << row.text;
}

TEST(Style, BoxSidesBordersAndShadows) {
  // The second argument is what percentages refer to and the third is the scale. Values go top,
  // right, bottom, left.
  EXPECT_EQ(parse_box_sides("10px 20px", 0, 2), (BoxSides{20, 40, 20, 40}));
  // "auto" is skipped, which leaves a single value, 5 * 2 = 10, for all four sides.
  EXPECT_EQ(parse_box_sides("auto 5px", 0, 2), (BoxSides{10, 10, 10, 10}));
  EXPECT_EQ(parse_box_sides("1 2 3", 0, 1), (BoxSides{1, 2, 3, 2}));
  EXPECT_EQ(parse_box_sides("1 2 3 4 5", 0, 1), (BoxSides{1, 2, 3, 4}));
  // 10% of 200 is 20, and an em counts as 16.
  EXPECT_EQ(parse_box_sides("10% 1em", 200, 1), (BoxSides{20, 16, 20, 16}));
  EXPECT_EQ(parse_box_sides("nothing", 0, 1), (BoxSides{}));

  EXPECT_EQ(parse_border("2px solid red", 0, 2), (Border{4, Color{235, 64, 52, 255}}));
  // A border without a width gets 1, which is not multiplied by the scale of 2.
  EXPECT_EQ(parse_border("#fff", 0, 2), (Border{1, Color{255, 255, 255, 255}}));
  EXPECT_EQ(parse_border("10% rgb(1,2,3)", 50, 1), (Border{5, Color{1, 2, 3, 255}}));
  EXPECT_EQ(parse_border("2px", 0, 1), std::nullopt);
  EXPECT_EQ(parse_border("None", 0, 1), std::nullopt);
  // The text is split at spaces, so a colour function has to be written without them, as in the
  // 10% case above.
  EXPECT_EQ(parse_border("rgb(1, 2, 3)", 0, 1), std::nullopt);

  EXPECT_EQ(parse_box_shadow("0 4px 8px black", 0, 1), std::nullopt);
  EXPECT_EQ(parse_box_shadow("0 4px 8px #000", 0, 2), (BoxShadow{0, 8, 16, 0, Color{0, 0, 0, 255}}));
  // Four lengths are used, for offset, blur and spread; the fifth is ignored.
  EXPECT_EQ(parse_box_shadow("1 2 3 4 5 rgba(0,0,0,1)", 0, 1), (BoxShadow{1, 2, 3, 4, Color{0, 0, 0, 255}}));
}

TEST(Style, LookupsAttributesAndDeclarations) {
  // Declaration names are trimmed and ignore case, and the first of two equal names wins, so color
  // is red, not blue. A part without a colon is skipped, and a value may itself contain colons.
  Element e = parse("<label style=\"COLOR : red ; color: blue; Font-Size: 2em; broken; url: a:b\"/>");
  EXPECT_EQ(style_value(e, "color"), "red");
  EXPECT_EQ(style_value(e, "font-size"), "2em");
  EXPECT_EQ(style_value(e, "url"), "a:b");
  EXPECT_EQ(style_value(e, "broken"), std::nullopt);
  Element attr = parse("<label color=\" green \" style=\"color: red\"/>");
  // An attribute beats the style text and is returned with its spaces intact, so callers must trim
  // it.
  EXPECT_EQ(style_value(attr, "color"), " green ");
  Element cased = parse("<label Color=\"red\"/>");
  // Attribute names, unlike declaration names, must match in case.
  EXPECT_EQ(style_value(cased, "color"), std::nullopt);
}

TEST(Style, StateLookupOrder) {
  Element e = parse(
      "<button class=\"a b\" pressed-background=\"p\" hover-background=\"h\" b-background=\"cb\" "
      "x-background=\"added\" background=\"plain\"/>");
  struct Row {
    StyleState state;
    const char* expected;
  };
  // The order is pressed, hover, classes added at run time, then classes from the markup, and last
  // the plain value. Class "a" has no prefixed value here, so the search moves on to "b".
  const Row rows[] = {
      {{{}, true, true, false}, "p"},
      {{{}, true, false, false}, "h"},
      {{{"x"}, false, false, false}, "added"},
      {{{}, false, false, false}, "cb"},
  };
  for (const Row& row : rows) EXPECT_EQ(state_style_value(e, "background", row.state), row.expected);
  Element plain = parse("<button hover-background=\"h\" background=\"plain\"/>");
  EXPECT_EQ(state_style_value(plain, "background", StyleState{}), "plain");
}

TEST(Style, ElementDefaults) {
  EXPECT_EQ(element_padding(parse("<panel/>"), 0, 2), (BoxSides{32, 32, 32, 32}));
  EXPECT_EQ(element_padding(parse("<button/>"), 0, 1), (BoxSides{8, 16, 8, 16}));
  EXPECT_EQ(element_padding(parse("<label/>"), 0, 1), (BoxSides{}));
  EXPECT_EQ(element_font_size(parse("<label/>"), 2), 36);
  // A percentage comes out as 8 even at scale 2, while the default of 18 is doubled to 36.
  EXPECT_EQ(element_font_size(parse("<label font-size=\"50%\"/>"), 2), 8);
  // Very large sizes are capped at 512.
  EXPECT_EQ(element_font_size(parse("<label font-size=\"9999\"/>"), 1), 512);
  EXPECT_EQ(element_font_size(parse("<label font-size=\"bad\"/>"), 1), 18);
  // The attribute decides as soon as it is present, even when empty; the body is used when it is
  // missing.
  EXPECT_EQ(element_text(parse("<label text=\"\">body</label>")), "");
  EXPECT_EQ(element_text(parse("<label>body</label>")), "body");
}

}  // namespace
}  // namespace zub::xui
