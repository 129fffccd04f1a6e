// Framing the scene and moving the editor camera.

#include <array>
#include <cmath>

#include "editor_fixture.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, FrameAllUnitCube) {
  // Starts away from the origin, so the check on the target shows that framing moved it.
  s().editor_camera.target = {9.0f, 9.0f, 9.0f};
  Entity cube = scene::spawn_with_transform(w(), "Cube", {});
  w().insert(cube, gamesys::Model{});
  scene::propagate_transforms(w());
  // Framing sets the camera at once, so a focus movement still under way has to be cancelled or it
  // would go on pulling the camera elsewhere.
  s().editor_camera.focusing = true;
  s().frame_all();
  // The shape's sphere has radius 0.87 * sqrt(3) = 1.507. Divided by sin(22.5 degrees) = 0.38268
  // it fills the 45 degree view at 3.938, and the margin of 1.15 makes that 4.528.
  EXPECT_NEAR(s().editor_camera.distance, 4.528f, 1e-3f);
  EXPECT_NEAR(s().editor_camera.target.x, 0.0f, 1e-6f);
  EXPECT_FALSE(s().editor_camera.focusing);
}

// With nothing but objects that framing leaves out, there are no bounds to frame, so both the
// target and the starting distance of 9 stay as they were.
TEST_F(EditorTest, FrameAllIgnoresPlanesAndLights) {
  s().add_object(2, std::nullopt);
  s().add_object(12, std::nullopt);
  s().editor_camera.target = {1.0f, 2.0f, 3.0f};
  s().frame_all();
  EXPECT_EQ(s().editor_camera.target, (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_FLOAT_EQ(s().editor_camera.distance, 9.0f);
}

// At scale 0.01 the sphere's radius would be about 0.015; it is raised to 0.25, which gives a
// distance of about 0.751. At scale 100000 the distance stops at 1500.
TEST_F(EditorTest, FocusSelectionLimits) {
  struct Case {
    float scale;
    float distance;
  } cases[] = {{0.01f, 0.25f / 0.38268343f * 1.15f}, {100000.0f, 1500.0f}};
  for (const auto& c : cases) {
    scene::Transform t;
    t.scale = {c.scale, c.scale, c.scale};
    Entity e = scene::spawn_with_transform(w(), "Thing", t);
    w().insert(e, gamesys::Model{});
    scene::propagate_transforms(w());
    s().selected = e;
    s().focus_selection();
    // Unlike frame_all, focusing on the selection only sets a goal: the flag goes up and
    // focus_distance holds the distance to reach.
    ASSERT_TRUE(s().editor_camera.focusing);
    EXPECT_NEAR(s().editor_camera.focus_distance, c.distance, 1e-3f);
    s().delete_entity(e);
  }
}

TEST_F(EditorTest, NavigateZoomClampsAndFastTriples) {
  s().editor_camera.is_2d = true;
  // Two hundred large steps are more than enough to reach the limit, so the result depends on the
  // clamp alone. Positive zoom shrinks the visible height down to 0.5, negative zoom grows it up
  // to 2000.
  for (int i = 0; i < 200; ++i) s().camera_navigate(0.0f, 0.0f, 10.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(s().editor_camera.height_2d, 0.5f);
  for (int i = 0; i < 200; ++i) s().camera_navigate(0.0f, 0.0f, -10.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(s().editor_camera.height_2d, 2000.0f);

  s().editor_camera.is_2d = false;
  s().editor_camera.yaw = 0.0f;  // looking down -z: right is +x
  s().editor_camera.target = {0.0f, 0.0f, 0.0f};
  s().camera_navigate(1.0f, 0.0f, 0.0f, 0.1f, false);
  float slow = s().editor_camera.target.x;
  // Panning speed grows with the distance: 9 * 0.9 per second over 0.1 seconds moves the target by
  // 0.81.
  EXPECT_NEAR(slow, 9.0f * 0.9f * 0.1f, 1e-4f);
  // Back to the origin, so that the fast step is measured by itself: 3 * 0.81 = 2.43.
  s().editor_camera.target = {0.0f, 0.0f, 0.0f};
  s().camera_navigate(1.0f, 0.0f, 0.0f, 0.1f, true);
  EXPECT_NEAR(s().editor_camera.target.x, 3.0f * slow, 1e-4f);
}

TEST_F(EditorTest, ModelFileBoundsContributeTheirBox) {
  fs::path p = open("basic");
  // The corners span 1 x 4 x 1 and start at the origin, so the box is not centred on the entity's
  // own position.
  write_file(p / "models/tall.obj", "v 0 0 0\nv 1 0 0\nv 1 4 1\nf 1 2 3\n");
  scene::Transform t;
  t.translation = {10.0f, 0.0f, 0.0f};
  t.scale = {2.0f, 2.0f, 2.0f};
  Entity e = scene::spawn_with_transform(w(), "Tower", t);
  gamesys::Model model;
  model.mesh_asset = "models/tall.obj";
  w().insert(e, model);
  Entity missing = scene::spawn_with_transform(w(), "Lost", {});
  model.mesh_asset = "models/none.obj";  // no file: the shape's sphere
  w().insert(missing, model);
  // Has to come after both entities are placed and before the bounds are asked for, since those
  // are expected in world space.
  scene::propagate_transforms(w());

  // Scaled by 2 and moved by 10 in x, the box runs from (10, 0, 0) to (12, 8, 2). Its centre is
  // (11, 4, 1), and the radius is half the diagonal, sqrt(4 + 64 + 4) / 2 = 4.243.
  auto box = entity_bounds(w(), {e});
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->centre.x, 11.0f, 1e-5f);
  EXPECT_NEAR(box->centre.y, 4.0f, 1e-5f);
  EXPECT_NEAR(box->centre.z, 1.0f, 1e-5f);
  EXPECT_NEAR(box->radius, 0.5f * std::sqrt(72.0f), 1e-4f);
  auto sphere = entity_bounds(w(), {missing});
  ASSERT_TRUE(sphere);
  EXPECT_NEAR(sphere->radius, 0.87f * std::sqrt(3.0f), 1e-5f);
}

// Takes a world point through the view's combined matrix, with the point as a column vector and w
// = 1. The result is not divided by w; callers do that where perspective matters.
Vec4 clip_of(const render::SceneView& view, Vec3 p) {
  Mat4 m = render::mat4_mul(view);
  Vec4 out{0, 0, 0, 0};
  float in[4] = {p.x, p.y, p.z, 1.0f};
  for (int k = 0; k < 4; ++k) {
    out.x += m.at(0, k) * in[k];
    out.y += m.at(1, k) * in[k];
    out.z += m.at(2, k) * in[k];
    out.w += m.at(3, k) * in[k];
  }
  return out;
}

TEST_F(EditorTest, SceneViewIn3D) {
  // The near plane fits 0.005 of the distance held within 0.01 and 0.5, the range 6 times the
  // distance held within 40 and 600. So 9 gives 0.045 and 54, while 0.3 and 1500 land on the
  // limits.
  struct Case {
    float distance, near, range;
  } cases[] = {{9.0f, 0.045f, 54.0f}, {0.3f, 0.01f, 40.0f}, {1500.0f, 0.5f, 600.0f}};
  s().editor_camera.target = {1.0f, 2.0f, 3.0f};
  for (const auto& c : cases) {
    s().editor_camera.distance = c.distance;
    render::SceneView view = editor_scene_view(s(), 2.0f);
    Vec3 eye = view.camera_position;
    // The tolerance scales with the distance, because float error at 1500 is far larger than at
    // 0.3.
    EXPECT_NEAR(length(eye - s().editor_camera.target), c.distance, c.distance * 1e-5f);
    EXPECT_GT(eye.y, s().editor_camera.target.y);  // pitch 0.42 looks down
    EXPECT_FLOAT_EQ(view.grid_fade, c.range);
    EXPECT_EQ(view.grid_mode, 0);
    EXPECT_EQ(view.clear_color, (Vec4{0.063f, 0.063f, 0.09f, 1.0f}));
    // The target sits in the middle of the picture; a point on the near plane has depth 0.
    Vec4 t = clip_of(view, s().editor_camera.target);
    EXPECT_NEAR(t.x / t.w, 0.0f, 1e-4f);
    EXPECT_NEAR(t.y / t.w, 0.0f, 1e-4f);
    Vec3 forward = normalize(s().editor_camera.target - eye);
    Vec4 n = clip_of(view, eye + forward * c.near);
    EXPECT_NEAR(n.z / n.w, 0.0f, 1e-3f) << c.distance;
  }
  // 45 degrees vertically: a point 22.5 degrees above the view axis is at the top edge.
  s().editor_camera.distance = 9.0f;
  s().editor_camera.pitch = 0.0f;
  s().editor_camera.yaw = 0.0f;  // the eye on +z of the target
  // The horizontal scale of a projection divides by the aspect, so an aspect of 0 passed through
  // unchanged would make it infinite. That is what the last check looks at.
  render::SceneView view = editor_scene_view(s(), 0.0f);  // the aspect is kept above 0
  // 0.41421356 is tan(22.5 degrees), so at distance 9 the top edge lies 3.728 above the target.
  float up = 9.0f * 0.41421356f;
  Vec4 top = clip_of(view, s().editor_camera.target + Vec3{0.0f, up, 0.0f});
  EXPECT_NEAR(top.y / top.w, -1.0f, 1e-4f);  // Vulkan's y points down
  EXPECT_TRUE(std::isfinite(view.projection.at(0, 0)));
}

TEST_F(EditorTest, SceneViewIn2D) {
  s().editor_camera.is_2d = true;
  s().editor_camera.target = {4.0f, -2.0f, 7.0f};
  s().editor_camera.height_2d = 10.0f;
  render::SceneView view = editor_scene_view(s(), 1.5f);
  // In 2D the eye sits at z = 50 whatever the target's z, here 7.
  EXPECT_EQ(view.camera_position, (Vec3{4.0f, -2.0f, 50.0f}));
  EXPECT_EQ(view.grid_mode, 1);
  EXPECT_FLOAT_EQ(view.grid_fade, 1000.0f);
  // The view is zoom high and aspect x zoom wide, centred on the target's x and y.
  Vec4 corner = clip_of(view, Vec3{4.0f + 7.5f, -2.0f + 5.0f, 0.0f});
  EXPECT_NEAR(corner.x / corner.w, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y / corner.w, -1.0f, 1e-5f);
  Vec4 centre = clip_of(view, Vec3{4.0f, -2.0f, 0.0f});
  EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
  // A flat view leaves w at 1, so z can be read as depth without dividing; the plane z = 0 must
  // lie between the near and far planes.
  EXPECT_GT(centre.z, 0.0f);
  EXPECT_LT(centre.z, 1.0f);
}

TEST_F(EditorTest, LightThemeBackground) {
  const Vec4 white{1, 1, 1, 1};
  EXPECT_EQ(light_theme_clear_colour(w()), white);  // no camera
  Entity camera = s().add_object(10, std::nullopt);
  core::run_frame(s().app, 0.0f);
  EXPECT_EQ(light_theme_clear_colour(w()), white);  // the default dark colour
  w().get_mut<gamesys::Camera>(camera)->clear_color = {0.063f, 0.0635f, 0.09f, 1.0f};  // within 0.001
  EXPECT_EQ(light_theme_clear_colour(w()), white);
  const Vec4 sky{0.5f, 0.7f, 0.9f, 1.0f};
  w().get_mut<gamesys::Camera>(camera)->clear_color = sky;
  EXPECT_EQ(light_theme_clear_colour(w()), sky);
}

// The expected values are written row by row, so row r, column c is at r * 4 + c. Reading through
// at() keeps the check independent of how the matrix stores its elements.
void expect_matrix(const Mat4& m, const std::array<float, 16>& rows, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.at(r, c), rows[static_cast<std::size_t>(r * 4 + c)], 1e-5f) << what << " " << r << "," << c;
}

TEST(EditorCameraView, OrbitAndFlatViews) {
  constexpr float quarter = 1.5707964f;
  EditorCamera cam;
  cam.target = {0.0f, 0.0f, 0.0f};
  cam.yaw = 0.0f, cam.pitch = 0.0f, cam.distance = 10.0f;
  // At yaw 0 and pitch 0 the eye is at (0, 0, 10) looking down -z, so the view only shifts z by
  // -10.
  expect_matrix(editor_camera_view(cam), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -10, 0, 0, 0, 1}, "yaw 0");

  // A quarter turn of yaw swings the eye round to +x.
  cam.yaw = quarter;
  Vec3 eye = editor_camera_eye(cam);
  EXPECT_NEAR(eye.x, 10.0f, 1e-5f);
  EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
  Vec3 seen = transform_point(editor_camera_view(cam), Vec3{0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(seen.z, -10.0f, 1e-5f);  // the target lies straight ahead

  EditorCamera flat;
  flat.is_2d = true;
  flat.target = {3.0f, 4.0f, 0.0f};
  Mat4 first = editor_camera_view(flat);
  expect_matrix(first, {1, 0, 0, -3, 0, 1, 0, -4, 0, 0, 1, -50, 0, 0, 0, 1}, "2D");
  // Orbit angles, distance and the target's z are kept in the same record but must not disturb the
  // flat view, so the same matrix is expected after changing them all.
  flat.yaw = 1.0f, flat.pitch = -0.7f, flat.distance = 300.0f, flat.target.z = 12.0f;
  expect_matrix(editor_camera_view(flat), {1, 0, 0, -3, 0, 1, 0, -4, 0, 0, 1, -50, 0, 0, 0, 1}, "2D moved");
}

TEST(EditorCameraView, FiniteStraightUpAndDownAndAtTheTarget) {
  constexpr float quarter = 1.5707964f;
  // Straight up or down, the view direction is parallel to the up axis and their cross product
  // vanishes; at distance 0 there is no direction at all. Normalising either would give NaN. The
  // last case combines both.
  struct Case {
    float pitch, distance;
  } cases[] = {{quarter, 10.0f}, {-quarter, 10.0f}, {0.3f, 0.0f}, {quarter, 0.0f}};
  for (const Case& c : cases) {
    EditorCamera cam;
    cam.yaw = 0.4f, cam.pitch = c.pitch, cam.distance = c.distance;
    Mat4 v = editor_camera_view(cam);
    for (float x : v.m) EXPECT_TRUE(std::isfinite(x)) << c.pitch << " " << c.distance;
    // Still a rotation: the first row has unit length.
    EXPECT_NEAR(v.at(0, 0) * v.at(0, 0) + v.at(0, 1) * v.at(0, 1) + v.at(0, 2) * v.at(0, 2), 1.0f, 1e-4f);
  }
}

}  // namespace
}  // namespace zub::editor::testing
