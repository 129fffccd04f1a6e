// Wheel zoom, orbit and pan of the editor camera, the gesture decisions, the 2D
// switch and the rules of a selecting click.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/editor/viewport/navigation.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::editor::viewport {
namespace {

// Checks how pointer and wheel input change the editor camera, and which action a gesture or click
// leads to. The camera tests call the zoom, orbit, pan and 2D switch functions on a local camera
// and compare its fields. The decision tests pass plain flag structs or entities to functions and
// compare the answer, so most need no world. A wheel step multiplies the distance, or the view
// height in 2D, by exp(-0.12) for +50 and then applies the limits.
TEST(ScrollZoom, WheelStepsAndLimits) {
  struct Row {
    const char* name;
    bool is_2d, invert, zoom;
    float start, scroll;
    int steps;
    float expected;
  } rows[] = {
      {"one +50 step", false, false, true, 10, 50, 1, 10 * std::exp(-0.12f)},
      {"zooming in stops at 0.3", false, false, true, 1, 50, 200, 0.3f},
      {"zooming out stops at 1500", false, false, true, 1, -50, 2000, 1500},
      {"2D in stops at 0.5", true, false, true, 10, 50, 200, 0.5f},
      {"2D out stops at 2000", true, false, true, 10, -50, 2000, 2000},
      {"inverted: +50 moves away", false, true, true, 10, 50, 1, 10 * std::exp(0.12f)},
      {"wheel zoom off", false, false, false, 10, 50, 1, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EditorCamera cam;
    cam.is_2d = r.is_2d;
    (r.is_2d ? cam.height_2d : cam.distance) = r.start;
    cam.focusing = true;
    Gestures g;
    g.invert_scroll = r.invert;
    g.scroll_zoom = r.zoom;
    for (int i = 0; i < r.steps; ++i) apply_scroll_zoom(cam, g, r.scroll);
    EXPECT_NEAR(r.is_2d ? cam.height_2d : cam.distance, r.expected, r.expected * 1e-5f);
    // Any zoom stops a framing animation; no zoom leaves it running.
    EXPECT_EQ(cam.focusing, !r.zoom);
  }
  EXPECT_NEAR(scroll_zoom_factor(50), 0.887f, 0.0005f);
}

// The limit of 1.54 radians stays just short of a quarter turn (about 1.571), where the camera
// would look straight along the vertical. Large drags are clamped there and do not wrap round.
TEST(Orbit, PitchNeverPassesTheLimit) {
  EditorCamera cam;
  for (float dy : {10000.0f, -10000.0f, 190.0f, 0.0f}) {
    orbit_camera(cam, {0, dy});
    EXPECT_LE(std::fabs(cam.pitch), 1.54f);
  }
  orbit_camera(cam, {0, 10000});
  EXPECT_FLOAT_EQ(cam.pitch, 1.54f);
  orbit_camera(cam, {0, -20000});
  EXPECT_FLOAT_EQ(cam.pitch, -1.54f);
  float yaw = cam.yaw;
  orbit_camera(cam, {100, 0});
  // Yaw runs against the drag at 0.008 radians per point: 100 × 0.008 = 0.8.
  EXPECT_FLOAT_EQ(cam.yaw, yaw - 0.8f);
}

TEST(Pan, TwoDimensionalMovesByViewHeightUnits) {
  EditorCamera cam;
  cam.is_2d = true;
  cam.height_2d = 10;
  cam.target = {0, 0, 0};
  // Ten units fill 100 points, so one point is 0.1 units. The target moves against the drag in x,
  // but up for a drag down the screen, where y grows downwards.
  pan_camera(cam, {50, 20}, 100);
  EXPECT_FLOAT_EQ(cam.target.x, -5);
  EXPECT_FLOAT_EQ(cam.target.y, 2);
}

TEST(Pan, ThreeDimensionalKeepsThePointUnderThePointer) {
  EditorCamera cam;
  cam.yaw = 0;
  cam.pitch = 0;
  cam.distance = 10;
  cam.target = {0, 0, 0};
  // At distance 10 the view is 10 × 2 × 0.41421357 = 8.28 units high over 400 points, so 100
  // points move the target by about 2.07 units.
  pan_camera(cam, {100, 0}, 400);
  // Dragging right moves the target left along the camera's right axis (+x at yaw 0).
  EXPECT_NEAR(cam.target.x, -100 * 10 * 2 * 0.41421357f / 400, 1e-5);
  EXPECT_NEAR(cam.target.y, 0, 1e-6);
}

TEST(NavigationAction, GestureTable) {
  using A = NavigationAction;
  struct Row {
    const char* name;
    NavigationInput in;
    A expected;
  } rows[] = {
      {"orbit button", {.orbit_held = true}, A::orbit},
      {"orbit button in 2D pans", {.orbit_held = true, .is_2d = true}, A::pan},
      {"pan button", {.pan_held = true, .dragged_by_pan = true}, A::pan},
      {"alternate pan drag", {.dragged_by_alternate_pan = true}, A::pan},
      {"pan with the alternate orbit modifier orbits", {.pan_held = true, .dragged_by_pan = true, .alternate_orbit = true},
       A::orbit},
      {"the same in 2D pans", {.pan_held = true, .dragged_by_pan = true, .alternate_orbit = true, .is_2d = true}, A::pan},
      {"nothing held", {}, A::none},
      {"tool active: orbit button orbits", {.orbit_held = true, .tool_active = true}, A::orbit},
      {"tool active: pan drag with modifier does not orbit",
       {.dragged_by_pan = true, .alternate_orbit = true, .tool_active = true}, A::none},
      {"tool active: orbit button with modifier pans", {.orbit_held = true, .alternate_orbit = true, .tool_active = true},
       A::pan},
      {"tool active in 2D: orbit button pans", {.orbit_held = true, .tool_active = true, .is_2d = true}, A::pan},
  };
  // In 2D the rows that would orbit pan instead. An active tool changes the modifier: it makes the
  // orbit button pan, while a pan drag with the modifier gives nothing instead of an orbit.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(navigation_action(r.in), r.expected);
  }
}

TEST(TwoDimensionalSwitch, ViewHeightFromTheDistance) {
  const std::pair<float, float> rows[] = {{1, 2}, {10, 8}, {300, 200}};
  for (auto [distance, height] : rows) {
    EditorCamera cam;
    cam.distance = distance;
    // A distance of 10 gives a height of 8. At that ratio 1 and 300 would give 0.8 and 240, but
    // the results are held to 2 and 200.
    toggle_2d(cam);
    EXPECT_TRUE(cam.is_2d);
    EXPECT_FLOAT_EQ(cam.height_2d, height) << distance;
    toggle_2d(cam);
    EXPECT_FALSE(cam.is_2d);
    EXPECT_FLOAT_EQ(cam.height_2d, height);
  }
}

TEST(ClickOutcome, SelectionRules) {
  using O = ClickOutcome;
  struct Row {
    const char* name;
    ClickInput in;
    O expected;
  } rows[] = {
      {"a select click picks", {.select_click = true}, O::pick},
      {"while playing it never selects", {.select_click = true, .playing = true}, O::capture_game_input},
      {"a sculpt stroke keeps the selection", {.select_click = true, .sculpt_ran = true}, O::ignore},
      {"a placement waiting", {.select_click = true, .placement_pending = true}, O::ignore},
      {"the gizmo took it", {.select_click = true, .gizmo_took = true}, O::ignore},
      {"another button", {}, O::ignore},
  };
  // The blocking rows each add one flag to a select click that would otherwise pick, so a failure
  // points at one rule.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(click_outcome(r.in), r.expected);
  }
}

TEST(ClickOutcome, SculptAppliesOnlyToASelectedTerrainWithATool) {
  EditorState s = new_editor_world();
  Entity t = s.add_object(13, std::nullopt);
  Entity cube = s.add_object(0, std::nullopt);
  s.selected = t;
  EXPECT_FALSE(sculpt_applies(s));
  // Tool 0 is a real choice, so it must not be read as having no tool.
  s.sculpt_tool = 0;
  EXPECT_TRUE(sculpt_applies(s));
  s.playing = true;
  EXPECT_FALSE(sculpt_applies(s));
  s.playing = false;
  s.selected = cube;
  EXPECT_FALSE(sculpt_applies(s));
}

TEST(PickAnswer, RigModeKeepsTheOwnerOnEmptySpace) {
  Entity owner{3, 1}, hit{5, 1}, volume{7, 1};
  // The volume is preferred to the hit, and the hit to the owner. The owner is the answer only in
  // rig mode; otherwise empty space gives no entity.
  EXPECT_EQ(pick_answer(std::nullopt, std::nullopt, true, owner), owner);
  EXPECT_EQ(pick_answer(std::nullopt, std::nullopt, false, owner), std::nullopt);
  EXPECT_EQ(pick_answer(std::nullopt, hit, true, owner), hit);
  EXPECT_EQ(pick_answer(volume, hit, true, owner), volume);
}

}  // namespace
}  // namespace zub::editor::viewport
