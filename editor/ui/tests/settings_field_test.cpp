/*
 * Checks the rules and widgets that edit a config field's value inside a JSON object. The first
 * test calls the pure conversions for labels, colours and whole numbers. The others draw rows
 * through a fixture that renders one window per frame and logs its text, then find a control by
 * its drawn text, send pointer input and read the stored value back. Because the log is cleared
 * for every frame, anything taken from it must be used or copied before the next one.
 */
#include "zub/editor/ui/settings_field.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

// Label and bounds keep their defaults; a test that needs them sets them afterwards.
torvel::ConfigField field_of(std::string type, std::vector<std::string> options = {}) {
  torvel::ConfigField f;
  f.type = std::move(type);
  f.options = std::move(options);
  return f;
}

TEST(SettingsFieldRules, LabelColourAndInteger) {
  torvel::ConfigField labelled = field_of("integer");
  labelled.label = "Players";
  // Without a label the key is shown with its underscores as spaces; a label replaces it entirely.
  EXPECT_EQ(settings_field_label("max_players", field_of("integer")), "max players");
  EXPECT_EQ(settings_field_label("max_players", labelled), "Players");

  using Bytes = std::array<std::uint8_t, 3>;
  struct Colour {
    json::Value value;
    Bytes expected;
  };
  // What follows the # is read as one hexadecimal number of at most 32 bits, whose low 24 bits are
  // the colour. So "#FFF" is 0x000FFF, giving 0, 15, 255, and "#ff123456" loses its top byte and
  // gives 0x12, 0x34, 0x56. A leading plus is accepted. Text that cannot be read this way, or a
  // value that is not text, gives white.
  const Colour colours[] = {
      {json::Value("#ff8800"), {255, 136, 0}},
      {json::Value("#FF8800"), {255, 136, 0}},
      {json::Value("#FFF"), {0, 15, 255}},        // three digits are one number
      {json::Value("#+ff8800"), {255, 136, 0}},
      {json::Value("#ff123456"), {18, 52, 86}},   // bits above 23 ignored
      {json::Value("#1ff123456"), {255, 255, 255}},  // above 32 bits
      {json::Value("#"), {255, 255, 255}},
      {json::Value("#+"), {255, 255, 255}},
      {json::Value("#-12"), {255, 255, 255}},
      {json::Value("#12g"), {255, 255, 255}},
      {json::Value("red"), {255, 255, 255}},
      {json::Value(12), {255, 255, 255}},
  };
  for (const Colour& c : colours) EXPECT_EQ(settings_colour_of(c.value), c.expected);

  struct Whole {
    double edited;
    std::int64_t expected;
  };
  // Halves round away from zero. NaN becomes 0 and values out of range stop at the nearest limit,
  // since converting such a double directly to an integer is undefined in C++.
  const Whole wholes[] = {
      {2.5, 3},
      {-2.5, -3},
      {2.4, 2},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {-1e300, std::numeric_limits<std::int64_t>::min()},
  };
  for (const Whole& w : wholes) EXPECT_EQ(settings_integer_of(w.edited), w.expected) << w.edited;
}

struct FieldFrames : ::testing::Test {
  UiHarness h;
  DrawnTextLog log;
  // The harness is a member, so it already exists when the theme is applied.
  FieldFrames() { apply_theme(true); }
  // Draws one frame with the body in a fixed window. Pointers into the log from an earlier frame
  // are invalid afterwards.
  void frame(const std::function<void()>& body) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({420, 500});
      ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
      body();
      ImGui::End();
    });
  }
  static Vec2 centre(const DrawnText& t) { return {(t.rect.min.x + t.rect.max.x) / 2, (t.rect.min.y + t.rect.max.y) / 2}; }
  // Move, press and release each get a frame of their own, so the widget sees hover, then button
  // down, then button up.
  void click_at(Vec2 at, const std::function<void()>& body) {
    h.move(at);
    frame(body);
    h.button_down(0, at);
    frame(body);
    h.button_up(0, at);
    frame(body);
  }
  void click(std::string_view text, const std::function<void()>& body) {
    h.click_text(log, text, [&] { frame(body); }, {.draw_first = true, .by_hand = true, .frames_after = 1});
  }
};

TEST_F(FieldFrames, MissingValueTakesItsDefaultAndAnUntouchedRowReportsNothing) {
  const torvel::ConfigField rows[] = {field_of("number"), field_of("integer"), field_of("boolean"),
                                      field_of("choice", {"low", "high"}), field_of("color"), field_of("url")};
  json::Object values;
  int changes = 0;
  frame([&] {
    for (std::size_t i = 0; i < std::size(rows); ++i)
      changes += settings_field_widget("acme.rain", "f" + std::to_string(i), rows[i], values);
  });
  // Filling in a default is not reported as a change, although the object gains six keys below.
  EXPECT_EQ(changes, 0);
  // The default follows the type: zero, false, the first option of a choice, white for a colour,
  // and empty text for the url. The number is stored as 0.0 and the integer as 0.
  EXPECT_EQ(values, (json::Object{{"f0", json::Value(0.0)},
                                  {"f1", json::Value(0)},
                                  {"f2", json::Value(false)},
                                  {"f3", json::Value("low")},
                                  {"f4", json::Value("#ffffff")},
                                  {"f5", json::Value("")}}));
  EXPECT_TRUE(log.contains("f0"));  // the key is the label
  EXPECT_TRUE(log.contains("f2"));  // the check box's own text
}

TEST_F(FieldFrames, ChoiceListPicksAnOptionEvenTheSelectedOne) {
  const torvel::ConfigField field = field_of("choice", {"low", "high"});
  json::Object values{{"quality", json::Value(7)}};  // a wrong kind shows an empty face
  bool changed = false;
  // The widget call stands left of the ||, so the row is still drawn in every frame once a change
  // was seen. The other way round, short-circuiting would skip it.
  auto body = [&] { changed = settings_field_widget("acme.rain", "quality", field, values) || changed; };
  frame(body);
  // Drawing alone does not repair a value of the wrong kind; it stays until an option is picked.
  EXPECT_EQ(values.at("quality"), json::Value(7));
  const DrawnText* face = nullptr;
  // The row's face is found by its kind, because it has no text to search for.
  for (const DrawnText& t : log.entries)
    if (t.kind == DrawnKind::field) face = &t;
  ASSERT_TRUE(face);
  EXPECT_EQ(face->text, "");
  click_at(centre(*face), body);
  ASSERT_TRUE(log.contains("high"));
  // The stored 7 matches no option, so none is marked.
  EXPECT_FALSE(log.find("low")->selected);
  click("high", body);
  EXPECT_TRUE(changed);
  EXPECT_EQ(values.at("quality"), json::Value("high"));

  // Inside an open list: the selected pick stores again and still counts.
  json::Value value("low");
  bool picked = false;
  auto list = [&] {
    // Requested in every frame, so the list is there for each frame that the click needs.
    ImGui::OpenPopup("list");
    if (ImGui::BeginPopup("list")) {
      torvel_choice_list(field, value.as_string(), value, picked);
      ImGui::EndPopup();
    }
  };
  frame(list);
  EXPECT_TRUE(log.find("low")->selected);
  click("low", list);
  EXPECT_TRUE(picked);
  EXPECT_EQ(value, json::Value("low"));
  json::Value none;
  bool untouched = false;
  // With no options there is nothing to pick, and the value stays null instead of gaining a
  // default.
  frame([&] { torvel_choice_list(field_of("choice"), "", none, untouched); });
  EXPECT_FALSE(untouched);
  EXPECT_TRUE(none.is_null());
}

TEST_F(FieldFrames, BooleanRowStoresTheNewFlag) {
  json::Object values{{"wet", json::Value("yes")}};  // not a boolean: shown unchecked
  bool changed = false;
  // The value shown unchecked counts as false, so the first click stores true.
  click("wet", [&] { changed = settings_field_widget("acme.rain", "wet", field_of("boolean"), values) || changed; });
  EXPECT_TRUE(changed);
  EXPECT_EQ(values.at("wet"), json::Value(true));
}

TEST_F(FieldFrames, DraggedNumbersStayInTheirBoundsAndIntegersStayWhole) {
  torvel::ConfigField unit = field_of("number");
  unit.min = 0;
  unit.max = 1;
  json::Object values{{"mix", json::Value(0.5)}, {"count", json::Value(3)}};
  auto body = [&] {
    settings_field_widget("acme.rain", "mix", unit, values);
    settings_field_widget("acme.rain", "count", field_of("integer"), values);
  };
  // Finds the number by the text it shows, then presses at its centre and moves in four equal
  // steps with a frame after each; 200 points become 50 per frame. The position is copied before
  // the next frame clears the log.
  auto drag = [&](std::string_view face, float points) {
    frame(body);
    const DrawnText* t = log.find(face);
    ASSERT_TRUE(t) << face;
    const Vec2 at = centre(*t);
    h.move(at);
    frame(body);
    h.button_down(0, at);
    frame(body);
    for (int step = 1; step <= 4; ++step) {
      h.move({at.x + points * step / 4, at.y});
      frame(body);
    }
    h.button_up(0, {at.x + points, at.y});
    frame(body);
  };
  // The value 0.5 is shown with three decimals. The drag goes well past the upper bound, so the
  // result is exactly 1.
  drag("0.500", 200);
  EXPECT_EQ(values.at("mix"), json::Value(1.0));
  drag("3", 60);
  const json::Value& count = values.at("count");
  // The dragged value must still be stored as an integer. Only its direction is checked, not how
  // far a drag of 60 points takes it.
  ASSERT_TRUE(count.is_integer());
  EXPECT_GT(count.number(), 3);
}

}  // namespace
}  // namespace zub::editor::ui
