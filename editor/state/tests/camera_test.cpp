// Framing the scene and moving the editor camera.

#include <cmath>

#include "editor_fixture.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, FrameAllUnitCube) {
  s().camera_target = {9.0f, 9.0f, 9.0f};
  Entity cube = scene::spawn_with_transform(w(), "Cube", {});
  w().insert(cube, gamesys::Model{});
  scene::propagate_transforms(w());
  s().camera_focus = CameraFocus{};
  s().frame_all();
  EXPECT_NEAR(s().camera_distance, 4.528f, 1e-3f);
  EXPECT_NEAR(s().camera_target.x, 0.0f, 1e-6f);
  EXPECT_FALSE(s().camera_focus);
}

TEST_F(EditorTest, FrameAllIgnoresPlanesAndLights) {
  s().add_object(2, std::nullopt);
  s().add_object(12, std::nullopt);
  s().camera_target = {1.0f, 2.0f, 3.0f};
  s().frame_all();
  EXPECT_EQ(s().camera_target, (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_FLOAT_EQ(s().camera_distance, 9.0f);
}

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
    s().selection = e;
    s().focus_selection();
    ASSERT_TRUE(s().camera_focus);
    EXPECT_NEAR(s().camera_focus->distance, c.distance, 1e-3f);
    s().delete_entity(e);
  }
}

TEST_F(EditorTest, NavigateZoomClampsAndFastTriples) {
  s().mode_2d = true;
  for (int i = 0; i < 200; ++i) s().camera_navigate(0.0f, 0.0f, 10.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(s().camera_zoom_2d, 0.5f);
  for (int i = 0; i < 200; ++i) s().camera_navigate(0.0f, 0.0f, -10.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(s().camera_zoom_2d, 2000.0f);

  s().mode_2d = false;
  s().camera_yaw = 0.0f;  // looking down -z: right is +x
  s().camera_target = {0.0f, 0.0f, 0.0f};
  s().camera_navigate(1.0f, 0.0f, 0.0f, 0.1f, false);
  float slow = s().camera_target.x;
  EXPECT_NEAR(slow, 9.0f * 0.9f * 0.1f, 1e-4f);
  s().camera_target = {0.0f, 0.0f, 0.0f};
  s().camera_navigate(1.0f, 0.0f, 0.0f, 0.1f, true);
  EXPECT_NEAR(s().camera_target.x, 3.0f * slow, 1e-4f);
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

}  // namespace
}  // namespace zub::editor::testing
