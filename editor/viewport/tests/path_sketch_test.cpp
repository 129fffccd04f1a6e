// Path sketching: the stroke through the canvas input, simplification, spacing and
// the point picking of a drag's start.
#include <gtest/gtest.h>

#include "view_fixture.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/viewport/path_sketch.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::viewport {
namespace {

using gamesys::physics::PathFollow;
using gamesys::physics::PathLoop;

// Checks path drawing from its pure rules up to whole strokes made with a pointer. Simplification,
// spacing, point picking and the choice of stored points are called directly with small inputs.
// The fixture then runs press, move and release frames through the canvas input and reads the
// PathFollow component that the release leaves on the cube. Its sketch state lives across frames,
// so a stroke has to start, move and stop in that order.
TEST(SimplifyStroke, Table) {
  struct Row {
    const char* name;
    std::vector<Vec3> in;
    float tolerance;
    std::vector<Vec3> out;
  } rows[] = {
      {"two points stay", {{0, 0, 0}, {1, 0, 0}}, 0.1f, {{0, 0, 0}, {1, 0, 0}}},
      {"a straight line keeps its ends", {{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}, {3, 0, 0}}, 0.1f, {{0, 0, 0}, {3, 0, 0}}},
      {"a corner above the tolerance stays", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}}, 0.1f,
       {{0, 0, 0}, {1, 0, 0}, {1, 0, 2}}},
      {"a bump in depth counts too", {{0, 0, 0}, {1, 0, 0.5f}, {2, 0, 0}}, 0.2f, {{0, 0, 0}, {1, 0, 0.5f}, {2, 0, 0}}},
      {"a closed loop measures from its start", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, 0.1f,
       {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}}},
      {"equal maxima split at the first", {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, 2.0f, {{0, 0, 0}, {3, 0, 0}}},
  };
  // In the corner row (1, 0, 0) lies 0.89 from the line between the ends and is kept; (1, 0, 1)
  // then lies on the line from there to the end and is dropped. In the closed loop both ends
  // coincide and give no line, so distance from the start makes (2, 0, 0) the farthest point.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(simplify_stroke(r.in, r.tolerance), r.out);
  }
  // A long zigzag keeps every corner without recursing into the stack.
  std::vector<Vec3> wave;
  // Neighbours differ by 0.5 in y and only 0.01 in x, so each corner stands far above the
  // tolerance of 0.1.
  for (int i = 0; i < 4000; ++i) wave.push_back({float(i) * 0.01f, float(i % 2) * 0.5f, 0});
  std::vector<Vec3> kept = simplify_stroke(wave, 0.1f);
  EXPECT_GT(kept.size(), wave.size() * 99 / 100);
  EXPECT_EQ(kept.front(), wave.front());
  EXPECT_EQ(kept.back(), wave.back());
}

TEST(StrokeRules, SpacingAndToleranceFollowTheViewScale) {
  const std::array<float, 3> rows[] = {{1, 0.02f, 0.01f}, {10, 0.04f, 0.03f}, {100, 0.4f, 0.2f}, {0.1f, 0.02f, 0.01f}};
  // The rows fit a spacing of 0.004 × scale with a floor of 0.02, and a tolerance of 0.003 × scale
  // held between 0.01 and 0.2. At scale 100 the tolerance would be 0.3 and is cut to 0.2.
  for (auto [scale, spacing, tolerance] : rows) {
    EXPECT_FLOAT_EQ(stroke_spacing(scale), spacing) << scale;
    EXPECT_FLOAT_EQ(stroke_tolerance(scale), tolerance) << scale;
  }
  EditorCamera cam;
  cam.distance = 7;
  cam.height_2d = 30;
  EXPECT_EQ(sketch_view_scale(cam), 7);
  cam.is_2d = true;
  EXPECT_EQ(sketch_view_scale(cam), 30);
}

TEST(StrokeRules, NearestPointWithinNinePoints) {
  std::vector<std::optional<Vec2>> pts{Vec2{0, 0}, Vec2{5, 0}, std::nullopt, Vec2{100, 0}};
  EXPECT_EQ(nearest_path_point(pts, {4, 0}), 1u);
  EXPECT_EQ(nearest_path_point(pts, {2.5f, 0}), 0u);  // equal: the earlier
  EXPECT_EQ(nearest_path_point(pts, {50, 0}), std::nullopt);
  // The empty slot still counts, so the answer is an index into the path's points and not into the
  // visible ones.
  EXPECT_EQ(nearest_path_point(pts, {100, 8.9f}), 3u);
}

TEST(StrokeRules, WhatAReleaseStores) {
  const Vec3 at{1, 2, 3};
  const std::vector<Vec3> old{{0, 0, 0}, {5, 0, 0}};
  EXPECT_EQ(stroke_base_points(nullptr, at, false), std::vector<Vec3>{at});
  EXPECT_EQ(stroke_base_points(&old, at, false), old);
  EXPECT_EQ(stroke_base_points(&old, at, true), std::vector<Vec3>{at});
  // A stroke that added nothing: one point is no path; two or more stay as they were.
  EXPECT_FALSE(finished_path({at}, {at}, 0.1f));
  // The stroke begins with the last stored point as its anchor, and that point must not be added
  // twice.
  EXPECT_EQ(finished_path(old, {old.back()}, 0.1f), old);
}

// The canvas input over a few frames of a real pointer.
class CanvasStroke : public ::testing::Test {
 protected:
  // The camera aims at the cube's position, so the cube appears at the view centre, (400, 300),
  // where the strokes below can start on it.
  void SetUp() override {
    s().canvas_mode = true;
    cube = s().add_object(0, std::nullopt);  // at (0, 0.5, 0)
    s().selected = cube;
    s().editor_camera = testing::front_camera(10, {0, 0.5f, 0});
    v = testing::view_of(s().editor_camera);
  }
  EditorState& s() { return *h.state; }
  // The modifiers are queued before the frame so that the canvas input sees them while it runs.
  // The result tells whether the canvas took the pointer.
  bool step(ViewResponse r, bool shift = false) {
    bool took = false;
    h.input([shift](ui::FrameInput& in) { in.set_modifiers({.shift = shift}); });
    h.frame([&] { took = canvas_pointer_input(r, h.ui, s(), sketch, v); });
    return took;
  }
  // Sends one frame for the press, one for each further position and one for the release, with
  // shift the same in all of them. The canvas must take the pointer in each frame. The path must
  // not be empty.
  void drag(const std::vector<Vec2>& path, bool shift = false) {
    h.button_down(0, path.front());
    EXPECT_TRUE(step({.drag_started = true, .dragged = true, .pointer = path.front()}, shift));
    for (std::size_t i = 1; i < path.size(); ++i) {
      h.move(path[i]);
      EXPECT_TRUE(step({.dragged = true, .pointer = path[i]}, shift));
    }
    h.button_up(0, path.back());
    EXPECT_TRUE(step({.drag_stopped = true, .pointer = path.back()}, shift));
  }
  std::optional<PathFollow> path() {
    if (auto p = s().world().get<PathFollow>(cube)) return *p;
    return std::nullopt;
  }

  ui::testing::UiHarness h;
  Entity cube;
  ViewContext v;
  CanvasSketch sketch;
};

TEST_F(CanvasStroke, FirstStrokeStartsAtTheObjectAndGetsTheDefaults) {
  drag({{400, 300}, {450, 300}, {500, 250}, {550, 200}, {600, 300}});
  auto p = path();
  ASSERT_TRUE(p);
  ASSERT_GE(p->points.size(), 3u);
  EXPECT_EQ(p->points.front(), (Vec3{0, 0.5f, 0}));
  render::Ray last = view_ray(v.view_proj, v.rect, {600, 300});
  // Rebuilds the expected end by hand: the release ray meets the plane through the cube that faces
  // the camera. Simplification keeps the ends of a stroke, so the last point must match it.
  Vec3 end = *ray_plane_hit(std::nullopt, last.origin, last.direction, {0, 0.5f, 0}, {0, 0, -1});
  EXPECT_NEAR(length(p->points.back() - end), 0, 1e-4);
  EXPECT_EQ(p->speed, 3.0f);
  EXPECT_EQ(p->mode, PathLoop::Once);
  EXPECT_TRUE(p->playing && p->face_direction && p->smooth);
  ASSERT_TRUE(s().status);
  EXPECT_TRUE(s().status->text.starts_with("Path for Cube: " + std::to_string(p->points.size()) + " points."))
      << s().status->text;
}

TEST_F(CanvasStroke, AClickWithoutDragStoresNothing) {
  h.click({400, 300});
  // The canvas leaves a plain click alone, so other input can still use it.
  EXPECT_FALSE(step({.clicked = true, .pointer = Vec2{400, 300}}));
  EXPECT_FALSE(path());
  // A drag that adds no point to a pathless object stores nothing and says nothing:
  // the pointer stays on the object, within the spacing of the anchor.
  drag({{400, 300}, {400, 300}});
  EXPECT_FALSE(path());
  EXPECT_FALSE(s().status);
}

TEST_F(CanvasStroke, RestartReplacesThePointsAndKeepsTheRest) {
  PathFollow old;
  old.points = {{0, 0.5f, 0}, {1, 0.5f, 0}, {2, 0.5f, 0}};
  old.speed = 7;
  old.mode = PathLoop::PingPong;
  s().world().insert(cube, old);
  // Shift restarts the path and the stroke runs to the left of the cube, so an end with negative x
  // cannot come from the old points.
  drag({{300, 400}, {250, 450}, {200, 400}}, true);
  auto p = path();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->points.front(), (Vec3{0, 0.5f, 0}));
  EXPECT_LT(p->points.back().x, 0);  // the old points to the right are gone
  EXPECT_EQ(p->speed, 7);
  EXPECT_EQ(p->mode, PathLoop::PingPong);
}

TEST_F(CanvasStroke, ADragOnAPointMovesTheNearerOne) {
  PathFollow old;
  old.points = {{0, 0.5f, 0}, {1, 0.5f, 0}, {1.1f, 0.5f, 0}};
  s().world().insert(cube, old);
  auto second = project_point(v.view_proj, v.rect, old.points[1]);
  auto third = project_point(v.view_proj, v.rect, old.points[2]);
  ASSERT_TRUE(second && third);
  // Nearer to the third point, though within nine points of both.
  Vec2 press{(second->x + 3 * third->x) / 4, second->y};
  // The press lies three quarters of the way to the third point, so taking the first point in
  // range would move the wrong one. Smaller y is up on screen.
  drag({press, press + Vec2{0, -60}});
  auto p = path();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->points.size(), 3u);
  EXPECT_EQ(p->points[1], old.points[1]);
  EXPECT_GT(p->points[2].y, 0.5f);
}

TEST(CanvasHint, NamesTheSelectionAndTheRestartModifier) {
  EditorState s = new_editor_world();
  EXPECT_EQ(canvas_hint(s), "Select an object, then drag to draw its path");
  s.selected = s.add_object(0, std::nullopt);
  EXPECT_EQ(canvas_hint(s),
            "Drag to draw Cube's path · rotate the view and drag again to continue · Shift starts over · drag a dot to "
            "move it");
}

}  // namespace
}  // namespace zub::editor::viewport
