// The geometry of the scene gizmos, and that nothing is drawn while playing.
#include <gtest/gtest.h>

#include <cmath>

#include "view_fixture.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/viewport/scene_gizmos.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {
namespace {

// Checks the gizmo geometry as plain numbers first, calling the helpers with hand-made matrices
// and no UI, then runs the whole drawing pass in a headless frame and counts the vertices it adds.
// The far rectangle is expected 1.4 units ahead of an unselected camera and 3.0 ahead of a
// selected one, at a 16:9 aspect.
TEST(CameraGizmo, FrustumRectangles) {
  struct Row {
    const char* name;
    gamesys::Projection projection;
    bool selected;
    // At 90 degrees the half height equals the distance, since tan 45° is 1. An orthographic size
    // is a full height: 2 gives 1.0, while 100 would give 50 and is capped at 1.5, or at 6.0 when
    // selected.
    float distance, half_height, half_width;
  } rows[] = {
      {"90 degrees", gamesys::Perspective{90}, false, 1.4f, 1.4f, 1.4f * 16 / 9},
      {"90 degrees selected", gamesys::Perspective{90}, true, 3.0f, 3.0f, 3.0f * 16 / 9},
      {"orthographic 100", gamesys::Orthographic{100}, false, 1.4f, 1.5f, 1.5f * 16 / 9},
      {"orthographic 100 selected", gamesys::Orthographic{100}, true, 3.0f, 6.0f, 6.0f * 16 / 9},
      {"orthographic 2", gamesys::Orthographic{2}, true, 3.0f, 1.0f, 16.0f / 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gamesys::Camera camera;
    camera.projection = r.projection;
    CameraGizmo g = camera_gizmo(Mat4::identity(), camera, r.selected);
    EXPECT_FLOAT_EQ(g.far_distance, r.distance);
    EXPECT_NEAR(g.far_half_height, r.half_height, 1e-5);
    EXPECT_NEAR(g.far_half_width, r.half_width, 1e-5);
    // Corner 0 is the lower left one, and the view looks along −z, so the far depth is negative.
    EXPECT_NEAR(g.far_corners[0].x, -r.half_width, 1e-5);
    EXPECT_NEAR(g.far_corners[0].y, -r.half_height, 1e-5);
    EXPECT_NEAR(g.far_corners[2].z, -r.distance, 1e-5);
  }
  gamesys::Camera wide;
  wide.projection = gamesys::Perspective{90};
  EXPECT_NEAR(camera_gizmo(Mat4::identity(), wide, false).far_half_width, 2.49f, 0.005f);
}

TEST(CameraGizmo, FollowsTheCameraFrame) {
  scene::Transform t;
  t.translation = {1, 2, 3};
  t.rotation = quat_from_axis_angle({0, 1, 0}, 3.14159265f);  // looking along +z
  gamesys::Camera camera;
  CameraGizmo g = camera_gizmo(scene::transform_matrix(t), camera, false);
  // The half turn about y sends the view from −z to +z, so the far corners land beyond the
  // camera's own z of 3.
  EXPECT_GT(g.far_corners[0].z, 3);
  EXPECT_NEAR(g.body[0].y, 2 - 0.18f, 1e-5);
}

TEST(SceneGizmos, VolumeRadiusAndLightDirection) {
  scene::Transform t;
  t.scale = {2, 4, 6};
  // Half the largest axis scale, 6 / 2; the sign is dropped below, where −8 gives 4.
  EXPECT_FLOAT_EQ(volume_sphere_radius(scene::transform_matrix(t)), 3.0f);
  t.scale = {-8, 1, 1};
  EXPECT_FLOAT_EQ(volume_sphere_radius(scene::transform_matrix(t)), 4.0f);
  t.scale = {0, 0, 0};
  // A zero scale leaves no axis to normalise, so the direction falls back to straight down.
  EXPECT_EQ(light_direction(scene::transform_matrix(t)), (Vec3{0, -1, 0}));
  EXPECT_EQ(light_direction(Mat4::identity()), (Vec3{0, 0, -1}));
}

TEST(SceneGizmos, GroundRingIsHorizontal) {
  auto ring = ground_ring({1, 2, 3}, 2);
  // The last point repeats the first, which closes the ring.
  EXPECT_NEAR(length(ring.front() - ring.back()), 0, 1e-5);
  for (Vec3 p : ring) {
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_NEAR(std::hypot(p.x - 1, p.z - 3), 2, 1e-5);
  }
}

TEST(SceneGizmos, NothingIsDrawnWhilePlaying) {
  ui::testing::UiHarness h;
  EditorState& s = *h.state;
  s.add_object(10, std::nullopt);
  s.add_object(12, std::nullopt);
  s.add_object(14, std::nullopt);
  EditorCamera cam = testing::front_camera(20);
  cam.pitch = 0.4f;
  ViewContext v = testing::view_of(cam);
  // The run that is not playing comes first and shows that these objects do draw from this view;
  // without it, zero vertices while playing would prove nothing.
  for (bool playing : {false, true}) {
    s.playing = playing;
    int drawn = 0;
    h.frame([&] {
      ImGui::Begin("gizmos");
      ImDrawList& dl = *ImGui::GetWindowDrawList();
      // The window may have put vertices of its own in the list already, so only the growth
      // counts.
      int before = dl.VtxBuffer.Size;
      draw_scene_gizmos(dl, s, v, true);
      drawn = dl.VtxBuffer.Size - before;
      ImGui::End();
    });
    if (playing) EXPECT_EQ(drawn, 0);
    else EXPECT_GT(drawn, 0);
  }
}

}  // namespace
}  // namespace zub::editor::viewport
