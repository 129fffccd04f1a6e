/*
 * Measures text inside a harness frame and checks the results against each other instead of
 * against fixed pixel widths. The first test compares ratios and multiples of measured widths. The
 * second shortens texts with fit_text, then measures the result again with the same TextSpec to
 * judge where the cut fell.
 */
#include <gtest/gtest.h>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

TEST(TextMeasure, WidthsScaleWithTheSizeAndIgnoreWrapping) {
  UiHarness h;
  h.frame([&] {
    float w14 = text_width_at_14(h.ui, "Main Camera");
    float w11 = text_width_at_11_5(h.ui, "Main Camera");
    EXPECT_GT(w14, 0.0f);
    EXPECT_NEAR(w11 / w14, 11.5f / 14.0f, 0.01f);
    EXPECT_EQ(text_width_at_14(h.ui, ""), 0.0f);
    std::string long_text(300, 'm');  // one line, however long
    EXPECT_NEAR(text_width_at_14(h.ui, long_text), 300 * text_width_at_14(h.ui, "m"), 0.5f);
  });
}

// The shortened text is the longest start of the text that fits with "…" after it.
TEST(FitText, LongestStartThatFitsWithTheEllipsis) {
  UiHarness h;
  h.frame([&] {
    const TextSpec spec{13};
    const std::string ellipsis = "\xE2\x80\xA6";
    auto width = [&](std::string_view t) { return text_size(t, spec).x; };
    // The two-byte letter takes bytes 200 and 201, so a cut at byte 201 would split it.
    const std::string long_text = std::string(200, 'a') + "\xC3\xA9" + std::string(200, 'b');
    struct Case {
      std::string text;
      float width;
    } cases[] = {
        {"Crate", 200},                                  // fits: unchanged
        {"Crate", width("Crate")},                        // exactly fits
        {long_text, 100},
        {long_text, width(std::string(200, 'a') + ellipsis)},  // the cut lands before the two-byte letter
        {long_text, width(std::string(200, 'a') + "\xC3\xA9" + ellipsis)},
        {"abc", 1},                                        // nothing but the ellipsis
        {"two\nlines that are long", 60},
    };
    for (const Case& c : cases) {
      const std::string fitted = fit_text(c.text, spec, c.width);
      SCOPED_TRACE(fitted);
      // A text that comes back whole has no ellipsis, so the checks below don't apply to it.
      if (fitted == c.text) {
        EXPECT_LE(width(c.text), c.width);
        continue;
      }
      ASSERT_TRUE(fitted.ends_with(ellipsis));
      const std::string kept = fitted.substr(0, fitted.size() - ellipsis.size());
      ASSERT_TRUE(c.text.starts_with(kept));
      // At width 1 even the ellipsis is too wide, so the limit is checked just when some text was
      // kept.
      EXPECT_TRUE(kept.empty() || width(fitted) <= c.width);
      // One more character would not fit.
      std::size_t next = kept.size() + 1;
      while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) ++next;
      // next has stepped over continuation bytes: with 200 letters kept it goes from 201 to 202,
      // taking in the whole two-byte letter.
      EXPECT_GT(width(c.text.substr(0, next) + ellipsis), c.width);
    }
  });
}

}  // namespace
}  // namespace zub::editor::ui
