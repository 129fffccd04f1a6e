// The flag changes behind the Canvas and Rig chips.
#include <gtest/gtest.h>

#include "zub/editor/viewport/toolbar.hpp"

namespace zub::editor::viewport {
namespace {

TEST(ToolbarChips, CanvasAndRigExcludeEachOther) {
  EditorState s = new_editor_world();
  s.rig_mode = true;
  toggle_canvas(s);
  EXPECT_TRUE(s.canvas_mode);
  EXPECT_FALSE(s.rig_mode);
  s.sculpt_tool = 2;
  s.editor_camera.is_2d = true;
  toggle_rig(s);  // nothing selected: Rig mode's entry rule refuses
  EXPECT_FALSE(s.rig_mode);
  s.selected = s.add_object(0, std::nullopt);  // a model takes a rig
  toggle_rig(s);
  EXPECT_TRUE(s.rig_mode);
  EXPECT_FALSE(s.canvas_mode);
  EXPECT_EQ(s.sculpt_tool, 255);
  EXPECT_FALSE(s.editor_camera.is_2d);
  // Leaving Rig mode only leaves it.
  toggle_rig(s);
  EXPECT_FALSE(s.rig_mode);
  EXPECT_FALSE(s.canvas_mode);
  // Leaving Canvas leaves Rig mode as it was.
  toggle_canvas(s);
  s.rig_mode = true;
  toggle_canvas(s);
  EXPECT_FALSE(s.canvas_mode);
  EXPECT_TRUE(s.rig_mode);
}

TEST(ToolbarChips, RigNeedsAModelAndNoPlay) {
  EditorState s = new_editor_world();
  EXPECT_FALSE(rig_available(s));
  s.selected = s.add_object(0, std::nullopt);
  EXPECT_TRUE(rig_available(s));
  s.playing = true;
  EXPECT_FALSE(rig_available(s));
}

}  // namespace
}  // namespace zub::editor::viewport
