// Panels on the edges of an area: the space each takes, sliding, and the splitter.
#include <gtest/gtest.h>

#include "zub/editor/ui/panels.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

// What one frame gave: the result of both panels and the area they left over.
struct Placed {
  PanelResult left, bottom;
  PanelArea rest;
};

class Panels : public ::testing::Test {
 protected:
  // The order matters: each begin_panel cuts its strip from the shared area, so the bottom panel
  // gets only what the left one leaves. The dt moves the slide forward.
  Placed frame(double dt = 1.0 / 60.0) {
    Placed p;
    h_.frame(
        [&] {
          PanelArea area = PanelArea::whole_window();
          // The panel starts at 250 points, and a drag cannot take it past 420.
          PanelSpec left{"test.left", PanelEdge::left, 250, 180, 420, true, &left_open_};
          p.left = begin_panel(area, left);
          end_panel(p.left);
          PanelSpec bottom{"test.bottom", PanelEdge::bottom, 150, 80, 500, true};
          p.bottom = begin_panel(area, bottom);
          end_panel(p.bottom);
          p.rest = area;
        },
        dt);
    return p;
  }
  testing::UiHarness h_{{1000, 600}};
  bool left_open_ = true;
};

TEST_F(Panels, EachTakesItsEdgeOfWhatIsLeft) {
  Placed p = frame();
  EXPECT_FLOAT_EQ(p.left.max.x - p.left.min.x, 250);
  EXPECT_FLOAT_EQ(p.left.max.y - p.left.min.y, 600);
  EXPECT_FLOAT_EQ(p.bottom.min.x, 250);
  // The window is 600 high and the bottom panel takes 150, so it starts at 450.
  EXPECT_FLOAT_EQ(p.bottom.min.y, 450);
  EXPECT_FLOAT_EQ(p.rest.min.x, 250);
  EXPECT_FLOAT_EQ(p.rest.max.y, 450);
}

TEST_F(Panels, SlidesClosedDrawnEmptyAtAProportionalSize) {
  // One open frame first, so that the slide starts from the full size.
  frame();
  left_open_ = false;
  // After 0.05 s the slide is under way: the panel still takes space, but its content must not be
  // drawn.
  Placed mid = frame(0.05);
  EXPECT_TRUE(mid.left.drawn);
  EXPECT_FALSE(mid.left.content);
  EXPECT_GT(mid.left.size, 0);
  EXPECT_LT(mid.left.size, 250);
  Placed done = frame(0.5);
  EXPECT_FALSE(done.left.drawn);
  EXPECT_FLOAT_EQ(done.rest.min.x, 0);
  left_open_ = true;
  frame(0.5);
  EXPECT_FLOAT_EQ(frame().left.size, 250);
}

TEST_F(Panels, SplitterDragResizesWithinTheRangeAndIsRemembered) {
  frame();
  // Drag the left panel's inner edge 100 points right, then far beyond its maximum.
  h_.move({247, 300});
  frame();
  h_.button_down(0, {247, 300});
  frame();
  h_.move({347, 300});
  frame();
  // The pointer went from 247 to 347, which adds 100 to 250.
  EXPECT_NEAR(frame().left.size, 350, 0.5);
  h_.move({2000, 300});
  frame();
  h_.button_up(0, {2000, 300});
  frame();
  EXPECT_FLOAT_EQ(frame().left.size, 420);
  ASSERT_TRUE(remembered_panel_size("test.left"));
  EXPECT_FLOAT_EQ(*remembered_panel_size("test.left"), 420);
}

}  // namespace
}  // namespace zub::editor::ui
