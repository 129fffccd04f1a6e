// Camera views, screen rays, the post camera and the model path list.
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::render {
namespace {

using gamesys::Camera;
using gamesys::Orthographic;
using gamesys::Perspective;

// Multiplies the matrix by a column vector and leaves the result undivided; callers divide by w
// where the projection is a perspective one.
Vec4 mul(const Mat4& m, Vec4 v) {
  Vec4 r;
  float* out = &r.x;
  for (int row = 0; row < 4; ++row)
    out[row] = m.at(row, 0) * v.x + m.at(row, 1) * v.y + m.at(row, 2) * v.z + m.at(row, 3) * v.w;
  return r;
}

bool finite(const Mat4& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// Spawns through the transform helper, so the world matrix that camera_view needs is set before
// the camera component is added.
ecs::Entity camera(ecs::World& w, Camera c, scene::Transform t = {}) {
  ecs::Entity e = scene::spawn_with_transform(w, "camera", t);
  w.insert(e, c);
  return e;
}

TEST(CameraView, PerspectiveClampsFovNearAndFar) {
  struct Row {
    Perspective p;
    float aspect;
    float fov;  // radians used
    float near, far;
  };
  // The rows in turn: a field of view of 0 is raised to 0.01 radians; 200 degrees, about 3.49
  // radians, is lowered to 3.1; a near plane of 0 becomes 0.0001; a far plane in front of the near
  // one becomes near + 0.001, here 1.001; a far plane that is not a number ends up the same, and
  // an aspect of 0 is raised to 0.0001.
  const Row rows[] = {
      {{0, 0.1f, 100}, 1, 0.01f, 0.1f, 100},       {{200, 0.1f, 100}, 1, 3.1f, 0.1f, 100},
      {{60, 0, 100}, 2, 1.0471976f, 0.0001f, 100}, {{60, 1, 0.5f}, 2, 1.0471976f, 1, 1.001f},
      {{60, 1, NAN}, 0, 1.0471976f, 1, 1.001f},
  };
  for (const Row& r : rows) {
    ecs::World w;
    auto v = camera_view(w, camera(w, Camera{r.p}), r.aspect);
    ASSERT_TRUE(v);
    float c = 1.0f / std::tan(r.fov / 2);
    float a = r.aspect > 0.0001f ? r.aspect : 0.0001f;
    // Negative because Vulkan's clip space has y pointing down. The tolerance grows with c, which
    // is about 200 for the narrowest view and 1.73 for 60 degrees.
    EXPECT_NEAR(v->projection.at(1, 1), -c, 1e-3f * c);
    EXPECT_NEAR(v->projection.at(0, 0), c / a, 1e-3f * c / a);
    // Depth 0 at the near plane, 1 at the far plane.
    Vec4 n = mul(v->projection, {0, 0, -r.near, 1});
    Vec4 f = mul(v->projection, {0, 0, -r.far, 1});
    EXPECT_NEAR(n.z / n.w, 0, 1e-4f);
    EXPECT_NEAR(f.z / f.w, 1, 1e-4f);
    EXPECT_TRUE(finite(v->projection));
  }
}

TEST(CameraView, OrthographicMapsItsBoxToTheViewport) {
  ecs::World w;
  // The first value is the full height of the box: 10 gives a half height of 5, and the aspect of
  // 2 a half width of 10. The corner (10, 5) must therefore land on the edge of the viewport. An
  // orthographic projection keeps w at 1, so no division follows.
  auto v = camera_view(w, camera(w, Camera{Orthographic{10, 0.1f, 50}}), 2);
  ASSERT_TRUE(v);
  Vec4 right_top = mul(v->projection, {10, 5, -1, 1});
  EXPECT_NEAR(right_top.x, 1, 1e-6f);
  EXPECT_NEAR(right_top.y, -1, 1e-6f);  // world up at the top of the screen
}

TEST(CameraView, ScaleAndMirrorLeaveTheViewAlone) {
  scene::Transform t;
  t.translation = {1, 2, 3};
  t.rotation = quat_from_axis_angle({0, 1, 0}, 0.7f);
  ecs::World w;
  auto plain = camera_view(w, camera(w, Camera{}, t), 1.5f);
  // Only the scale differs between the two cameras, so any change in the view matrix would come
  // from it.
  t.scale = {2, 2, 2};
  auto scaled = camera_view(w, camera(w, Camera{}, t), 1.5f);
  ASSERT_TRUE(plain && scaled);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(plain->view.m[i], scaled->view.m[i], 1e-5f);
  EXPECT_EQ(scaled->camera_position, (Vec3{1, 2, 3}));
  EXPECT_EQ(scaled->grid_fade, 80.0f);
  EXPECT_EQ(scaled->grid_mode, 2);
}

TEST(CameraView, ZeroScaleFallsBackToTheDefaultView) {
  scene::Transform t;
  t.translation = {4, 5, 6};
  // A matrix with zero scale has no inverse, so no view can be derived from it. The view,
  // projection and position then come from the default view, not from (4, 5, 6), while the clear
  // colour is still the camera's own.
  t.scale = {0, 0, 0};
  ecs::World w;
  Camera c;
  c.clear_color = {0.5f, 0.25f, 0, 1};
  auto v = camera_view(w, camera(w, c, t), 1.0f);
  ASSERT_TRUE(v);
  const SceneView fallback = default_scene_view(1.0f);
  EXPECT_EQ(v->view, fallback.view);
  EXPECT_EQ(v->projection, fallback.projection);
  EXPECT_EQ(v->camera_position, (Vec3{0, 2, 8}));
  EXPECT_TRUE(v->post);
  EXPECT_EQ(v->clear_color, c.clear_color);

  // An entity without a camera gives no view at all, unlike one whose matrix is unusable.
  ecs::Entity none = w.spawn();
  EXPECT_FALSE(camera_view(w, none, 1.0f));
}

TEST(ScreenRay, CentreFollowsTheCameraForward) {
  scene::Transform t;
  t.translation = {3, 1, -2};
  t.rotation = quat_from_axis_angle(normalize({1, 2, 0.5f}), 1.1f);
  ecs::World w;
  auto v = camera_view(w, camera(w, Camera{Perspective{60, 0.1f, 100}}, t), 1280.0f / 720.0f);
  ASSERT_TRUE(v);
  // Pixel (640, 360) of a 1280 x 720 view.
  Ray r = screen_ray(mat4_mul(*v), 2.0f * 640 / 1280 - 1, 2.0f * 360 / 720 - 1);
  // The pixel above maps to (0, 0), the middle of the view, so its ray must run along the camera's
  // rotated -Z axis.
  Vec3 forward = rotate(t.rotation, {0, 0, -1});
  EXPECT_NEAR(dot(r.direction, forward), 1.0f, 1e-5f);
  EXPECT_NEAR(dot(r.origin - t.translation, forward), 0.1f, 1e-3f);  // on the near plane

  // A matrix of zeros cannot be inverted, and the ray then falls back to looking down -Z.
  Ray degenerate = screen_ray(Mat4{{0}}, 0, 0);
  EXPECT_EQ(degenerate.direction, (Vec3{0, 0, -1}));
}

TEST(PostCamera, ForwardOrthographicAndFlip) {
  scene::Transform t;
  // A quarter turn about Y carries the forward axis from -Z to -X.
  t.rotation = quat_from_axis_angle({0, 1, 0}, 1.5707964f);
  ecs::World w;
  auto persp = camera_view(w, camera(w, Camera{}, t), 1);
  auto ortho = camera_view(w, camera(w, Camera{Orthographic{}}, t), 1);
  PostCamera p = post_camera(*persp, false);
  EXPECT_NEAR(p.forward.x, -1, 1e-5f);
  EXPECT_FALSE(p.orthographic);
  EXPECT_TRUE(post_camera(*ortho, false).orthographic);
  PostCamera flipped = post_camera(*persp, true);
  EXPECT_TRUE(flipped.flip_y);
  // Flipping turns the picture over by negating the y row of the combined matrix, which changes
  // the sign of clip y.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(flipped.view_proj.at(1, c), -p.view_proj.at(1, c));
}

TEST(ModelAssetPaths, SortedWithoutDuplicatesOrBlanks) {
  ecs::World w;
  EXPECT_TRUE(model_asset_paths(w).empty());
  for (const char* path : {"b", "a", "b", ""}) {
    gamesys::Model m;
    m.mesh_asset = path;
    // Hidden models are listed too, so visibility must not filter the paths.
    m.visible = false;
    w.insert(w.spawn(), m);
  }
  EXPECT_EQ(model_asset_paths(w), (std::vector<std::string>{"a", "b"}));
}

// A scene's many models are looked at in pieces side by side: the same sorted list.
TEST(ModelAssetPaths, ManyModelsInRunsAcrossPieces) {
  ecs::World w;
  for (int i = 0; i < 70000; ++i) {
    gamesys::Model m;
    // Every fifth model has no path. The others change name in runs of 3000: 3001 / 3000 = 1 is
    // odd and 3001 / 9000 = 0, giving "odd/0". A name can return after a gap, as "odd/1" does at
    // 9000 and again at 15000 with "even" between, so dropping equal neighbours before sorting
    // would not be enough.
    if (i % 5 != 0) m.mesh_asset = i / 3000 % 2 ? "odd/" + std::to_string(i / 9000) : "even";
    w.insert(w.spawn(), m);
  }
  EXPECT_EQ(model_asset_paths(w), (std::vector<std::string>{"even", "odd/0", "odd/1", "odd/2", "odd/3", "odd/4", "odd/5",
                                                            "odd/6", "odd/7"}));
}

}  // namespace
}  // namespace zub::render
