/*
 * Draws widgets in a fixed window and checks the texts, rectangles and colours they log, as well
 * as the values they change. Most tests go through WidgetTest, whose draw runs one frame and whose
 * click sends a click and draws twice. Tests that need input first draw a frame to learn where
 * things are, then send the input and draw again for the widget to take it in. The number
 * formatting and clamping functions are tested directly, without a frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <imgui_internal.h>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown_items.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::ui {
namespace {

// Fixture that gives each test its own harness and log. A test may change width before drawing to
// force wrapping or to reach a widget's minimum size.
class WidgetTest : public ::testing::Test {
 protected:
  // The harness is a member and so exists before SetUp runs. Expected colours are looked up with
  // role_colour under this same scheme.
  void SetUp() override { apply_theme(true); }
  void draw(const std::function<void()>& body) {
    // The log describes the latest frame alone, so entries found earlier must be read before the
    // next draw.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({width, 400});
      ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      // Taken after Begin, so it is where the content starts, inside the padding; the tests
      // measure indents from here.
      origin = ImGui::GetCursorScreenPos();
      body();
      ImGui::End();
    });
  }
  // Draws twice after the click, so a body that reports a click must gather it over both frames
  // instead of keeping the last answer.
  void click(Vec2 at, const std::function<void()>& body) {
    h.click(at);
    draw(body);
    draw(body);
  }
  testing::UiHarness h;
  DrawnTextLog log;
  float width = 600;
  ImVec2 origin;
};

TEST_F(WidgetTest, ColourRowShowsClampedBytesAndLeavesTheColourUntilEdited) {
  std::array<float, 4> colour{1.2f, -0.5f, 0.5f, 1.0f};
  // Starts as true, so that the check below proves the row returned false.
  bool changed = true;
  draw([&] { changed = colour_row("Tint", colour); });
  EXPECT_FALSE(changed);
  // 1.2 is cut to 1 and shown as ff, -0.5 becomes 00, and 0.5 is 127.5 of 255, rounded to 80 in
  // hex.
  ASSERT_TRUE(log.contains("#ff0080"));
  EXPECT_EQ(log.find("#ff0080")->colour, role_colour(Role::muted_text));
  EXPECT_EQ(log.find("#ff0080")->points, 11.0f);
  // The limits apply to the shown text; the stored colour keeps its values outside 0 to 1.
  EXPECT_EQ(colour, (std::array<float, 4>{1.2f, -0.5f, 0.5f, 1.0f}));
  const DrawnText* caption = log.find("Tint");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->rect.max.x - caption->rect.min.x, 62.0f);
  EXPECT_EQ(caption->rect.max.y - caption->rect.min.y, 20.0f);
  EXPECT_EQ(caption->colour, role_colour(Role::caption));
}

// A click anywhere on a list row picks it, right of its text too; a choice among
// others on one line leaves the rest of the line to them.
TEST_F(WidgetTest, RowsTakeClicksAcrossTheirWidthAndChipsOnlyOnTheirText) {
  enum class Kind { row, named_row, chip };
  struct Case {
    const char* name;
    Kind kind;
    float right_of_text;  // points past the text's end
    bool picked;
  } cases[] = {
      {"row, on its text", Kind::row, -4, true},
      {"row, right of its text", Kind::row, 120, true},
      {"named row, right of its text", Kind::named_row, 300, true},
      {"chip, on its text", Kind::chip, -4, true},
      {"chip, right of its text", Kind::chip, 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool picked = false;
    auto body = [&] {
      bool clicked = false;
      switch (c.kind) {
        case Kind::row: clicked = selectable("Self", false); break;
        case Kind::named_row: clicked = selectable_text("entry", "<", false); break;
        case Kind::chip: clicked = choice_chip("Self", false); break;
      }
      // Keeps an earlier true, since the second frame after the click would otherwise overwrite it
      // with false.
      picked = picked || clicked;
    };
    draw(body);
    const char* shown = c.kind == Kind::named_row ? "<" : "Self";
    const DrawnText* text = log.find(shown);
    ASSERT_NE(text, nullptr);
    // The end comes from the measured text, as a logged rectangle may be wider than its text.
    const float text_end = text->rect.min.x + text_size(shown, {}).x;
    click({text_end + c.right_of_text, text->rect.center().y}, body);
    EXPECT_EQ(picked, c.picked);
  }
}

// A double-click opens a number for typing at any frame rate: the events' own count
// decides, not the time between frames (here 4 a second, each event in a frame of its own).
TEST_F(WidgetTest, ADoubleClickAtAFewFramesASecondOpensTheNumberForTyping) {
  const struct {
    double frame_step;
    int second_count;  // the count the second press carries
    float typed_value;
  } rows[] = {{0.25, 2, 7.25f}, {1.0 / 60.0, 2, 7.25f}, {0.25, 1, 1.0f}};
  // The last row has the timing of the first, but its second press counts as a single click, so
  // the field doesn't open and the typed digits leave the value at 1.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.frame_step);
    float value = 1.0f;
    auto body = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({width, 400});
      ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::SetNextItemWidth(200);
      drag_value("##x", value, {});
      ImGui::End();
    };
    // The frames go to the harness directly because draw has no way to pass a time step.
    auto frame = [&] { h.frame(body, r.frame_step); };
    for (int i = 0; i < 4; ++i) h.frame(body, 1.0);  // no click before this one
    // The window sits at 0, 0, so the field starts below its padding and half a frame height more
    // is its middle; 100 lies well inside the width of 200.
    const Vec2 at{100, ImGui::GetFrameHeight() / 2 + ImGui::GetStyle().WindowPadding.y};
    h.move(at);
    frame();
    for (int clicks : {1, r.second_count}) {
      h.button_down(0, at, clicks);
      frame();
      h.button_up(0, at);
      frame();
    }
    h.type("7.25");
    frame();
    h.tap("Enter");
    frame();
    frame();
    EXPECT_FLOAT_EQ(value, r.typed_value);
  }
}

TEST_F(WidgetTest, MarkdownItemsStartAtTheirDepthIndent) {
  draw([&] {
    markdown_bullet_item(0, "top");
    markdown_bullet_item(2, "deep");
    markdown_numbered_item("007", "seventh", 0);
  });
  std::vector<const DrawnText*> bullets;
  for (const DrawnText& e : log.entries)
    if (e.text == "\xE2\x97\x8F") bullets.push_back(&e);
  ASSERT_EQ(bullets.size(), 2u);
  // Depth 0 starts at 4 and depth 2 at 36, which is 16 points a level.
  EXPECT_FLOAT_EQ(bullets[0]->rect.min.x - origin.x, 4);
  EXPECT_FLOAT_EQ(bullets[0]->points, 8);
  EXPECT_FLOAT_EQ(bullets[1]->rect.min.x - origin.x, 36);
  EXPECT_FLOAT_EQ(bullets[1]->points, 6);
  // The number is a text and keeps its leading zeros.
  ASSERT_TRUE(log.contains("007"));
  const DrawnText* pill = nullptr;
  for (const DrawnText& e : log.entries)
    if (e.kind == DrawnKind::frame) pill = &e;
  ASSERT_NE(pill, nullptr);
  EXPECT_FLOAT_EQ(pill->rect.min.x - origin.x, 2);
  EXPECT_EQ(pill->colour, faded(role_colour(Role::accent), 0.18f));
  // The text wraps beside the marker, never under it.
  EXPECT_GT(log.find("seventh")->rect.min.x, log.find("007")->rect.max.x);
}

TEST_F(WidgetTest, LongItemTextWrapsUnderItself) {
  width = 200;
  // The unbroken run of letters and the words after it are too long for one line of a 200-point
  // window.
  std::string text(40, 'a');
  for (int i = 0; i < 8; ++i) text += " word";
  draw([&] { markdown_bullet_item(0, text); });
  const DrawnText* item = log.find(text);
  ASSERT_NE(item, nullptr);
  // The item is logged as one entry with its full text, so its height shows that it wrapped.
  EXPECT_GT(item->rect.max.y - item->rect.min.y, 30.0f);
  EXPECT_GT(item->rect.min.x, origin.x + 4);
}

TEST_F(WidgetTest, ProBadgeOnlyForAProTag) {
  // Two tags match here, as case is ignored, yet one badge is expected. Further down, "pros" shows
  // that the whole tag must match.
  std::vector<std::string> tags{"fx", "PRO", "pro"};
  draw([&] { pro_badge(tags); });
  int badges = 0;
  for (const DrawnText& e : log.entries) badges += e.text == "Pro";
  EXPECT_EQ(badges, 1);
  EXPECT_EQ(log.find("Pro")->colour, role_colour(Role::accent));
  tags = {"pros"};
  draw([&] { pro_badge(tags); });
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(WidgetTest, TemplateEntriesInOrderAndAClickResetsTheDependentValue) {
  std::uint8_t chosen = 0, dependent = 7;
  auto entries = [&] { template_choice_entries(chosen, dependent); };
  draw(entries);
  std::vector<std::string> shown;
  for (const DrawnText& e : log.entries) shown.push_back(e.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"\xE2\x97\x86 3D Starter", "\xE2\x9B\xB0 3D Explorer",
                                             "\xE2\x97\xAB Diagram Starter", "\xE2\x96\xA3 2D Starter",
                                             "\xE2\x97\x87 Empty 3D", "\xE2\x96\xA1 Empty 2D"}));
  EXPECT_TRUE(log.entries[0].selected);
  click(log.entries[4].rect.center(), entries);
  // The fifth entry, "Empty 3D", stands for the value 1, so the order on screen is not the order
  // of the values.
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(dependent, 0);
  dependent = 3;
  click(log.entries[4].rect.center(), entries);  // the chosen entry again
  // The dependent value is reset even though the choice itself did not change.
  EXPECT_EQ(dependent, 0);
}

TEST_F(WidgetTest, RenameFieldTakesFocusOnceWithTheWholeTextSelected) {
  std::string name = "h\xC3\xA9ros";
  bool focus = true;
  auto row = [&] { rename_name_row("scripts/", name, "##rename", focus); };
  draw(row);
  // The row clears the flag once it has asked for focus, so later frames don't select the text
  // again while the user types.
  EXPECT_FALSE(focus);
  draw(row);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  EXPECT_EQ(g.InputTextState.ID, g.ActiveId);
  EXPECT_EQ(g.InputTextState.Stb.select_start, 0);
  // The name has 5 characters in 6 bytes, and the selection must end at 5.
  EXPECT_EQ(g.InputTextState.Stb.select_end, 5);  // characters, not bytes
  h.type("x");
  draw(row);
  // The single letter replaces the whole name because all of it was selected.
  EXPECT_EQ(name, "x");
  ASSERT_TRUE(log.contains("scripts/"));
  // Without a prefix the field spans the row; in a narrow one it keeps 120 points.
  width = 100;
  draw([&] { rename_name_row("", name, "##rename2", focus); });
  const DrawnText* field = log.find("x");
  ASSERT_NE(field, nullptr);
  EXPECT_GE(field->rect.max.x - field->rect.min.x, 120.0f);
}

TEST_F(WidgetTest, WidthLimitedLabelKeepsFortyPoints) {
  width = 100;
  std::string text = "a long line of text that must wrap somewhere";
  draw([&] { width_limited_label(500, text); });
  const DrawnText* l = log.find(text);
  ASSERT_NE(l, nullptr);
  // The 500 is far more than the 100-point window holds, so the label falls back to its minimum of
  // 40; the extra half point allows for rounding.
  EXPECT_LE(l->rect.max.x - l->rect.min.x, 40.5f);
}

TEST_F(WidgetTest, HelpLineWrapsUnderItsIndent) {
  width = 220;
  std::string text = "a help line long enough to wrap onto a second line or more";
  draw([&] { indented_help_line(text, {11, role_colour(Role::muted_text)}, 12); });
  const DrawnText* l = log.find(text);
  ASSERT_NE(l, nullptr);
  EXPECT_FLOAT_EQ(l->rect.min.x - origin.x, 12);
  // At 11 points a single line would stay below 20, so this height means at least two lines.
  EXPECT_GT(l->rect.max.y - l->rect.min.y, 20.0f);
}

TEST_F(WidgetTest, SettingsChoiceRowReplacesAnUnlistedText) {
  std::string current = "scenes/old.zscene";
  const std::vector<std::string> choices{"scenes/a.zscene", "scenes/b.zscene"};
  bool changed = false;
  // The row is called on the left of ||, so it is drawn on each frame. With changed first, the row
  // would vanish once changed was true.
  auto row = [&] { changed = settings_choice_row("Main scene", current, choices) || changed; };
  draw(row);
  ASSERT_TRUE(log.contains("scenes/old.zscene"));
  h.click_text(log, "scenes/old.zscene", [&] { draw(row); });
  draw(row);
  ASSERT_TRUE(log.contains("scenes/b.zscene"));
  // The current text is not among the choices, so the open list must not show this one as
  // selected.
  EXPECT_FALSE(log.find("scenes/a.zscene")->selected);
  h.click_text(log, "scenes/b.zscene", [&] { draw(row); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(current, "scenes/b.zscene");
}

TEST(ValueFields, FormatClampAndWholeNumbers) {
  EXPECT_EQ(value_format({}), "%.3f");
  EXPECT_EQ(value_format({.decimals = 0, .prefix = "near ", .suffix = "°"}), "near %.0f°");
  // The result is a printf format, so a percent sign in the suffix is doubled to be shown as one.
  EXPECT_EQ(value_format({.decimals = 1, .suffix = " %"}), "%.1f %%");
  const ValueSpec range{.range = std::array{1.0f, 16.0f}};
  struct Case {
    float edited;
    std::uint32_t whole;
  };
  // Values round to the nearest whole number and are then held within 1 to 16: 2.6 gives 3, 0
  // gives 1, 40 gives 16. Something that isn't a number gives the low end.
  const Case cases[] = {{2.6f, 3}, {2.4f, 2}, {0, 1}, {40, 16}, {std::nanf(""), 1}};
  for (const Case& c : cases) EXPECT_EQ(whole_from_float(c.edited, range), c.whole) << c.edited;
  EXPECT_EQ(whole_from_float(-5, {}), 0u);
  // Without a range the limits are those of the 32-bit type; converting a float beyond them
  // directly would be undefined.
  EXPECT_EQ(whole_from_float(1e12f, {}), 4294967295u);
  EXPECT_EQ(clamped_value(0.5f, range), 1.0f);
  // Unlike whole_from_float, this function lets a value that isn't a number through unchanged.
  EXPECT_TRUE(std::isnan(clamped_value(std::nanf(""), range)));
  EXPECT_EQ(clamped_value(-7, {}), -7);
}

TEST_F(WidgetTest, RowsPullAStoredValueIntoTheirRange) {
  float size = 12.0f, speed = -3.0f;
  bool size_changed = false, speed_changed = false;
  // No input is sent: drawing the rows is enough to bring 12 down to 8 and -3 up to 0.
  draw([&] {
    size_changed = slider_row("Size", size, {0.1f, 8.0f});
    speed_changed = number_field_row("Speed", "Metres per second", speed, 0.1f, " m/s", {0.0f, 50.0f});
  });
  EXPECT_TRUE(size_changed);  // the clamp is a change to write back
  EXPECT_TRUE(speed_changed);
  EXPECT_FLOAT_EQ(size, 8.0f);
  EXPECT_FLOAT_EQ(speed, 0.0f);
  const DrawnText* caption = log.find("Speed");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->rect.max.x - caption->rect.min.x, 72.0f);
  std::uint32_t samples = 40;
  float inside = 2;
  // Each flag starts opposite to the expected answer, so a call that reported nothing would fail
  // the checks.
  bool samples_changed = false, inside_changed = true;
  draw([&] {
    samples_changed = drag_whole("##samples", samples, {.range = std::array{1.0f, 16.0f}});
    inside_changed = slider_value("##inside", inside, {.range = std::array{0.0f, 4.0f}});
  });
  EXPECT_EQ(samples, 16u);
  EXPECT_TRUE(samples_changed);
  EXPECT_FALSE(inside_changed);
}

TEST_F(WidgetTest, HierarchyRenameFieldIndentsByDepthAndSelectsOnce) {
  h.state->rename_text = "Crate";
  bool given = false;
  auto field = [&] {
    hierarchy_rename_field(*h.state, 2, "##rename_row", given);
    // The caller remembers that focus was given, whereas rename_name_row clears its own flag. The
    // second draw thus passes true.
    given = true;
  };
  draw(field);
  draw(field);
  const DrawnText* f = log.find("Crate");
  ASSERT_NE(f, nullptr);
  // Two levels of 14 points plus 18 put the field at least 46 points in.
  EXPECT_GE(f->rect.min.x - origin.x, 2 * 14 + 18.0f);
  h.type("Box");
  draw(field);
  // Typing replaced the selected "Crate", and the edit went into the shared editor state.
  EXPECT_EQ(h.state->rename_text, "Box");
}

}  // namespace
}  // namespace zub::editor::ui
