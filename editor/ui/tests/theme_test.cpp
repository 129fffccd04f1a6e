// The colour schemes replace each other whole, the fonts are baked at every size
// the panels use, and the font fallback list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

// Applies the schemes in the order given, so the last one decides the result. The style is
// returned by value, which keeps a sample unchanged when a later call applies another scheme.
ImGuiStyle style_after(std::initializer_list<bool> themes) {
  for (bool light : themes) apply_theme(light);
  return ImGui::GetStyle();
}

// Compares the whole colour table byte for byte, but just three of the layout values, so a
// difference in another layout value goes unnoticed.
bool same_colours(const ImGuiStyle& a, const ImGuiStyle& b) {
  return std::memcmp(a.Colors, b.Colors, sizeof a.Colors) == 0 && a.WindowRounding == b.WindowRounding &&
         a.ItemSpacing.x == b.ItemSpacing.x && a.FramePadding.y == b.FramePadding.y;
}

TEST(Theme, EachSchemeReplacesTheOtherWhole) {
  testing::UiHarness h;
  ImGuiStyle light = style_after({true});
  ImGuiStyle dark = style_after({false});
  EXPECT_TRUE(same_colours(style_after({false, true}), light));
  EXPECT_TRUE(same_colours(style_after({true, false}), dark));
  // The last style_after call ended with dark, which is what light_theme() reports here.
  EXPECT_FALSE(light_theme());
  apply_theme(true);
  EXPECT_TRUE(light_theme());
  apply_theme(false);
}

TEST(Theme, SchemeValues) {
  testing::UiHarness h;
  struct Row {
    bool light;
    ImU32 text, panel;
  } rows[] = {{true, rgb(0x24212D), rgb(0xF4F3F8)}, {false, rgb(0xF0EEF5), rgb(0x18171C)}};
  for (const Row& r : rows) {
    apply_theme(r.light);
    const ImGuiStyle& s = ImGui::GetStyle();
    // The style holds colours as floats; packing them back into bytes lets them be compared
    // exactly.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), r.text);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]), r.panel);
    // The layout values are checked in both passes of the loop, so they must be the same in light
    // and dark.
    EXPECT_EQ(s.ItemSpacing.x, 8);
    EXPECT_EQ(s.ItemSpacing.y, 6);
    EXPECT_EQ(s.FramePadding.x, 12);
    EXPECT_EQ(s.WindowRounding, 10);
    EXPECT_EQ(s.FrameRounding, 6);
  }
  apply_theme(false);
  // These are the panel colours from the table above, byte by byte: 0x18171C is 24, 23, 28. Dark
  // is active now, yet the light value is expected for true, so the argument decides and not the
  // current scheme.
  EXPECT_EQ(background_rgb(false), (std::array<std::uint8_t, 3>{24, 23, 28}));
  EXPECT_EQ(background_rgb(true), (std::array<std::uint8_t, 3>{244, 243, 248}));
}

TEST(Fonts, BakedAtEverySizeTimesPixelsPerPoint) {
  testing::UiHarness h;
  install_fonts(2.0f);
  for (const BakedSize& b : baked_sizes()) {
    ImFont* f = font(b.family, b.points);
    ASSERT_NE(f, nullptr);
    // With 2 pixels per point a 13-point font is baked at 26 pixels, and a scale of 0.5 brings its
    // layout back to 13.
    EXPECT_FLOAT_EQ(f->FontSize, std::round(b.points * 2.0f)) << b.points;
    EXPECT_FLOAT_EQ(f->Scale, 0.5f);  // laid out in points
  }
  // Pointers are compared here: a text style must resolve to the very font that its family and
  // size give.
  EXPECT_EQ(font(TextStyle::heading), font(FontFamily::semibold, 20));
  EXPECT_EQ(font(TextStyle::button), font(FontFamily::medium, 13));
  EXPECT_NE(font(TextStyle::monospace), font(TextStyle::body));
}

TEST(Fonts, SymbolAndWideIconsHaveGlyphs) {
  testing::UiHarness h;
  install_fonts(1.0f);
  for (FontFamily family : {FontFamily::proportional, FontFamily::monospace}) {
    ImFont* f = font(family, 13);
    for (char32_t c : {U'✖', U'⚛', U'⬚', U'☀', drawn_code_point(U'🎥')}) {
      // The lookup without fallback returns null for a missing glyph; FindGlyph would return the
      // fallback and hide the gap.
      const ImFontGlyph* g = f->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(g, nullptr) << std::hex << static_cast<unsigned>(c);
      EXPECT_GT(g->X1 - g->X0, 1.0f);
      EXPECT_GT(g->AdvanceX, 1.0f);
    }
  }
  EXPECT_EQ(drawn_code_point(U'🎥'), 0xE000u);
  EXPECT_EQ(drawn_code_point(U'☀'), U'☀');
}

// Every character above U+FFFF in the editor's own sources (written out or as
// \xF0 escapes), and each icon its texts use, has a glyph of its own in the atlas.
std::set<char32_t> wide_characters_in_editor_sources() {
  // Each source file is searched twice: for raw four-byte UTF-8 sequences, and for the same bytes
  // spelled as hex escapes. The set merges characters found both ways.
  std::set<char32_t> out;
  auto take = [&](const unsigned char* b) {
    // The lead byte gives 3 bits and the other three give 6 each: F0 9F 8E A5 becomes 0x1F3A5.
    out.insert((b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu));
  };
  // Matches a backslash, an x and two digits as they stand in the source text, four times in a
  // row, starting with a lead byte from F0 to F4.
  const std::regex escape(R"(\\x([Ff][0-4])\\x([0-9A-Fa-f]{2})\\x([0-9A-Fa-f]{2})\\x([0-9A-Fa-f]{2}))");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(ZUB_SOURCE_DIR) / "editor")) {
    const auto& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
    // Just the direct parent folder is compared, so a source in a folder below tests would still
    // be read.
    if (path.parent_path().filename() == "tests") continue;  // tests hold characters on purpose
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stopping three bytes before the end keeps take's four-byte read inside the text. Writing the
    // bound as i + 3 also avoids an unsigned underflow for files shorter than that.
    for (std::size_t i = 0; i + 3 < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0) take(reinterpret_cast<const unsigned char*>(&text[i]));
    for (std::sregex_iterator it(text.begin(), text.end(), escape), end; it != end; ++it) {
      unsigned char bytes[4];
      // Group 0 of a match is the whole match, so byte k is in group k + 1.
      for (int k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>(std::stoi((*it)[k + 1].str(), nullptr, 16));
      take(bytes);
    }
  }
  return out;
}

TEST(Fonts, EveryWideCharacterOfTheEditorHasAGlyph) {
  testing::UiHarness h;
  install_fonts(1.0f);
  std::set<char32_t> wanted = wide_characters_in_editor_sources();
  // An empty set would mean the scan found nothing to check, and the icons added below would hide
  // that.
  EXPECT_FALSE(wanted.empty());
  // The loop over the literal also visits its terminating zero, which the condition leaves out.
  // The 19 icons are distinct, hence the minimum below.
  for (char32_t c : U"📂🎲🎥🌓🐾🎮👥📤🖼🔤📄🎬🌙🗑🐧🌐📱🔍🎓") if (c) wanted.insert(c);
  EXPECT_GE(wanted.size(), 19u);
  ImFont* f = font(FontFamily::proportional, 13);
  const ImFontGlyph* fallback = f->FindGlyph('?');
  for (char32_t c : wanted) {
    const ImWchar drawn = static_cast<ImWchar>(drawn_code_point(c));
    // A character above U+FFFF without a mapping counts as missing. Where ImWchar has 16 bits, the
    // cast would drop the high bits and the lookup could find an unrelated glyph.
    const ImFontGlyph* g = c <= 0xFFFF || drawn_code_point(c) != c ? f->FindGlyphNoFallback(drawn) : nullptr;
    ASSERT_NE(g, nullptr) << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
    // A different left edge in the atlas shows that the glyph isn't the image of '?'.
    EXPECT_NE(g->U0, fallback->U0) << std::hex << static_cast<unsigned>(c);
    EXPECT_GT(g->X1 - g->X0, 1.0f) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Fonts, WideIconsDrawTheirOwnGlyph) {
  testing::UiHarness h;
  install_fonts(1.0f);
  EXPECT_EQ(drawn_text("a 🎥 b 🎬"), "a \uE000 b \uE007");
  EXPECT_EQ(drawn_text("Good 🐶 €"), "Good 🐶 €");  // other wide characters are left alone
  // A sequence cut off after two of its four bytes must come through unchanged.
  EXPECT_EQ(drawn_text("cut \xF0\x9F"), "cut \xF0\x9F");

  // The mapped icon's quad uses its own atlas texels, not those of the '?' fallback.
  ImFont* f = font(FontFamily::proportional, 13);
  const ImFontGlyph* icon = f->FindGlyphNoFallback(static_cast<ImWchar>(drawn_code_point(U'🎥')));
  const ImFontGlyph* fallback = f->FindGlyph('?');
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(icon->U0, fallback->U0);
  std::vector<ImDrawVert> quad;
  h.frame([&] {
    ImGui::Begin("text");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The window may already have vertices in this list; remembering the count lets quad take just
    // those the text adds, four for one glyph.
    const int before = dl->VtxBuffer.Size;
    std::string text = drawn_text("🎥");
    dl->AddText(f, 13, ImGui::GetCursorScreenPos(), IM_COL32_WHITE, text.c_str());
    quad.assign(dl->VtxBuffer.begin() + before, dl->VtxBuffer.end());
    ImGui::End();
  });
  ASSERT_EQ(quad.size(), 4u);
  // The first vertex of a glyph's quad is its top left corner, so it carries U0 and V0.
  EXPECT_FLOAT_EQ(quad[0].uv.x, icon->U0);
  EXPECT_FLOAT_EQ(quad[0].uv.y, icon->V0);

  // Its texels were written: some coverage inside the rectangle.
  unsigned char* pixels = nullptr;
  int w = 0, hgt = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &hgt);
  int covered = 0;
  // U and V are fractions of the atlas, so multiplying by its width and height gives texel
  // positions. A texel counts as covered above 128 of 255.
  for (int y = int(icon->V0 * hgt); y < int(icon->V1 * hgt); ++y)
    for (int x = int(icon->U0 * w); x < int(icon->U1 * w); ++x) covered += pixels[y * w + x] > 128;
  EXPECT_GT(covered, 10);
}

TEST(Fonts, FamilyListDropsEqualNeighbours) {
  using L = std::vector<std::string>;
  // Joined in order the lists give X, X, Y, Y, and each equal pair collapses to one name.
  EXPECT_EQ(font_family_list("X", L{"X", "Y"}, L{"Y"}), (L{"X", "Y"}));
  // The second X is kept because Y stands between the two.
  EXPECT_EQ(font_family_list("X", L{"Y"}, L{"X"}), (L{"X", "Y", "X"}));
  EXPECT_EQ(font_family_list("Inter", {}, {}), (L{"Inter"}));
}

}  // namespace
}  // namespace zub::editor::ui
