/*
 * Checks which content the central pane picks for a given interface state, and that resetting the
 * view input clears capture, hover and rectangle together. Each case starts from a fresh EditorUi,
 * so no flag carries over.
 */
#include "zub/editor/shell/central_pane.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

TEST(CentralPane, DiagramThenPreviewThenHintThenViewport) {
  struct Case {
    bool diagram, preview_tab, asset;
    CentralContent shown;
  };
  // Each row drops one condition of the row above, which shows what takes precedence.
  const Case cases[] = {
      {true, true, true, CentralContent::diagram},
      {false, true, true, CentralContent::preview},
      {false, true, false, CentralContent::preview_hint},
      {false, false, false, CentralContent::viewport},
  };
  for (const Case& c : cases) {
    EditorUi ui = new_editor_ui({}, {});
    // Here false is the value that brings the diagram into the centre.
    if (c.diagram) ui.diagram_in_main = false;
    ui.preview_mode = c.preview_tab;
    if (c.asset) ui.open_tab = PreviewTab{.path = "sprites/hero.png"};
    EXPECT_EQ(central_content(ui), c.shown) << c.diagram << c.preview_tab << c.asset;
  }
}

TEST(CentralPane, ResetRoutesNoInput) {
  EditorUi ui = new_editor_ui({}, {});
  ui.game_input_captured = true;
  ui.main_view_hovered = true;
  ui.main_view_rect = Rect{10, 10, 100, 100};
  reset_view_input(ui);
  EXPECT_FALSE(ui.game_input_captured);
  EXPECT_FALSE(ui.main_view_hovered);
  EXPECT_TRUE(ui.main_view_rect.empty());
}

}  // namespace
}  // namespace zub::editor
