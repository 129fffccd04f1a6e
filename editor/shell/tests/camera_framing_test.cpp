// Framing through the editor's keys and clicks when an object lies beyond what a view
// can show: the Scene View's camera stays one that can be drawn, and says why.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "editor_frames.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

using testing::EditorFrames;
using testing::ScratchProjects;
namespace fs = std::filesystem;

class CameraFraming : public ScratchProjects {
 protected:
  // The cube project with one more cube at `far`.
  fs::path project_with_cube_at(const char* far) {
    const fs::path p = root_ / ("far" + std::to_string(++made_));
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/cube", p, fs::copy_options::recursive);
    std::ofstream(p / "main.zscene") << R"({"version": 1, "entities": [
      {"name": "Cube", "transform": {"translation": [0, 0.5, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]},
       "model": {"mesh": "Cube"}, "id": 1},
      {"name": "Far", "transform": {"translation": )" << far
                                     << R"(, "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]},
       "model": {"mesh": "Cube"}, "id": 2}]})";
    return p;
  }
  int made_ = 0;
  void select(EditorFrames& ed, std::string_view name) {
    ed.s().selected = scene::find_entity_by_name(ed.s().world(), name);
    ed.frame();
  }
};

TEST_F(CameraFraming, AnObjectTooFarOutIsNamedAndTheViewStaysDrawable) {
  for (const char* far : {"[3e38, 0, 0]", "[0, -3e38, 1e30]", "[1e9, 0, 0]"}) {
    SCOPED_TRACE(far);
    EditorFrames ed(root_ / "settings");
    ed.open(project_with_cube_at(far));
    ed.frame(2);
    ASSERT_TRUE(editor_camera_usable(ed.s().editor_camera));
    // Framing the whole scene leaves the far cube out and frames the near one.
    EXPECT_LT(length(ed.s().editor_camera.target - Vec3{0, 0.5f, 0}), 1.0f);

    select(ed, "Far");
    const EditorCamera before = ed.s().editor_camera;
    ed.key("F");
    EXPECT_NE(ed.status().find("\u201cFar\u201d is too far from the origin to frame"), std::string::npos)
        << ed.status();
    ed.frame(30);
    EXPECT_TRUE(editor_camera_usable(ed.s().editor_camera));
    EXPECT_EQ(ed.s().editor_camera.target.x, before.target.x);

    // The near cube frames as ever afterwards (the window's frame eases the camera there).
    select(ed, "Cube");
    ed.key("F");
    EXPECT_TRUE(ed.s().editor_camera.focusing);
    EXPECT_LT(length(ed.s().editor_camera.focus_target - Vec3{0, 0.5f, 0}), 0.01f);
  }
}

TEST_F(CameraFraming, ACameraThatCannotBeDrawnGoesBackToTheLastThatCould) {
  EditorFrames ed(root_ / "settings");
  ed.open(project_with_cube_at("[2, 0, 0]"));
  ed.frame(2);
  const EditorCamera good = ed.s().editor_camera;
  struct Row {
    const char* what;
    void (*spoil)(EditorCamera&);
  };
  const Row rows[] = {
      {"target out of range", [](EditorCamera& c) { c.target = {3e38f, 3e38f, 0}; }},
      {"infinite distance", [](EditorCamera& c) { c.distance = std::numeric_limits<float>::infinity(); }},
      {"NaN yaw", [](EditorCamera& c) { c.yaw = std::nanf(""); }},
      {"2D view out of range", [](EditorCamera& c) {
         c.is_2d = true;
         c.target = {-3e38f, 0, 0};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.spoil(ed.s().editor_camera);
    ed.frame();
    EXPECT_TRUE(editor_camera_usable(ed.s().editor_camera));
    EXPECT_EQ(ed.s().editor_camera.target.x, good.target.x);
    EXPECT_EQ(ed.s().editor_camera.is_2d, good.is_2d);
  }
}

}  // namespace
}  // namespace zub::editor
