/*
 * Drives an inspector section through harness frames and checks its header controls, context menu,
 * fading and remembered open state. Input is queued between frames and takes effect when the next
 * frame draws the section, so tests alternate the two and then read the text log. Results come
 * back three ways: the returned keep flag, the caller's disabled flag, and a count of how often
 * the body ran.
 */
#include "zub/editor/ui/section.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

// Holds one harness for a whole test, so open sections and menus persist from frame to frame. The
// light theme is set up front because tests compare exact colours.
struct SectionFixture : ::testing::Test {
  UiHarness h;
  DrawnTextLog log;
  SectionFixture() { apply_theme(true); }
  // One frame with one section; returns keep.
  bool frame(std::string_view key, bool removable, bool* disabled, int* bodies = nullptr) {
    bool keep = true;
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({360, 400});
      ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
      // Title and icon are the same for any key, so lookups of "Light" and "☀" work whichever
      // section is drawn. The body runs only while the section is open, which makes the counter a
      // test of that state.
      keep = component_section(key, "Light", "☀", removable, true, disabled, [&] {
        if (bodies) ++*bodies;
        label("body");
      });
      ImGui::End();
    });
    return keep;
  }
  // Moves there, presses and releases over three frames of the section.
  void click(Vec2 at, int button, std::string_view key, bool removable, bool* disabled, int* bodies = nullptr) {
    // Each event gets its own frame so that hover, press and release are seen in turn. One click
    // can therefore add up to three to bodies, and afterwards the log holds the release frame
    // alone.
    h.move(at);
    frame(key, removable, disabled, bodies);
    h.button_down(button, at);
    frame(key, removable, disabled, bodies);
    h.button_up(button, at);
    frame(key, removable, disabled, bodies);
  }
  // Reads the last frame's log, so draw before calling. A missing text fails the test but does not
  // stop it: the result is then the origin.
  Vec2 centre(std::string_view text) {
    const DrawnText* t = log.find(text);
    EXPECT_TRUE(t) << text;
    return t ? Vec2{(t->rect.min.x + t->rect.max.x) * 0.5f, (t->rect.min.y + t->rect.max.y) * 0.5f} : Vec2{};
  }
};

TEST(SectionIcon, HairlineIconsTakeTheDarkestTextColourInTheLightTheme) {
  UiHarness h;
  DrawnTextLog log;
  for (bool light : {true, false}) {
    apply_theme(light);
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({360, 400});
      ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
      // A null disabled pointer means the section offers no switch.
      component_section("collider", "Collider", "⬚", true, true, nullptr, [] {});
      component_section("rigid_body", "Physics", "⚛", true, true, nullptr, [] {});
      ImGui::End();
    });
    ASSERT_TRUE(log.contains("⬚") && log.contains("⚛"));
    for (const char* icon : {"⬚", "⚛"})
      EXPECT_EQ(log.find(icon)->colour, light ? role_colour(Role::scene_text) : section_colours(false).accent)
          << icon << light;
  }
}

TEST_F(SectionFixture, OpenAtFirstWithTheControlsAsked) {
  bool off = false;
  int bodies = 0;
  EXPECT_TRUE(frame("light", true, &off, &bodies));
  EXPECT_EQ(bodies, 1);  // open on the first call for the key
  EXPECT_TRUE(log.contains("✖"));
  EXPECT_TRUE(log.contains("Light"));
  frame("transform", false, nullptr);
  EXPECT_FALSE(log.contains("✖"));
}

TEST_F(SectionFixture, RemoveButtonReturnsFalseAfterTheBodyWasDrawn) {
  bool off = false;
  frame("light", true, &off);
  Vec2 at = centre("✖");
  h.move(at);
  frame("light", true, &off);
  h.button_down(0, at);
  frame("light", true, &off);
  h.button_up(0, at);
  // The click is spelled out by hand because the return value of the release frame is needed.
  // Counting starts here, so the 1 below belongs to that frame: the body is still drawn when
  // removal is reported.
  int bodies = 0;
  EXPECT_FALSE(frame("light", true, &off, &bodies));
  EXPECT_EQ(bodies, 1);
}

TEST_F(SectionFixture, SwitchedOffHeaderIsFadedAndTheMenuOffersEnable) {
  bool off = true;
  frame("light", true, &off);
  const DrawnText* title = log.find("Light");
  ASSERT_TRUE(title);
  // Alpha is 0.45 * 255 = 114.75, rounded to 115. Premultiplying scales the colour channels by the
  // same factor, so 12 stands for a channel of about 27.
  EXPECT_EQ(premultiplied(title->colour), (Rgba8{12, 11, 15, 115}));
  // A secondary click on the title opens the menu.
  Vec2 at = centre("Light");
  h.move(at);
  frame("light", true, &off);
  h.button_down(1, at);
  frame("light", true, &off);
  h.button_up(1, at);
  frame("light", true, &off);
  EXPECT_TRUE(log.contains("Enable component"));
  EXPECT_TRUE(log.contains("Remove component"));
  EXPECT_FALSE(log.contains("Disable component"));
  // Choosing it flips the caller's flag.
  Vec2 entry = centre("Enable component");
  // The entry's position comes from the frame that showed the menu, so it has to be taken before
  // another frame clears the log.
  h.move(entry);
  frame("light", true, &off);
  h.button_down(0, entry);
  frame("light", true, &off);
  h.button_up(0, entry);
  frame("light", true, &off);
  EXPECT_FALSE(off);
}

TEST_F(SectionFixture, OpenStateIsKeptByKeyAcrossCallers) {
  bool off = false;
  int bodies = 0;
  frame("camera", true, &off, &bodies);
  ASSERT_EQ(bodies, 1);
  // The arrow left of the icon closes it; another section drawn under the key (another
  // entity's) finds it closed.
  const DrawnText* icon = log.find("☀");
  ASSERT_TRUE(icon);
  // The arrow has no text to look up, so it is aimed at from the icon: 20 pixels left of its edge,
  // at mid-height.
  const Vec2 arrow{icon->rect.min.x - 20, (icon->rect.min.y + icon->rect.max.y) / 2};
  click(arrow, 0, "camera", true, &off, &bodies);
  EXPECT_EQ(bodies, 3);  // drawn in the move and press frames, closed in the frame of the release
  bodies = 0;
  log.clear();
  // Drawn without the fixture's frame(), which handles a single section with a fixed title.
  // "camera" stays closed despite its new title and icon, while "sprite" is a new key and starts
  // open.
  h.frame([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({360, 400});
    ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
    component_section("camera", "Camera", "🎥", true, true, &off, [&] { ++bodies; });
    component_section("sprite", "Sprite", "▣", true, true, &off, [&] { ++bodies; });
    ImGui::End();
  });
  EXPECT_EQ(bodies, 1);  // only the sprite's
}

TEST_F(SectionFixture, ControlsAndMenuEntriesFollowWhatTheSectionOffers) {
  struct Case {
    const char* what;
    bool removable, offers_switch;
    std::vector<std::string> controls, menu;
  };
  const Case cases[] = {
      {"Transform", false, false, {}, {}},
      {"Interface", false, true, {"Disabled"}, {"Disable component"}},
      {"Light", true, true, {"✖", "Disabled"}, {"Disable component", "Remove component"}},
      {"Shadows of a Model without a caster", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    bool off = false;
    bool* disabled = c.offers_switch ? &off : nullptr;
    // A key per case keeps one case's section state out of the next, as they share a harness.
    std::string key = std::string("case_") + c.what;
    frame(key, c.removable, disabled);
    std::vector<std::string> controls;
    // Collected in drawing order, so the comparison also fixes that "✖" comes before "Disabled".
    for (const DrawnText& t : log.entries)
      if (t.text == "✖" || t.text == "Disabled") controls.push_back(t.text);
    EXPECT_EQ(controls, c.controls) << c.what;
    const Vec2 at = centre("Light");
    click(at, 1, key, c.removable, disabled);
    std::vector<std::string> menu;
    for (const DrawnText& t : log.entries)
      if (t.text.ends_with(" component")) menu.push_back(t.text);
    EXPECT_EQ(menu, c.menu) << c.what;
    // Closes the menu, and the frame after it lets the key take effect. Otherwise an open menu
    // could reach into the next case.
    h.tap("Escape");
    frame(key, c.removable, disabled);
  }
}

TEST_F(SectionFixture, DisableFromTheMenuTicksTheBoxInTheSameFrame) {
  bool off = false;
  frame("light", true, &off);
  const Vec2 at = centre("Light");
  click(at, 1, "light", true, &off);
  const Vec2 entry = centre("Disable component");
  click(entry, 0, "light", true, &off);
  EXPECT_TRUE(off);
  // The log holds just the release frame, so the box must already show the flag that the menu
  // flipped in that frame. The fading is checked one frame later.
  const DrawnText* box = log.find("Disabled");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->selected);
  frame("light", true, &off);
  EXPECT_FALSE(log.contains("Disable component"));  // the menu closed
  EXPECT_EQ(premultiplied(log.find("Light")->colour).a, 115);  // faded to 0.45
}

}  // namespace
}  // namespace zub::editor::ui
