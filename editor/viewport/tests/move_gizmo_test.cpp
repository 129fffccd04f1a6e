// The move gizmo's sizes, picking scores, drag and snap maths, ring angles and
// world writes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "view_fixture.hpp"
#include "zub/editor/viewport/move_gizmo.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/editor/ui/test_harness.hpp"

#include <set>

namespace zub::editor::viewport {
namespace {

using testing::front_camera;
using testing::view_of;
// Follows the move gizmo from screen to world: arrow sizes, the choice of a handle, the grab and
// drag maths, and the write of a new world position. The view tests share a camera on the +z side
// with its view centre at (400, 300), so distances in points can be read from the pointer
// coordinates. The world tests propagate transforms before they write, because the child's local
// position depends on its parent's world matrix. The last test draws the gizmo and reads its
// vertices back.
constexpr float pi = std::numbers::pi_v<float>;

TEST(GizmoSize, ArrowsMeasureNinetyPointsAndTheAxisAtTheCameraHides) {
  ViewContext v = view_of(front_camera());
  auto scale = gizmo_world_scale(v, {});
  ASSERT_TRUE(scale);
  auto arrows = gizmo_axis_segments(v, {}, *scale, 3);
  // Looking down −z: X and Y show, Z points at the camera and is shorter than 8 points.
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0].axis, 0);
  EXPECT_EQ(arrows[1].axis, 1);
  EXPECT_NEAR(std::hypot(arrows[0].b.x - arrows[0].a.x, arrows[0].b.y - arrows[0].a.y), 90, 0.01);
  EXPECT_NEAR(arrows[0].a.x, 400, 1e-3);
  EXPECT_GT(arrows[0].b.x, arrows[0].a.x);
  // Up on screen is smaller y.
  EXPECT_LT(arrows[1].b.y, arrows[1].a.y);
  // Behind the camera there is no gizmo at all.
  EXPECT_FALSE(gizmo_world_scale(v, {0, 0, 20}));
}

TEST(GizmoPick, ScoresAndTheCentre) {
  ViewContext v = view_of(front_camera());
  // Exactly 10 points from the origin, on the X arrow: the centre.
  EXPECT_EQ(pick_gizmo_handle(v, {}, false, {410, 300}), (Handle{HandleKind::Center, 0}));
  EXPECT_EQ(pick_gizmo_handle(v, {}, false, {411, 300}), (Handle{HandleKind::Axis, 0}));
  EXPECT_EQ(pick_gizmo_handle(v, {}, false, {400, 220}), (Handle{HandleKind::Axis, 1}));
  // The Z ring faces the camera: a circle of 63 points about the origin.
  EXPECT_EQ(pick_gizmo_handle(v, {}, false, {400 - 63 * 0.7071f, 300 + 63 * 0.7071f}), (Handle{HandleKind::Ring, 2}));
  EXPECT_FALSE(pick_gizmo_handle(v, {}, false, {600, 500}));
  // An arrow at 9 points and a ring at 7 score the same; the arrow comes first.
  std::vector<GizmoArrow> arrows{{0, {0, 9}, {100, 9}}};
  auto ring = [](int) { return std::vector<Vec2>{{0, 7}, {100, 7}}; };
  // The pointer is 9 points from the arrow at y 9 and 7 from the ring line at y 7, so a plain
  // nearest test would choose the ring.
  auto pick = pick_move_gizmo_handle({50, 0}, arrows, {2}, ring);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->kind, GizmoHandleKind::Arrow);
}

TEST(GizmoDragMaths, AxisDragWithSnap) {
  const Vec3 start{0.1f, 1.3f, 2.7f};
  struct Row {
    float s;
    bool snap;
    Vec3 expected;
  } rows[] = {
      {0.15f, true, {0.5f, 1.3f, 2.7f}},    // x 0.25 snaps to 0.5
      {-0.35f, true, {-0.5f, 1.3f, 2.7f}},  // x −0.25 snaps to −0.5
      {0.5f, false, {0.6f, 1.3f, 2.7f}},
  };
  for (const Row& r : rows) {
    Vec3 p = gizmo_move_position(HandleKind::Axis, 0, start, {0, 0, 0}, {r.s, 0, 0}, false, r.snap);
    EXPECT_NEAR(p.x, r.expected.x, 1e-6);
    EXPECT_EQ(p.y, start.y);  // exactly: only the dragged coordinate moves
    EXPECT_EQ(p.z, start.z);
  }
  EXPECT_EQ(snap_half(0.25f), 0.5f);
  // Halves round away from zero on both sides; floor(2x + 0.5) / 2 would give 0 here.
  EXPECT_EQ(snap_half(-0.25f), -0.5f);
  // The centre in 2D keeps z; snapping rounds every coordinate.
  Vec3 c = gizmo_move_position(HandleKind::Center, 0, {0, 0, 0.3f}, {1, 1, 1}, {2.2f, 1.9f, 5}, true, false);
  EXPECT_NEAR(c.x, 1.2f, 1e-6);
  EXPECT_NEAR(c.y, 0.9f, 1e-6);
  EXPECT_EQ(c.z, 0.3f);
  // The pointer moved by (1.2, 0.9, 4). 2D drops the 4, then 1.2 and 0.9 both round to 1, and z
  // goes from 0.3 to 0.5 although the drag did not move it.
  EXPECT_EQ(gizmo_move_position(HandleKind::Center, 0, {0, 0, 0.3f}, {1, 1, 1}, {2.2f, 1.9f, 5}, true, true),
            (Vec3{1.0f, 1.0f, 0.5f}));
}

TEST(GizmoRing, SnappedAngleAndLabel) {
  const float a37 = 37.0f * pi / 180.0f;
  // Snapping works in steps of 15 degrees: 37 / 15 = 2.47 rounds to 2 steps, and 37.5 / 15 = 2.5
  // rounds up to 3.
  EXPECT_NEAR(ring_degrees(a37, true), 30.0f, 1e-4);
  EXPECT_NEAR(ring_degrees(37.5f * pi / 180.0f, true), 45.0f, 1e-4);
  EXPECT_NEAR(ring_degrees(a37, false), 37.0f, 1e-3);
  EXPECT_EQ(ring_angle_label(1, a37), "Y +37°");
  EXPECT_EQ(ring_angle_label(0, -a37), "X -37°");
  // Edge-on: 0.6 degrees per point of horizontal travel.
  EXPECT_NEAR(edge_on_angle(10) * 180.0f / pi, 6.0f, 1e-4);
  EXPECT_NEAR(edge_on_angle(-50) * 180.0f / pi, -30.0f, 1e-4);
  // A quarter turn about +Y from +Z to +X is positive.
  EXPECT_NEAR(ring_step(1, {0, 0, 1}, {1, 0, 0}), pi / 2, 1e-5);
}

TEST(GizmoRing, EdgeOnRingHasNoHitDirection) {
  // Looking along −z, the Y ring is seen edge-on.
  ViewContext v = view_of(front_camera());
  render::Ray ray = view_ray(v.view_proj, v.rect, {420, 300});
  EXPECT_FALSE(ring_hit_direction({}, 1, v.view.camera_position, ray));
  // The grab succeeds even so, with a zero vector because there is no direction to store. An empty
  // result would be a failed grab.
  EXPECT_EQ(gizmo_grab(HandleKind::Ring, 1, {}, v, ray), (Vec3{}));
  auto z = ring_hit_direction({}, 2, v.view.camera_position, ray);
  ASSERT_TRUE(z);
  EXPECT_NEAR(z->x, 1, 1e-4);
}

TEST(GizmoGrab, RayAlongTheAxisFails) {
  ViewContext v = view_of(front_camera());
  render::Ray ray{{0, 0, 10}, {0, 0, -1}};
  // A ray parallel to the axis has no single nearest point on it, so there is nothing to hold.
  EXPECT_FALSE(gizmo_grab(HandleKind::Axis, 2, {}, v, ray));
  auto x = gizmo_grab(HandleKind::Axis, 0, {}, v, render::Ray{{3, 0, 10}, {0, 0, -1}});
  ASSERT_TRUE(x);
  EXPECT_NEAR(x->x, 3, 1e-5);
}

TEST(GizmoRays, EmptyViewsGiveFiniteRays) {
  ViewContext v = view_of(front_camera());
  // UiRect holds two corners, so these have no width, no height and neither. Dividing by such a
  // size would give infinities or NaN.
  for (UiRect r : {UiRect{{10, 10}, {10, 300}}, UiRect{{10, 10}, {400, 10}}, UiRect{{10, 10}, {10, 10}}}) {
    render::Ray ray = view_ray(v.view_proj, r, {10, 10});
    EXPECT_TRUE(is_finite(ray.origin));
    EXPECT_TRUE(is_finite(ray.direction));
  }
}

class GizmoWorldWrite : public ::testing::Test {
 protected:
  Entity spawn(Vec3 t, Quat r = {}, Vec3 s = {1, 1, 1}) {
    return scene::spawn_with_transform(w, "node", scene::Transform{t, r, s});
  }
  World w;
};

TEST_F(GizmoWorldWrite, ChildOfARotatedMovedParentEndsAtTheDraggedPoint) {
  Entity parent = spawn({3, 1, -2}, quat_from_axis_angle({0, 1, 0}, pi / 2), {2, 2, 2});
  Entity child = spawn({1, 0, 0});
  scene::set_parent(w, child, parent, 0);
  scene::propagate_transforms(w);
  // Relative to the parent the target is (2, 0, 4). Undoing the quarter turn gives (-4, 0, 2), and
  // undoing the scale of 2 gives the local position (-2, 0, 1).
  gizmo_set_world_position(w, child, {5, 1, 2});
  // At once, before the transforms are propagated.
  EXPECT_EQ(translation_of(w.get<scene::GlobalTransform>(child)->matrix), (Vec3{5, 1, 2}));
  // Propagation rebuilds the world matrix from the local transform, so the checks below prove the
  // stored local position and not just the matrix written at once.
  scene::propagate_transforms(w);
  Vec3 now = translation_of(w.get<scene::GlobalTransform>(child)->matrix);
  EXPECT_NEAR(now.x, 5, 1e-4);
  EXPECT_NEAR(now.y, 1, 1e-4);
  EXPECT_NEAR(now.z, 2, 1e-4);
  EXPECT_EQ(scene::world_get_parent(w, child), parent);
}

TEST_F(GizmoWorldWrite, ZeroScaleParentLeavesTheChildWhereItWas) {
  Entity parent = spawn({3, 0, 0}, {}, {0, 0, 0});
  Entity child = spawn({1, 2, 3});
  scene::set_parent(w, child, parent, 0);
  scene::propagate_transforms(w);
  const Mat4 before = w.get<scene::GlobalTransform>(child)->matrix;
  // A zero scale squeezes the child onto the parent's origin, so the parent's matrix has no
  // inverse and no local position could reach (5, 0, 0). Neither the local nor the world value may
  // change.
  gizmo_set_world_position(w, child, {5, 0, 0});
  EXPECT_EQ(w.get<scene::Transform>(child)->translation, (Vec3{1, 2, 3}));
  EXPECT_EQ(w.get<scene::GlobalTransform>(child)->matrix, before);
}

TEST_F(GizmoWorldWrite, ParentRotationComesFromItsWorldMatrix) {
  Quat turn = quat_from_axis_angle({0, 0, 1}, pi / 3);
  Entity parent = spawn({0, 0, 0}, turn, {-2, 1, 1});
  Entity child = spawn({1, 0, 0});
  scene::set_parent(w, child, parent, 0);
  scene::propagate_transforms(w);
  // The parent's matrix also mirrors and doubles x. The y axis has scale 1, so turning it by the
  // result must match the plain 60 degree turn, about (-0.87, 0.5, 0).
  Quat q = parent_world_rotation(w, child);
  Vec3 x = rotate(q, {0, 1, 0}), expected = rotate(turn, {0, 1, 0});
  EXPECT_NEAR(x.x, expected.x, 1e-4);
  EXPECT_NEAR(x.y, expected.y, 1e-4);
  EXPECT_EQ(parent_world_rotation(w, parent), Quat::identity());
}

TEST(GizmoTarget, NoneWhilePlayingOrWithATool) {
  EditorState s = new_editor_world();
  Entity cube = s.add_object(0, std::nullopt);
  s.selected = cube;
  EXPECT_TRUE(gizmo_target(s));
  // Each blocking state is undone before the next one is set, so each refusal has a single cause.
  s.playing = true;
  EXPECT_FALSE(gizmo_target(s));
  s.playing = false;
  s.canvas_mode = true;
  EXPECT_FALSE(gizmo_target(s));
  s.canvas_mode = false;
  s.sculpt_tool = 1;
  EXPECT_FALSE(gizmo_target(s));
  s.sculpt_tool = 255;
  // The selection still holds the entity after this, so the target must be checked against the
  // world and not just for being set.
  s.world().despawn(cube);
  EXPECT_FALSE(gizmo_target(s));
  EXPECT_FALSE(move_gizmo_axis_handles(s, view_of(front_camera())));
}

}  // namespace
}  // namespace zub::editor::viewport

namespace zub::editor::viewport {
namespace {

TEST(GizmoDrawing, EachAxisInItsColour) {
  ui::testing::UiHarness h;
  EditorState& s = *h.state;
  s.selected = s.add_object(0, std::nullopt);
  EditorCamera cam = testing::front_camera(10, {0, 0.5f, 0});
  // The turn and tilt move all three axes away from the line of sight, since an axis that looks
  // shorter than 8 points is not drawn.
  cam.yaw = 0.6f;
  cam.pitch = 0.4f;
  ViewContext v = testing::view_of(cam);
  std::set<ImU32> colours;
  h.frame([&] {
    ImGui::Begin("gizmo");
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // Vertices already in the window's list are skipped, so only the gizmo's own colours are
    // collected.
    int before = dl.VtxBuffer.Size;
    draw_move_gizmo(dl, GizmoDrag{}, s, v, false);
    // Setting the alpha bits makes faded edge vertices compare equal to their solid colour.
    for (int i = before; i < dl.VtxBuffer.Size; ++i) colours.insert(dl.VtxBuffer[i].col | IM_COL32_A_MASK);
    ImGui::End();
  });
  for (ImU32 c : {IM_COL32(255, 155, 176, 255), IM_COL32(168, 240, 198, 255), IM_COL32(159, 195, 255, 255)})
    EXPECT_TRUE(colours.contains(c)) << std::hex << c;
}

}  // namespace
}  // namespace zub::editor::viewport
