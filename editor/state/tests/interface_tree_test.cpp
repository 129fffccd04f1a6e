/*
 * Checks the helpers for showing an interface as a tree: the search that collects the paths to
 * keep, element labels, child paths and the test for a pressed state. The search cases share one
 * sample tree, and its elements are addressed by index paths such as root.0.2.
 */
#include "zub/editor/interface_tree.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

xui::Element el(std::string name, std::vector<std::pair<std::string, std::string>> attributes = {},
                std::vector<xui::Element> children = {}) {
  xui::Element e;
  e.name = std::move(name);
  e.attributes = std::move(attributes);
  e.children = std::move(children);
  return e;
}

// interface > panel#menu > (button#play_btn, button#quit_btn, label text="Play now")
xui::Element sample() {
  // The panel has a fourth child too, a button without an id that holds image#play_icon. It is
  // kept for "icon" only as an ancestor of the match.
  return el("interface", {},
            {el("panel", {{"id", "menu"}},
                {el("button", {{"id", "play_btn"}}), el("button", {{"id", "quit_btn"}}),
                 el("label", {{"text", "Play now"}}), el("button", {}, {el("image", {{"id", "play_icon"}})})})});
}

// Every word of the query has to match the same element, so "play button" finds play_btn but
// neither quit_btn nor the play_icon image.
TEST(InterfaceTree, SearchKeepsMatchesWithTheirAncestors) {
  struct Case {
    const char* query;
    bool any;
    InterfacePathSet want;
  } cases[] = {
      // One word in the id, the other in the name.
      {"play button", true, {"root", "root.0", "root.0.0"}},
      {"quit", true, {"root", "root.0", "root.0.1"}},
      // The text attribute answers only when the id does not match.
      {"now", true, {"root", "root.0", "root.0.2"}},
      {"icon", true, {"root", "root.0", "root.0.3", "root.0.3.0"}},
      {"nothing", false, {}},
  };
  for (const Case& c : cases) {
    InterfacePathSet found;
    EXPECT_EQ(collect_interface_texts(sample(), "root", c.query, found), c.any) << c.query;
    EXPECT_EQ(found, c.want) << c.query;
  }
}

TEST(InterfaceTree, LabelsAndPaths) {
  // The first of two id attributes wins, and without an id the element name is shown, even if
  // there is a text.
  EXPECT_EQ(interface_element_label(el("button", {{"class", "x"}, {"id", "a"}, {"id", "b"}})), "a");
  EXPECT_EQ(interface_element_label(el("panel", {{"text", "t"}})), "<panel>");
  EXPECT_EQ(interface_child_path(interface_child_path("root", 0), 2), "root.0.2");
}

TEST(InterfaceTree, PressedState) {
  using Names = std::vector<std::string>;
  EXPECT_FALSE(has_pressed_state(Names{}));
  EXPECT_FALSE(has_pressed_state(Names{"Pressed", " pressed", "pressed ", "pressedx", "hover"}));
  EXPECT_TRUE(has_pressed_state(Names{"hover", "pressed", "pressed"}));
}

}  // namespace
}  // namespace zub::editor
