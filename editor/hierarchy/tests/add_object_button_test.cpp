// The panel captions' "+" buttons: the Objects "+" with its new-object kinds menu and
// the Assets "+" with the create menu, as menu buttons and inside other menus.

#include <gtest/gtest.h>

#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::hierarchy {
namespace {

using ui::testing::UiHarness;

// Each test passes a body that draws part of the panel. The log holds what the latest frame drew,
// while actions keeps growing across frames until a test clears it.
struct PlusButtons : ::testing::Test {
  UiHarness h;
  EditorUi eui = new_editor_ui({}, {});
  std::vector<HierarchyAction> actions;
  ui::DrawnTextLog log;
  bool inside_menu = false;  // draw the button inside an open popup
  bool open_host = false;

  PlusButtons() { ui::apply_theme(true); }
  // Clearing the log before drawing lets a missing text mean that it is no longer on screen, which
  // the checks for a closed menu rely on.
  void frame(const std::function<void()>& body) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({300, 500});
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (!inside_menu) {
        body();
      } else {
        // The popup is requested for a single frame. If the flag stayed set, the host menu would
        // reopen after an entry closed it, and the submenu test's last check would fail.
        if (open_host) ImGui::OpenPopup("host_menu");
        open_host = false;
        ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Appearing);
        if (ImGui::BeginPopup("host_menu")) {
          ui::label("Host entry");
          body();
          ImGui::EndPopup();
        }
      }
      ImGui::End();
    });
  }
  // Several frames are run because ImGui needs more than one to open a popup, size it and settle
  // what is hovered.
  void frames(const std::function<void()>& body, int n = 3) {
    for (int i = 0; i < n; ++i) frame(body);
  }
  // A missing text is recorded as a failure and yields an empty entry, so the caller can go on
  // without a null check. The reference may point into the log, which the next frame clears, so
  // copy the entry to keep it across frames.
  const ui::DrawnText& drawn(std::string_view text) {
    const ui::DrawnText* e = log.find(text);
    EXPECT_NE(e, nullptr) << "nothing drew " << text;
    static const ui::DrawnText none;
    return e ? *e : none;
  }
  void click(std::string_view text, const std::function<void()>& body) {
    h.click_text(log, text, [&] { frame(body); }, {.frames_after = 3});
  }
  // Texts come in draw order. Menu entries are logged as buttons too, so a list holding just "+"
  // shows that no kinds menu is open.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::button) out.push_back(e.text);
    return out;
  }
};

// Compared as a whole list, so a reordered, added or missing entry fails the test.
const std::vector<std::string> kinds_in_menu_order = {"Empty",  "Cube",   "Sphere",      "Pyramid", "Plane",
                                                      "Cylinder", "Torus", "Quad",       "Sprite",  "Camera",
                                                      "Camera (2D)", "Light", "Terrain", "Sound"};

TEST_F(PlusButtons, ObjectsPlusOpensTheKindsMenuWhoseEntriesAddRoots) {
  auto body = [&] { add_object_button(true, actions); };
  frames(body);
  EXPECT_TRUE(drawn("+").enabled);
  click("+", body);
  std::vector<std::string> expected = {"+"};
  expected.insert(expected.end(), kinds_in_menu_order.begin(), kinds_in_menu_order.end());
  EXPECT_EQ(buttons(), expected);
  click("Camera (2D)", body);
  ASSERT_EQ(actions.size(), 1u);
  auto add = std::get<action::AddChild>(actions[0]);
  // The kind is not the menu position: "Camera (2D)" stands at index 10 in the list but carries
  // kind 11.
  EXPECT_EQ(add.kind, 11);
  EXPECT_FALSE(add.parent);
  EXPECT_EQ(buttons(), (std::vector<std::string>{"+"}));  // the menu closed
}

TEST_F(PlusButtons, WhilePlayingTheObjectsPlusIsGreyedAndOpensNothing) {
  h.state->playing = true;
  auto body = [&] { objects_panel_header(h.state->playing, actions); };
  frames(body);
  EXPECT_FALSE(drawn("+").enabled);
  click("+", body);
  EXPECT_EQ(buttons(), (std::vector<std::string>{"+"}));
  EXPECT_TRUE(actions.empty());
}

TEST_F(PlusButtons, TheScopedPlusBesideTheObjectsPlusWorksOnItsOwn) {
  // Two "+" buttons in one window: the scope keeps their menus apart.
  bool playing = false;
  // Captures playing by reference, so flipping it later changes what the following frames draw.
  auto body = [&] {
    add_object_button(true, actions);
    add_object_scope(playing, actions);
  };
  frames(body);
  // Both buttons have the same text, so a search by text cannot tell them apart. This picks the
  // second in draw order, which is the scoped one, and returns a copy.
  auto second = [&] {
    std::vector<ui::DrawnText> plus;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::button) plus.push_back(e);
    EXPECT_EQ(plus.size(), 2u);
    return plus.size() == 2 ? plus[1] : ui::DrawnText{};
  };
  ASSERT_EQ(buttons(), (std::vector<std::string>{"+", "+"}));
  EXPECT_TRUE(second().enabled);
  h.click(second().rect.center());
  frames(body);
  click("Cube", body);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<action::AddChild>(actions[0]).kind, 0);  // the mesh kinds come first
  actions.clear();
  // The first button still gets true, so the greying seen below comes from the scope's own flag.
  playing = true;
  frames(body);
  EXPECT_FALSE(second().enabled);
  h.click(second().rect.center());
  frames(body);
  EXPECT_EQ(buttons(), (std::vector<std::string>{"+", "+"}));
}

TEST_F(PlusButtons, InsideAMenuThePlusIsASubmenuOpeningToTheSide) {
  inside_menu = open_host = true;
  auto body = [&] { add_object_button(true, actions); };
  frames(body);
  // Copied because the frames drawn below clear the log, and its rectangle is still needed to
  // compare positions.
  const ui::DrawnText plus = drawn("+");
  // Hovering without a click is enough to open the submenu.
  h.move(plus.rect.center());
  frames(body);
  ASSERT_TRUE(log.contains("Empty"));
  // The submenu's entries start at the button's right edge, with one point of overlap tolerated.
  EXPECT_GE(drawn("Empty").rect.min.x, plus.rect.max.x - 1);
  click("Sound", body);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<action::AddChild>(actions[0]).kind, 14);
  EXPECT_FALSE(log.contains("Host entry"));  // the host menu closed with it
}

TEST_F(PlusButtons, TheAssetsTabsPlusIsMarkedAndOpensTheCreateMenu) {
  eui.left_dock_on_assets = true;
  auto body = [&] { hierarchy_panel(eui, *h.state); };
  frames(body);
  auto mark = ui::ui_mark(h.ui, "assets_plus");
  ASSERT_TRUE(mark);
  h.move(mark->center());
  frames(body);
  EXPECT_TRUE(log.contains("Add an asset"));  // its tooltip
  h.click(mark->center());
  frames(body);
  for (const char* entry : {"New script\xE2\x80\xA6", "New scene\xE2\x80\xA6", "New Interface\xE2\x80\xA6",
                            "Import files\xE2\x80\xA6"})
    EXPECT_TRUE(log.contains(entry)) << entry;
}

TEST_F(PlusButtons, RowMenuAddChildPushesTheRowsEntityAsParent) {
  // A bare entity is enough, as the test just checks that its handle comes back as the parent.
  Entity row = h.state->world().spawn();
  inside_menu = open_host = true;
  auto body = [&] { hierarchy_object_menu(true, actions, row, h.state->controls); };
  frames(body);
  h.move(drawn("Add child").rect.center());
  frames(body);
  click("Sphere", body);
  ASSERT_EQ(actions.size(), 1u);
  auto add = std::get<action::AddChild>(actions[0]);
  EXPECT_EQ(add.kind, 1);
  EXPECT_EQ(add.parent, row);
}

}  // namespace
}  // namespace zub::editor::hierarchy
