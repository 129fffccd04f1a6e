// Undo and redo pressed while a pointer edit is still under the held button: the
// whole editor, headless. The edit so far is finished as a step of its own, undo takes
// back exactly it, and the held button changes nothing more until it is let go.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor_frames.hpp"
#include "terrain_project.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

using testing::EditorFrames;
using testing::ScratchProjects;
namespace fs = std::filesystem;

class UndoDuringStroke : public ScratchProjects {
 protected:
  void SetUp() override {
    ScratchProjects::SetUp();
    project_ = root_ / "ground";
    testing::write_flat_terrain_project(project_, 16, 33);
  }

  // The editor on the project, the terrain selected and framed, Raise chosen.
  void open(EditorFrames& e) {
    e.open(project_);
    e.frame(2);
    e.s().selected = scene::find_entity_by_name(e.s().world(), "Terrain");
    e.s().focus_selection();
    EditorCamera& c = e.s().editor_camera;
    c.target = c.focus_target;
    c.distance = c.focus_distance;
    c.height_2d = c.focus_height_2d;
    c.focusing = false;
    e.s().sculpt_tool = 0;  // Raise
    e.frame(3);
  }
  std::vector<float> heights(EditorFrames& e) {
    auto t = e.s().world().get<gamesys::terrain::Terrain>(*e.s().selected);
    return t ? t->heights : std::vector<float>{};
  }
  Vec2 centre(EditorFrames& e) {
    const Rect& r = e.ui().main_view_rect;
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // Presses at `at`, holds for `frames` frames moving a little, and leaves it held.
  void hold(EditorFrames& e, Vec2 at, int frames) {
    e.h.move(at);
    e.frame();
    e.h.button_down(0, at);
    e.frame();
    for (int i = 1; i <= frames; ++i) {
      e.h.move({at.x + float(i), at.y});
      e.frame();
    }
  }

  fs::path project_;
};

TEST_F(UndoDuringStroke, UndoFinishesTheStrokeAndTakesBackExactlyIt) {
  EditorFrames e(root_ / "settings");
  open(e);
  ASSERT_TRUE(e.s().selected);
  const std::vector<float> flat = heights(e);
  const Vec2 at = centre(e);

  // A first stroke, whole: pressed, held, let go.
  hold(e, at, 6);
  e.h.button_up(0, at);
  e.frame(3);
  const std::vector<float> first = heights(e);
  ASSERT_GT(*std::max_element(first.begin(), first.end()), 0.0f) << "the first stroke raised nothing";

  // A second stroke, and Ctrl+Z while its button is still down.
  hold(e, {at.x + 40, at.y}, 6);
  const std::vector<float> partial = heights(e);
  ASSERT_NE(partial, first) << "the second stroke raised nothing";
  e.h.tap("Z", {.ctrl = true});
  e.frame();
  EXPECT_EQ(heights(e), first) << "undo did not take back the stroke under the pointer";
  // The held button goes on moving: the ended stroke paints nothing more.
  for (int i = 0; i < 6; ++i) {
    e.h.move({at.x + 40 - float(i), at.y});
    e.frame();
  }
  EXPECT_EQ(heights(e), first) << "the stroke went on after the undo";
  e.h.button_up(0, at);
  e.frame(3);
  EXPECT_EQ(heights(e), first);

  // Redo brings the finished part of it back, undo again the first stroke's state.
  e.key("Z", {.shift = true, .ctrl = true});
  EXPECT_EQ(heights(e), partial);
  e.key("Z", {.ctrl = true});
  EXPECT_EQ(heights(e), first);
  e.key("Z", {.ctrl = true});
  EXPECT_EQ(heights(e), flat);

  // A new stroke after the release paints again.
  hold(e, at, 4);
  e.h.button_up(0, at);
  e.frame(3);
  EXPECT_NE(heights(e), flat);
}

}  // namespace
}  // namespace zub::editor
