#pragma once
// Sculpting the selected terrain with the brush under the pointer, and the brush's
// outline. The panel fills a SculptPointer from its pointer response each frame:
//
//   if (state.sculpt_tool != 255 && !state.playing && selected_has_terrain)
//     took = apply_sculpt_stroke(state, latch, sculpt_pointer(state.controls, view_hovered_press), camera);
//
// Nothing here shows a message: a miss takes the pointer and changes nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/stitched_terrain.hpp"
#include "zub/editor/terrain_pick.hpp"
#include "zub/editor/viewport_geometry.hpp"
#include "zub/render/scene_view.hpp"

struct ImDrawList;

namespace zub::editor::terrain_tools {

inline constexpr std::uint8_t sculpt_off = 255;

// The view a stroke looks through: its rectangle in screen points and the camera.
struct ViewCamera {
  ScreenRect rect;
  Mat4 view;
  Mat4 projection;
};

// What the stroke needs of this frame's pointer.
struct SculptPointer {
  bool button_held = false;      // the `sculpt` gesture's button
  bool pressed_on_view = false;  // the press that holds it began on the view
  bool dragging_view = false;    // the view is being dragged
  std::optional<Vec2> position;
  bool reverse_held = false;  // the `reverse_sculpt` modifier; never with "Off"
  float frame_time = 1.0f / 60.0f;
};

// The flatten height of one stroke: latched on its first hit, cleared on release.
// An undo or redo during the stroke ends it (the history count it began under moved);
// the held button then paints nothing until it is let go.
struct SculptLatch {
  bool latched = false;
  float height = 0;
  std::uint64_t history_moves = 0;
  bool ended = false;
};

// Near point to far point of the screen point; y is not flipped. (0, 0, -1) when the
// two cannot be told apart.
render::Ray sculpt_pointer_ray(const ViewCamera& camera, Vec2 point);
// The nearest hit among the selected terrain and its stitch group; ties keep the lower entity.
std::optional<TerrainPick> pick_sculpt_target(const EditorState& state, const ViewCamera& camera, Vec2 point);

// Raise and Lower swap while the reverse modifier is held.
SculptTool stroke_tool(SculptTool chosen, bool reverse_held);
// The frame time kept within 1/240 s and 0.1 s.
float sculpt_time_step(float frame_time);
// The brush size in the terrain's own units: over the world matrix's x scale.
float sculpt_local_radius(float brush_size, float scale_x);
float sculpt_amount(SculptTool tool, float strength, float local_radius, float dt);
// "🎲": the next seed of the generator rows, below 100000.
std::uint32_t next_random_seed(std::uint32_t seed);

// One frame of a stroke. True when it took the pointer, changed or not.
bool apply_sculpt_stroke(EditorState& state, SculptLatch& latch, const SculptPointer& pointer,
                         const ViewCamera& camera);

// The pointer record from Dear ImGui's state: the gesture button and modifier of the
// controls; the press and drag facts come from the caller's item.
SculptPointer sculpt_pointer(const Controls& controls, bool pressed_on_view, bool dragging_view);

// The outline in screen points: two open polylines (radius and half radius) and the
// hit dot, left out where they fall behind the camera or outside the depth range.
struct BrushOutline {
  std::vector<Vec2> outer;
  std::vector<Vec2> inner;
  std::optional<Vec2> dot;
};
std::optional<BrushOutline> brush_outline(const EditorState& state, const ViewCamera& camera,
                                          std::optional<Vec2> pointer);
// Paints the outline (light viewport colours when `light`) and gives what it painted.
std::optional<BrushOutline> draw_brush_circle(ImDrawList* painter, const EditorState& state, const ViewCamera& camera,
                       std::optional<Vec2> pointer, bool light);

}  // namespace zub::editor::terrain_tools
