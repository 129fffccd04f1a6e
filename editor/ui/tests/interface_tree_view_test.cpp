/*
 * Draws the interface tree panel in a test window and reads back the texts it logged. The panel
 * works on one InterfaceTreeState kept across frames, which the tests change directly or by
 * clicking named marks. A mark must have been drawn before it can be clicked, and a click shows
 * its effect only once later frames are drawn.
 */
#include "zub/editor/ui/interface_tree_view.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

xui::Element document() {
  // Paths count children from 0: the menu panel is root.0, the panel without an id is root.1 and
  // the logo is root.1.0.
  auto root = xui::parse_document(
      "<interface><panel id=\"menu\"><button id=\"play_btn\"/><button id=\"quit_btn\"/><label text=\"Hi\"/></panel>"
      "<panel><image id=\"logo\"/></panel></interface>");
  EXPECT_TRUE(root);
  return root ? *root : xui::Element{};
}

struct TreeHarness {
  testing::UiHarness h;
  InterfaceTreeState state;
  xui::Element root = document();

  // The row labels of one frame, in drawing order (the fold arrows are no rows).
  std::vector<std::string> frame() {
    // Entries pile up in the log otherwise, and rows of earlier frames would be returned again.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 600});
      ImGui::Begin("tree");
      interface_tree_panel(state, root);
      ImGui::End();
    });
    std::vector<std::string> rows;
    for (const DrawnText& t : log.entries)
      if (t.kind != DrawnKind::button) rows.push_back(t.text);
    return rows;
  }
  // The pointers lead into log.entries, so they hold only until the next frame() clears it.
  std::vector<const DrawnText*> arrows() const {
    std::vector<const DrawnText*> out;
    for (const DrawnText& t : log.entries)
      if (t.kind == DrawnKind::button) out.push_back(&t);
    return out;
  }
  DrawnTextLog log;
  // Presses and releases at the mark's centre, with a frame between the steps so that the toolkit
  // sees the hover and then the press. The release is left for the caller's next frame to take in.
  // A missing mark fails the test but returns from this function only.
  void click_mark(const std::string& name) {
    auto r = ui_mark(h.ui, name);
    ASSERT_TRUE(r) << name;
    Vec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    h.move(at);
    frame();
    h.button_down(0, at);
    frame();
    h.button_up(0, at);
  }
};

using Rows = std::vector<std::string>;

TEST(InterfaceTreeView, WholeTreeLabelsAndTheSearch) {
  TreeHarness t;
  // An element without an id is labelled by its tag, even if it has a text, and the root element
  // gets no row.
  EXPECT_EQ(t.frame(), (Rows{"menu", "play_btn", "quit_btn", "<label>", "<panel>", "logo"}));
  // Both words have to match: quit_btn is a button too but lacks "play". The menu row stays
  // because it is the parent of a match.
  t.state.search = "  PLAY button ";  // id and name, trimmed and lower-cased
  EXPECT_EQ(t.frame(), (Rows{"menu", "play_btn"}));
  t.state.search = "nothing here";
  EXPECT_EQ(t.frame(), (Rows{"No matching elements."}));
}

TEST(InterfaceTreeView, FoldsOpenWhileSearchingAndSelectByPath) {
  TreeHarness t;
  t.frame();
  t.click_mark("interface_tree_fold:root.0");
  t.frame();
  EXPECT_EQ(t.frame(), (Rows{"menu", "<panel>", "logo"}));
  EXPECT_TRUE(t.state.collapsed.contains("root.0"));
  // One arrow for each panel; the logo has no children and so no arrow.
  ASSERT_EQ(t.arrows().size(), 2u);
  EXPECT_EQ(t.arrows()[0]->text, "▸");
  EXPECT_TRUE(t.arrows()[0]->enabled);

  t.state.search = "quit";
  EXPECT_EQ(t.frame(), (Rows{"menu", "quit_btn"}));  // the folded branch shows its match
  // Its arrow shows it open and cannot be clicked while the search lasts.
  ASSERT_EQ(t.arrows().size(), 1u);
  EXPECT_EQ(t.arrows()[0]->text, "▾");
  EXPECT_FALSE(t.arrows()[0]->enabled);
  t.click_mark("interface_tree_fold:root.0");
  EXPECT_EQ(t.frame(), (Rows{"menu", "quit_btn"}));
  // The search opens the branch for display only; the stored fold is untouched and applies again
  // once the search is cleared.
  EXPECT_TRUE(t.state.collapsed.contains("root.0"));
  t.state.search.clear();
  EXPECT_EQ(t.frame(), (Rows{"menu", "<panel>", "logo"}));

  t.click_mark("interface_tree_row:root.1.0");
  t.frame();
  EXPECT_EQ(t.state.selected_path, "root.1.0");
  // Selection follows the position: the selected row is drawn selected.
  DrawnTextLog log;
  // A separate log collects this frame, because the row's selected flag is needed and frame()
  // returns labels only.
  t.h.frame([&] {
    ImGui::Begin("tree");
    interface_tree_panel(t.state, t.root);
    ImGui::End();
  });
  const DrawnText* logo = log.find("logo");
  ASSERT_TRUE(logo);
  EXPECT_TRUE(logo->selected);
  EXPECT_FALSE(log.find("menu")->selected);
}

}  // namespace
}  // namespace zub::editor::ui
