// Sculpt strokes and the brush outline, through a camera looking straight down.

#include "zub/editor/terrain_tools/sculpt.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "zub/editor/ui/test_harness.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::terrain_tools {
namespace {

using gamesys::terrain::Terrain;

// Clip x = x / 20, clip y = z / 20, depth (50 - y) / 100: world (x, z) lands on the
// 400-point view at (10x + 200, 10z + 200), the eye high above.
ViewCamera downward() {
  // The view matrix stays identity, so the projection does all the mapping.
  ViewCamera c{{{0, 0}, {400, 400}}, Mat4::identity(), Mat4::identity()};
  Mat4 p;
  p.m[0] = 0.05f;
  // Entries 5 and 10 are zeroed so that height does not shift the clip y and z does not change the
  // depth.
  p.m[5] = 0;
  p.m[9] = 0.05f;
  p.m[6] = -0.01f;
  p.m[10] = 0;
  p.m[14] = 0.5f;
  c.projection = p;
  return c;
}
Vec2 screen_of(float x, float z) { return {10 * x + 200, 10 * z + 200}; }

// Each test gets a fresh editor state and latch. Strokes within a test share the latch, which is
// how a flatten height carries from one call to the next.
struct Sculpt : ::testing::Test {
  ui::testing::UiHarness h;
  ViewCamera camera = downward();
  SculptLatch latch;

  ecs::World& w() { return h.state->world(); }
  // Spawns and selects a terrain, because strokes act on the editor's selection. Locally it spans
  // -8 to 8, so sample (row, col) sits at x = col - 8, z = row - 8, and (8, 8) is the middle.
  ecs::Entity terrain(Vec3 at = {}, float scale = 1, float fill = 0) {
    scene::Transform t;
    t.translation = at;
    t.scale = {scale, scale, scale};
    ecs::Entity e = scene::spawn_with_transform(w(), "Terrain", t);
    Terrain ter;
    ter.size = 16;
    ter.resolution = 17;  // one unit per cell
    ter.heights.assign(17 * 17, fill);
    w().insert(e, ter);
    scene::propagate_transforms(w());
    h.state->selected = e;
    return e;
  }
  float height(ecs::Entity e, int row, int col) { return w().get<Terrain>(e)->heights[row * 17 + col]; }
  // Takes local ground coordinates only for an unscaled terrain at the origin; otherwise x and z
  // are world units.
  SculptPointer press_at(float x, float z, float dt = 1.0f / 60.0f, bool reverse = false) {
    return {.button_held = true, .pressed_on_view = true, .position = screen_of(x, z), .reverse_held = reverse,
            .frame_time = dt};
  }
};

TEST(SculptRules, SeedsStepsAndTools) {
  EXPECT_EQ(next_random_seed(0), 12345u);
  EXPECT_EQ(next_random_seed(1), 27590u);
  EXPECT_EQ(next_random_seed(99999), 28268u);  // the product wraps at 2^32 first
  // Frame times are held between 1/240 and 0.1 seconds, so a stall cannot dig a pit in one step.
  EXPECT_FLOAT_EQ(sculpt_time_step(0.5f), 0.1f);
  EXPECT_FLOAT_EQ(sculpt_time_step(0.001f), 1.0f / 240.0f);
  EXPECT_FLOAT_EQ(sculpt_local_radius(4, 2), 2);
  // 4000 is 4 / 0.001, the radius at the smallest scale allowed.
  EXPECT_FLOAT_EQ(sculpt_local_radius(4, 0), 4000);  // the scale floor keeps it finite
  // Brush sizes below 1 count as 1 here, while the next line uses its size of 4 in full.
  EXPECT_FLOAT_EQ(sculpt_amount(SculptTool::Raise, 0.5f, 0.5f, 0.1f), 0.5f * 1 * 1.5f * 0.1f);
  EXPECT_FLOAT_EQ(sculpt_amount(SculptTool::Lower, 0.5f, 4, 0.1f), 0.5f * 4 * 1.5f * 0.1f);
  // Smooth depends on strength alone, not on size or time.
  EXPECT_FLOAT_EQ(sculpt_amount(SculptTool::Smooth, 0.5f, 4, 0.1f), 0.5f);
  EXPECT_EQ(stroke_tool(SculptTool::Raise, true), SculptTool::Lower);
  EXPECT_EQ(stroke_tool(SculptTool::Lower, true), SculptTool::Raise);
  // Reversing swaps only Raise and Lower; Flatten has no opposite.
  EXPECT_EQ(stroke_tool(SculptTool::Flatten, true), SculptTool::Flatten);
  EXPECT_EQ(stroke_tool(SculptTool::Raise, false), SculptTool::Raise);
}

TEST(SculptRules, TheReverseModifierComesFromTheControls) {
  ui::testing::UiHarness h;
  Controls controls;
  // Both flags start at the opposite of the expected value, so the checks fail if the frame body
  // never runs.
  bool off = true, shift = false;
  h.frame([&] {
    ImGui::GetIO().KeyShift = true;
    controls.gestures.reverse_sculpt = GestureModifier::none;
    off = sculpt_pointer(controls, true, false).reverse_held;
    controls.gestures.reverse_sculpt = GestureModifier::shift;
    shift = sculpt_pointer(controls, true, false).reverse_held;
    ImGui::GetIO().KeyShift = false;  // ImGui checks it against its key state at the frame's end
  });
  EXPECT_FALSE(off);
  EXPECT_TRUE(shift);
}

TEST_F(Sculpt, RaiseUnderThePointerScaledByTheFrameTime) {
  ecs::Entity e = terrain();

  h.state->sculpt_tool = 0;
  h.state->brush_size = 3;
  // The half-second frame is cut to 0.1, so the centre rises by 0.5 * 3 * 1.5 * 0.1 = 0.225. The
  // strength of 0.5 is the state's starting value, which this test does not set.
  EXPECT_TRUE(apply_sculpt_stroke(*h.state, latch, press_at(0, 0, 0.5f), camera));
  const float long_frame = height(e, 8, 8);
  EXPECT_GT(long_frame, 0);
  EXPECT_FLOAT_EQ(long_frame, 1 * sculpt_amount(SculptTool::Raise, 0.5f, 3, 0.1f));  // weight 1 at the centre
  // This sample is at (-8, -8), about 11.3 from the pointer against a radius of 3.
  EXPECT_EQ(height(e, 0, 0), 0);  // outside the brush
  // Reversed, the same step takes it back down.
  EXPECT_TRUE(apply_sculpt_stroke(*h.state, latch, press_at(0, 0, 0.5f, true), camera));
  EXPECT_NEAR(height(e, 8, 8), 0, 1e-6);
}

TEST_F(Sculpt, NothingWithoutTheButtonOrAPressOnTheView) {
  ecs::Entity e = terrain();
  h.state->sculpt_tool = 0;
  SculptPointer outside = press_at(0, 0);
  outside.pressed_on_view = false;
  EXPECT_FALSE(apply_sculpt_stroke(*h.state, latch, outside, camera));
  SculptPointer up = press_at(0, 0);
  up.button_held = false;
  // The latch is set by hand so that its clearing on release can be seen.
  latch = {true, 3};
  EXPECT_FALSE(apply_sculpt_stroke(*h.state, latch, up, camera));
  EXPECT_FALSE(latch.latched);  // a release ends the stroke's flatten height
  h.state->sculpt_tool = sculpt_off;
  EXPECT_FALSE(apply_sculpt_stroke(*h.state, latch, press_at(0, 0), camera));
  EXPECT_EQ(height(e, 8, 8), 0);
  // A miss takes the pointer and changes nothing.
  h.state->sculpt_tool = 0;
  // World (15, 15) is inside the view, at (350, 350), but past the terrain's edge at 8. The result
  // therefore says whether the stroke took the pointer, not whether heights changed.
  EXPECT_TRUE(apply_sculpt_stroke(*h.state, latch, press_at(15, 15), camera));
}

TEST_F(Sculpt, FlattenKeepsTheFirstHitsHeight) {
  ecs::Entity e = terrain();
  {
    auto t = w().get_mut<Terrain>(e);
    // Height equals the column, so x = -6 (column 2) reads 2 and x = 6 (column 14) reads 14.
    for (int c = 0; c < 17; ++c) t->heights[8 * 17 + c] = static_cast<float>(c);  // a ramp along row 8
  }
  h.state->sculpt_tool = 3;
  // Half a cell, so at each press the sample under the pointer is the one being shaped.
  h.state->brush_size = 0.5f;
  h.state->brush_strength = 1;
  ASSERT_TRUE(apply_sculpt_stroke(*h.state, latch, press_at(-6, 0, 0.1f), camera));
  ASSERT_TRUE(latch.latched);
  const float first = latch.height;
  EXPECT_NEAR(first, 2, 0.05);
  // The button stays held, so these belong to the same stroke. Repeated steps let the height
  // settle on the latched value.
  for (int i = 0; i < 20; ++i) apply_sculpt_stroke(*h.state, latch, press_at(6, 0, 0.1f), camera);
  EXPECT_EQ(latch.height, first);
  EXPECT_NEAR(height(e, 8, 14), first, 0.05);  // pulled down to the first hit, not to its own 14
}

// The pointer is about 0.14 from sample (8, 8), far beyond the 0.01 radius, so the stroke must
// widen its reach to change anything.
TEST_F(Sculpt, ABrushSmallerThanACellStillReachesTheNearestCells) {
  ecs::Entity e = terrain();
  h.state->sculpt_tool = 0;
  h.state->brush_size = 0.01f;
  apply_sculpt_stroke(*h.state, latch, press_at(0.1f, 0.1f), camera);
  EXPECT_GT(height(e, 8, 8), 0);
}

// World size is divided by the scale: 4 / 2 = 2 local units. The sample exactly on that rim stays
// at 0, since the brush has faded out there.
TEST_F(Sculpt, AScaledTerrainKeepsTheBrushsWorldSize) {
  ecs::Entity big = terrain({}, 2);
  h.state->sculpt_tool = 0;
  h.state->brush_size = 4;  // a local radius of 2
  apply_sculpt_stroke(*h.state, latch, press_at(0, 0), camera);
  EXPECT_GT(height(big, 8, 9), 0);   // 1 local unit, 2 world units away
  EXPECT_EQ(height(big, 8, 10), 0);  // 2 local units
}

TEST_F(Sculpt, TheOutlineFollowsTheGroundAndDrawsInTheView) {
  terrain({}, 1, 1.0f);
  h.state->brush_size = 2;
  auto outline = brush_outline(*h.state, camera, screen_of(0, 0));
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->outer.size(), 49u);
  EXPECT_EQ(outline->inner.size(), 49u);
  ASSERT_TRUE(outline->dot);
  EXPECT_NEAR(outline->dot->x, 200, 1e-3);
  // Ten points per world unit put the rim at 200 + 2 * 10 = 220. The inner ring lies at half the
  // radius, hence 210.
  EXPECT_NEAR(outline->outer[0].x, 220, 1e-3);  // radius 2 along +x
  EXPECT_NEAR(outline->inner[0].x, 210, 1e-3);
  // One point past the right edge of the 400-point view.
  EXPECT_FALSE(brush_outline(*h.state, camera, Vec2{401, 200}));  // outside the view
  EXPECT_FALSE(brush_outline(*h.state, camera, std::nullopt));
  bool drew = false;
  int vertices = 0;
  h.frame([&] {
    ImGui::Begin("view");
    drew = draw_brush_circle(ImGui::GetWindowDrawList(), *h.state, camera, screen_of(0, 0), false).has_value();
    // Read before End, while the window's draw list is still being filled.
    vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    ImGui::End();
  });
  EXPECT_TRUE(drew);
  EXPECT_GT(vertices, 100);
}

}  // namespace
}  // namespace zub::editor::terrain_tools
