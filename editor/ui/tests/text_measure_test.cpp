#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zub::editor::ui
