// Rig mode's rules: entering, the preview record and the rest capture, the volume
// shapes, the skeleton and picking.

#include "zub/editor/rig_tools/rig_mode.hpp"

#include <gtest/gtest.h>

#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::rig_tools {
namespace {

using gamesys::rig::Rig;
using gamesys::rig::RigCapsule;
using gamesys::rig::RigSphere;
using gamesys::rig::RigVolume;

struct RigMode : ::testing::Test {
  EditorState state = new_editor_world();
  Entity robot, hips, spine, arm;
  ecs::World& w() { return state.world(); }
  void SetUp() override {
    w().insert_resource(rigg::RigPreview{});
    robot = scene::spawn_with_transform(w(), "Robot", {});
    w().insert(robot, gamesys::Model{});
    w().insert(robot, Rig{});
    hips = rigg::add_rig_volume(w(), robot, "Hips", RigSphere{0.2f}, {{0, 1, 0}, {}, {1, 1, 1}});
    spine = rigg::add_rig_volume(w(), hips, "Spine", RigSphere{0.1f}, {{0, 0.5f, 0}, {}, {1, 1, 1}});
    arm = rigg::add_rig_volume(w(), spine, "Arm", RigCapsule{0.1f, 0}, {{0.5f, 0, 0}, {}, {1, 1, 1}});
    scene::propagate_transforms(w());
  }
  rigg::RigPreview preview() { return *w().get_resource<rigg::RigPreview>(); }
};

TEST_F(RigMode, EnteringFollowsTheSelection) {
  state.selected = arm;  // three levels under the rigged model
  EXPECT_TRUE(enter_rig_mode(state));
  EXPECT_EQ(selected_rig_owner(state), robot);
  state.rig_mode = false;
  Entity lamp = scene::spawn_with_transform(w(), "Lamp", {});
  w().insert(lamp, gamesys::Light{});
  state.selected = lamp;
  EXPECT_FALSE(enter_rig_mode(state));
  Entity plain = scene::spawn_with_transform(w(), "Crate", {});
  w().insert(plain, gamesys::Model{});
  state.selected = plain;  // a model without a rig can take one
  state.canvas_mode = true;
  state.sculpt_tool = 1;
  EXPECT_TRUE(enter_rig_mode(state));
  EXPECT_FALSE(state.canvas_mode);
  EXPECT_EQ(state.sculpt_tool, 255);
  toggle_rig_mode(state);
  EXPECT_FALSE(state.rig_mode);
  state.playing = true;
  toggle_rig_mode(state);
  EXPECT_FALSE(state.rig_mode);  // refused while playing

  RigEditorState view;
  set_rig_view(view, "fit");
  EXPECT_FALSE(view.pose_mode);
  set_rig_view(view, "weights");
  EXPECT_TRUE(view.pose_mode && view.weights_view);
  set_rig_view(view, "animate");
  EXPECT_TRUE(view.timeline_visible);
}

TEST_F(RigMode, TheRestIsTakenOnceWhenAFitDragEnds) {
  state.rig_mode = true;
  state.selected = spine;
  auto drag = [&](float y, bool held) {
    auto before = rig_fit_snapshot(state);
    w().get_mut<scene::Transform>(spine)->translation.y = y;
    update_rig_preview(state, before, held);
  };
  drag(0.6f, true);
  drag(0.7f, true);
  EXPECT_FALSE(w().get<RigVolume>(spine)->rest);  // not while the button is held
  EXPECT_TRUE(state.rig_editor.rest_capture_pending);
  update_rig_preview(state, rig_fit_snapshot(state), false);
  EXPECT_TRUE(w().get<RigVolume>(spine)->rest);
  EXPECT_FALSE(state.rig_editor.rest_capture_pending);

  // In Pose a drag never takes the rest.
  w().get_mut<RigVolume>(spine)->rest.reset();
  state.rig_editor.pose_mode = true;
  drag(0.9f, true);
  update_rig_preview(state, rig_fit_snapshot(state), false);
  EXPECT_FALSE(w().get<RigVolume>(spine)->rest);
}

TEST_F(RigMode, ThePreviewRecordFollowsTheEditor) {
  state.rig_mode = true;
  state.selected = robot;
  state.rig_editor.pose_mode = true;
  state.rig_editor.weights_view = true;
  update_rig_preview(state, std::nullopt, false);
  EXPECT_EQ(preview().owner, robot);
  EXPECT_EQ(preview().selected_volume, std::nullopt);  // the model, no volume
  EXPECT_TRUE(preview().show_weights);
  EXPECT_FALSE(preview().fit_mode);
  state.playing = true;
  update_rig_preview(state, std::nullopt, false);
  EXPECT_EQ(preview().owner, std::nullopt);
  EXPECT_FALSE(preview().show_weights);
}

TEST_F(RigMode, ThePresetWaitsForTheMesh) {
  state.selected = robot;
  EXPECT_FALSE(add_humanoid_rig(state, robot));
  ASSERT_TRUE(state.status);
  EXPECT_EQ(state.status->text, "The model is still loading; try again in a moment");
  EXPECT_EQ(scene::collect_subtree(w(), robot).size(), 4u);  // nothing added
}

TEST_F(RigMode, ShapesSkeletonAndPicking) {
  state.rig_mode = true;
  state.selected = arm;
  render::SceneView view;
  view.selected = {arm};
  push_rig_volume_shapes(state, view);
  EXPECT_TRUE(view.selected.empty());
  EXPECT_EQ(view.ghosted, std::vector<Entity>{robot});
  ASSERT_EQ(view.overlay_shapes.size(), 1u + 1u + 3u);  // two spheres, then the capsule's three
  // A capsule of length 0: a flat cylinder and two coincident caps.
  const auto& cyl = view.overlay_shapes[2];
  EXPECT_EQ(cyl.shape, gamesys::MeshShape::Cylinder);
  EXPECT_FLOAT_EQ(cyl.transform.m[5], 0);
  EXPECT_EQ(view.overlay_shapes[3].transform, view.overlay_shapes[4].transform);
  EXPECT_FLOAT_EQ(view.overlay_shapes[2].color.x, 1.0f);  // the selection's colour

  // Straight down the -z axis through a camera at z = 10: identity view, w = 10 - z.
  Mat4 vp;
  vp.m[10] = 0;
  vp.m[11] = -1;
  vp.m[14] = 0;
  vp.m[15] = 10;
  ScreenRect rect{{0, 0}, {200, 200}};
  RigSkeleton skeleton = rig_skeleton(state, vp, rect);
  EXPECT_EQ(skeleton.bones.size(), 2u);   // spine to hips, arm to spine
  EXPECT_EQ(skeleton.joints.size(), 2u);  // spheres only
  // Behind the camera: the arm's bone and nothing else go.
  w().get_mut<scene::Transform>(arm)->translation.z = 20;
  scene::propagate_transforms(w());
  EXPECT_EQ(rig_skeleton(state, vp, rect).bones.size(), 1u);

  // A ray starting inside the hips hits them at 0.
  state.selected = hips;
  EXPECT_EQ(pick_rig_volume(state, {0, 1, 0}, {1, 0, 0}), hips);
  EXPECT_EQ(pick_rig_volume(state, {0, 1.5f, 10}, {0, 0, -1}), spine);
  EXPECT_EQ(pick_rig_volume(state, {5, 5, 10}, {0, 0, -1}), std::nullopt);
  state.rig_mode = false;
  EXPECT_EQ(pick_rig_volume(state, {0, 1, 0}, {1, 0, 0}), std::nullopt);
}

}  // namespace
}  // namespace zub::editor::rig_tools
