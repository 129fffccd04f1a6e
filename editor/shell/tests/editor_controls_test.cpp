// The editor's controls through whole frames of its interface, as a hand uses them:
// what the wheel, clicks and keys reach.
#include <gtest/gtest.h>

#include "editor_frames.hpp"

namespace zub::editor::testing {
namespace {

class EditorControls : public ScratchProjects {};

// The wheel over a view that zooms by it zooms, and the pane around it stays put.
TEST_F(EditorControls, TheWheelOverAViewZoomsAndScrollsNoPane) {
  struct Case {
    const char* tab;
    bool zooms;
  } cases[] = {{"Scene View", true}, {"Game View", false}};
  const fs::path project = copy_sample("garden");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    EditorFrames ed(root_ / "settings");
    ed.open(project);
    ed.frame(3);
    ed.click_text(c.tab);
    ASSERT_TRUE(ed.layout.main_view);
    const PanelRect m = *ed.layout.main_view;
    const ui::DrawnText* tab = ed.find("Scene View");
    ASSERT_NE(tab, nullptr);
    const float tab_top = tab->rect.min.y;
    const float distance = ed.s().editor_camera.distance;
    ed.h.move({(m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2});
    ed.frame(2);
    for (int i = 0; i < 3; ++i) {
      ed.h.input([](ui::FrameInput& in) { in.wheel(0, -1); });
      ed.frame(4);
    }
    tab = ed.find("Scene View");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->rect.min.y, tab_top);
    EXPECT_EQ(ed.s().editor_camera.distance != distance, c.zooms);
  }
}

// The garden's own script is x source under ".zx": Assets lists it under Scripts.
TEST_F(EditorControls, AssetsListTheScriptsOfEitherEnding) {
  const fs::path project = copy_sample("garden");
  std::ofstream(project / "scripts/notes.x") << "class Notes {}\n";
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.ui().left_dock_on_assets = true;
  ed.frame(3);
  const ui::DrawnText* heading = ed.find("Scripts");
  ASSERT_NE(heading, nullptr);
  for (const char* name : {"spin.zx", "notes.x"}) {
    const ui::DrawnText* tile = ed.find(name);
    ASSERT_NE(tile, nullptr) << name;
    EXPECT_GT(tile->rect.min.y, heading->rect.min.y) << name;
  }
}

}  // namespace
}  // namespace zub::editor::testing
