// The helpers behind the interface preview, the status bar and the assistant panel.

#include <gtest/gtest.h>

#include "zub/editor/panel_helpers.hpp"
#include "zub/editor/quib_panel.hpp"

namespace zub::editor {
namespace {

// An attribute of the exact name wins over the style text: width gives "10", not "20px". Within
// style the first matching declaration wins, names ignore case, and blanks around names and values
// are trimmed. Pieces that are empty or lack a colon are skipped, and a piece is split at its
// first colon, so "a: 1:2" gives "1:2".
TEST(PanelHelpers, ElementProperty) {
  struct Case {
    Attributes attributes;
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {{{"style", "WIDTH: 20px"}, {"width", "10"}}, "width", "10"},
      {{{"style", "color: red;; Color: blue"}}, "color", "red"},
      {{{"style", " Color :  blue ; x"}}, "COLOR", "blue"},
      {{{"style", "nocolon; height: 3"}}, "height", "3"},
      {{{"style", "a: 1:2"}}, "a", "1:2"},
      {{{"Width", "5"}}, "width", std::nullopt},  // attribute names are exact
      {{}, "width", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(element_property(c.attributes, c.name), c.want) << c.name;
}

xui::Element element(std::string name, Attributes attributes, std::vector<xui::Element> children = {}) {
  xui::Element e;
  e.name = std::move(name);
  e.attributes = std::move(attributes);
  e.children = std::move(children);
  return e;
}

// The value of "on" is compared whole and without regard to case, so "PRESS" counts and "presses"
// does not, while the element name must be exactly "logic". An add-class without a name is
// skipped, and remove-class adds nothing.
TEST(PanelHelpers, LogicClassesAddEachNameOnce) {
  std::vector<xui::Element> elements = {
      element("logic", {{"on", "PRESS"}},
              {element("add-class", {{"name", "down"}}), element("add-class", {{"name", "down"}}),
               element("add-class", {}), element("remove-class", {{"name", "up"}})}),
      element("logic", {{"on", "hover"}}, {element("add-class", {{"name", "lit"}})}),
      element("logic", {{"on", "presses"}}, {element("add-class", {{"name", "wrong"}})}),
      element("Logic", {{"on", "press"}}, {element("add-class", {{"name", "wrong"}})}),
      element("logic", {{"on", "press"}}, {element("add-class", {{"name", "deep"}})}),
  };
  // "deep" is there beforehand, so the last element must not add it a second time, and "down" goes
  // behind it.
  LogicClasses classes{{"btn", {"deep"}}};
  collect_logic_classes(elements, "press", classes, "btn");
  EXPECT_EQ(classes["btn"], (std::vector<std::string>{"deep", "down"}));
  collect_logic_classes(elements, "focus", classes, "other");
  // Without a match no empty entry may appear in the map.
  EXPECT_FALSE(classes.contains("other"));
}

// The counts are all different, so two fields swapped in the text would show. The byte count is
// 1.5 times 1048576 and is printed as 1.5 MB; the time gets three decimals.
TEST(PanelHelpers, ShadowStatsText) {
  shadow::ShadowVolumeStats r;
  r.lights = 1, r.casters = 2, r.volumes = 3, r.cached = 4, r.regenerated = 5;
  r.triangles = 6, r.draw_calls = 7, r.dispatches = 8, r.gpu_ms = 0.25f, r.gpu_bytes = 1572864;
  r.culled_layer = 9, r.culled_range = 10, r.culled_distance = 11, r.culled_frustum = 12, r.culled_small = 13;
  r.fallback_transparent = 14, r.fallback_alpha_tested = 15, r.fallback_budget = 16, r.fallback_invalid = 17;
  r.over_light_budget = 18;
  EXPECT_EQ(shadow_stats_text(r),
            "Volume shadows (main view)\n"
            "1 lights, 2 casters\n"
            "3 volumes (4 cached, 5 regenerated)\n"
            "6 triangles, 7 draw calls, 8 dispatches\n"
            "GPU 0.250 ms · 1.5 MB\n"
            "Culled: 9 layer, 10 range, 11 distance, 12 frustum, 13 small\n"
            "Fallbacks: 14 transparent, 15 alpha-tested, 16 budget, 17 invalid, 18 over light budget");
}

TEST(PanelHelpers, AskQuibReplacesTheInputAndSendsNothing) {
  QuibPanel panel = new_quib_panel();
  // Some text is already in the input, so that appending instead of replacing would show.
  panel.input = "old";
  ask_quib(panel, "sniff", "why?");
  EXPECT_EQ(panel.mode, "sniff");
  EXPECT_EQ(panel.input, "why?");
  EXPECT_TRUE(panel.focus_input);
  // Not being busy and having no conversations shows that the question waits in the input for the
  // user to send it.
  EXPECT_FALSE(panel.busy);
  EXPECT_TRUE(panel.conversations.empty());
}

}  // namespace
}  // namespace zub::editor
