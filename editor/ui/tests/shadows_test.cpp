// Floating windows and popups get a soft shadow drawn just before them; fixed
// panels get none.
#include <gtest/gtest.h>

#include <algorithm>

#include "zub/editor/ui/shadows.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

// The lowest point and strongest alpha among a list's vertices. The start value lies far above the
// screen, so any real vertex replaces it.
struct Extent {
  float y1 = -1e9f;
  int max_alpha = 0;
};
Extent extent_of(const ImDrawList& l) {
  Extent e;
  for (const ImDrawVert& v : l.VtxBuffer) {
    e.y1 = std::max(e.y1, v.pos.y);
    // The alpha is one byte of the packed colour; the shift binds tighter than the mask, so it is
    // moved down before it is cut out.
    e.max_alpha = std::max(e.max_alpha, int(v.col >> IM_COL32_A_SHIFT & 0xFF));
  }
  return e;
}

TEST(Shadows, BehindFloatingWindowsAndPopupsOnly) {
  struct Row {
    bool light;
    // The expected peak alphas differ by theme, and a popup's shadow is weaker than a window's in
    // both.
    int window_alpha, popup_alpha;
  } rows[] = {{false, 110, 80}, {true, 28, 22}};
  for (const Row& r : rows) {
    testing::UiHarness h;
    apply_theme(r.light);
    ImDrawList *panel = nullptr, *floating = nullptr, *popup = nullptr;
    auto body = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({300, 300});
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar);
      // The draw list pointers identify the windows later, when their places among the frame's
      // lists are looked up.
      panel = ImGui::GetWindowDrawList();
      ImGui::End();
      ImGui::SetNextWindowPos({400, 100});
      ImGui::SetNextWindowSize({200, 100});
      ImGui::Begin("tool");
      floating = ImGui::GetWindowDrawList();
      ImGui::OpenPopup("menu");
      ImGui::SetNextWindowPos({420, 300});
      if (ImGui::BeginPopup("menu")) {
        popup = ImGui::GetWindowDrawList();
        ImGui::TextUnformatted("item");
        ImGui::EndPopup();
      }
      ImGui::End();
    };
    h.frame(body);
    h.frame(body);  // the popup is placed and shown from its second frame
    ImDrawData& data = *ImGui::GetDrawData();
    const int before = data.CmdListsCount;
    add_window_shadows(data);
    // Adds one list for the tool window and one for the popup, and none for the panel.
    ASSERT_EQ(data.CmdListsCount, before + 2);
    auto index = [&](ImDrawList* l) {
      return static_cast<int>(std::find(data.CmdLists, data.CmdLists + data.CmdListsCount, l) - data.CmdLists);
    };
    // A shadow sits directly before its window, so the window cannot be first; this also keeps the
    // index minus one below in range.
    ASSERT_GT(index(floating), 0);
    ASSERT_GT(index(popup), 0);
    // Nothing was put before the panel.
    EXPECT_TRUE(index(panel) == 0 || data.CmdLists[index(panel) - 1] == floating ||
                data.CmdLists[index(panel) - 1] == popup);
    Extent w = extent_of(*data.CmdLists[index(floating) - 1]);
    EXPECT_EQ(w.max_alpha, r.window_alpha);
    // The window ends at 100 + 100 = 200, so the shadow reaches 222.
    EXPECT_FLOAT_EQ(w.y1, 100 + 100 + 8 + 14);  // offset 8, half of the 28 blur
    Extent p = extent_of(*data.CmdLists[index(popup) - 1]);
    EXPECT_EQ(p.max_alpha, r.popup_alpha);
    int total = 0;
    for (int i = 0; i < data.CmdListsCount; ++i) total += data.CmdLists[i]->VtxBuffer.Size;
    // Renderers size their vertex buffer by this total, so it must count the added lists too.
    EXPECT_EQ(total, data.TotalVtxCount);
  }
}

}  // namespace
}  // namespace zub::editor::ui
