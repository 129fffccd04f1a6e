// The shortcut help overlay closes on Escape and on a click on its backdrop, but
// not on a click inside it, nor on Escape while a popup inside it is open.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

// Tracks two states that must agree: help_open is the editor's request to show the overlay, shown
// is whether ImGui has the modal open.
struct HelpOverlay : ::testing::Test {
  ui::testing::UiHarness h;
  EditorUi editor_ui;
  bool popup_inside = false;
  ImVec2 card_min, card_max;
  bool shown = false;  // the modal is open in ImGui

  void frame() {
    h.frame([&] {
      shortcut_help_overlay(*h.state, editor_ui);
      // Asked in the same frame callback as the overlay, since ImGui resolves a popup's name
      // against the current ID stack.
      shown = ImGui::IsPopupOpen("##shortcut_help");
      if (ImGuiWindow* w = ImGui::FindWindowByName("##shortcut_help")) {
        card_min = w->Pos;
        card_max = ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
      }
    });
  }
  void open() {
    editor_ui.help_open = true;
    frame();
    frame();
    // A failed ASSERT here leaves open() but not the test that called it.
    ASSERT_TRUE(shown);
  }
};

TEST_F(HelpOverlay, ClosesOnEscapeAndBackdropClick) {
  struct Case {
    const char* name;
    std::function<void(HelpOverlay&)> act;
    bool stays_open;
  } cases[] = {
      {"escape", [](HelpOverlay& t) { t.h.tap("Escape"); }, false},
      {"backdrop click", [](HelpOverlay& t) { t.h.click({5, 5}); }, false},
      {"click inside",
       [](HelpOverlay& t) {
         // The middle of the card as last measured by frame(): edges at 100 and 500 give 300.
         t.h.click({(t.card_min.x + t.card_max.x) * 0.5f, (t.card_min.y + t.card_max.y) * 0.5f});
       },
       true},
      {"other key", [](HelpOverlay& t) { t.h.tap("Down"); }, true},
  };
  for (const Case& c : cases) {
    open();
    c.act(*this);
    frame();
    frame();
    EXPECT_EQ(editor_ui.help_open, c.stays_open) << c.name;
    EXPECT_EQ(shown, c.stays_open) << c.name;
    // Cases that stay open would leak into the next one, so the flag is cleared and a frame drawn
    // to let the modal close.
    editor_ui.help_open = false;
    frame();
  }
}

TEST_F(HelpOverlay, EscapeGoesToAPopupOpenInsideIt) {
  open();
  auto with_popup = [&] {
    h.frame([&] {
      shortcut_help_overlay(*h.state, editor_ui);
      // A drop-down opened inside the overlay, above it.
      if (ImGui::BeginPopupModal("##shortcut_help")) {
        // Opened when not already open, so the list is not reopened on each pass while it shows.
        if (!ImGui::IsPopupOpen("list")) ImGui::OpenPopup("list");
        if (ImGui::BeginPopup("list")) ImGui::EndPopup();
        ImGui::EndPopup();
      }
    });
  };
  // The list has to be open before Escape is pressed, otherwise the key would reach the overlay
  // itself.
  with_popup();
  with_popup();
  h.tap("Escape");
  with_popup();
  EXPECT_TRUE(editor_ui.help_open);
}

TEST_F(HelpOverlay, ListsEveryActionAndGotItCloses) {
  // Created before the overlay opens, so the log is in place when its texts are first drawn.
  ui::DrawnTextLog log;
  open();
  frame();
  EXPECT_TRUE(log.contains("Shortcuts"));
  EXPECT_EQ(log.find("Shortcuts")->points, 20.0f);
  EXPECT_TRUE(log.contains("Rebind keys and pointer gestures in Project Settings \xE2\x86\x92 Editor Controls."));
  EXPECT_TRUE(log.contains("Camera back / zoom out"));
  EXPECT_TRUE(log.contains("Ctrl+Shift+Z / Ctrl+Y"));
  auto got_it = ui::ui_mark(h.ui, "shortcuts_got_it");
  ASSERT_TRUE(got_it);
  h.click(got_it->center());
  frame();
  frame();
  frame();
  EXPECT_FALSE(editor_ui.help_open);
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace zub::editor
