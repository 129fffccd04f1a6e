/*
 * Checks the colour helpers (parsing, hex text, fading and the two schemes), then text interning,
 * the tag badge and the order of the template choices. Each test compares results with fixed
 * values, and those with many edge cases run through a table of rows.
 */
#include <gtest/gtest.h>

#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::ui {
namespace {

TEST(ParseHexColor, ReadsSixAndEightDigitsPremultiplied) {
  struct Row {
    const char* text;
    std::optional<Rgba8> expected;
  };
  // A leading # and exactly six or eight hex digits are required. Colour channels are scaled by
  // alpha: with alpha 128, green 128 becomes 128 * 128 / 255 = 64. The "+" row matters because
  // common number parsers accept a sign.
  const Row rows[] = {
      {"#ff8000", Rgba8{255, 128, 0, 255}},
      {"#FF8000", Rgba8{255, 128, 0, 255}},
      {"#ff800080", Rgba8{128, 64, 0, 128}},
      {"#ffffff00", Rgba8{0, 0, 0, 0}},
      {"#000000ff", Rgba8{0, 0, 0, 255}},
      {"ff8000", std::nullopt},
      {"#ff800", std::nullopt},
      {"#ff8000ff00", std::nullopt},
      {"#ff80zz", std::nullopt},
      {"#ff80\xC3\xA9", std::nullopt},  // 7 bytes, one of them not ASCII
      {"#+f8000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_hex_color(r.text), r.expected) << r.text;
}

TEST(ColourBytes, ClampRoundAndHexText) {
  // Values are clamped to 0..1 before scaling, and 0.5 * 255 = 127.5 rounds up to 128.
  auto bytes = colour_bytes({1.2f, -0.5f, 0.5f, 1.0f});
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{255, 0, 128, 255}));
  EXPECT_EQ(colour_hex_text(bytes), "#ff0080");
  // The hex text leaves alpha out, so a fully transparent white still reads as plain white.
  EXPECT_EQ(colour_hex_text({255, 255, 255, 0}), "#ffffff");
}

TEST(Faded, PremultipliedChannelsTimesFactor) {
  const ImU32 accent = rgb(0x7651D5);
  struct Row {
    float f;
    std::uint8_t alpha;
  };
  for (Row r : {Row{0.18f, 46}, Row{0.14f, 36}, Row{0.22f, 56}, Row{0.35f, 89}, Row{0.7f, 179}})
    EXPECT_EQ(faded_premultiplied(accent, r.f).a, r.alpha) << r.f;
  // Accent is (118, 81, 213). Times 0.18 that is 21.24, 14.58 and 38.34, and alpha is 45.9; each
  // is rounded to nearest, not cut off.
  EXPECT_EQ(faded_premultiplied(accent, 0.18f), (Rgba8{21, 15, 38, 46}));
  EXPECT_EQ(faded_premultiplied(accent, 1.0f), (Rgba8{118, 81, 213, 255}));
}

TEST(RoleColours, BothSchemesFromOneTable) {
  EXPECT_EQ(role_colour(Role::error, true), rgb(0xC42B4B));
  EXPECT_EQ(role_colour(Role::error, false), rgb(0xFF8FA3));
  EXPECT_EQ(role_colour(Role::caption, true), rgb(0x686473));
  EXPECT_EQ(role_colour(Role::badge_text, false), rgb(0xC2ADFF));
}

TEST(InternText, SameTextSameCopy) {
  std::string_view a = intern_text(std::string("wood_floor"));
  std::string_view b = intern_text(std::string("wood_floor"));
  // Both source strings were temporaries that are gone by now, so the views must point into
  // storage that intern_text keeps. Equal addresses show that the second call reused the first
  // copy.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_NE(intern_text(std::string("stone")).data(), a.data());
}

TEST(ProTag, ExactlyThreeLettersAnyCase) {
  struct Row {
    std::vector<std::string> tags;
    bool badge;
  };
  // The whole tag has to match, apart from case: a longer word, a shorter one or a trailing space
  // does not count.
  const Row rows[] = {
      {{"PRO"}, true}, {{"Pro"}, true}, {{"tools", "pro", "pro"}, true}, {{"pros"}, false},
      {{"pr"}, false}, {{"pro "}, false}, {{}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(has_pro_tag(r.tags), r.badge) << (r.tags.empty() ? "" : r.tags[0]);
}

TEST(TemplateChoices, StartersFirstEmptyLast) {
  std::vector<int> numbers;
  for (const TemplateInfo& t : template_choice_order()) numbers.push_back(t.number);
  // Display order differs from numeric order, as 1 comes after 4. The indices below are places in
  // this order, not template numbers.
  EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3, 4, 1, 5}));
  EXPECT_EQ(template_entry_label(template_choice_order()[0]), "\xE2\x97\x86 3D Starter");
  EXPECT_EQ(template_entry_label(template_choice_order()[5]), "\xE2\x96\xA1 Empty 2D");
}

}  // namespace
}  // namespace zub::editor::ui
