#pragma once
// Canvas mode: drawing the selected object's path straight into the Scene View. A
// drag traces a stroke on a sheet through the end of the path (or on the ground);
// its release appends the simplified stroke to the object's PathFollow. A drag that
// starts on a path point moves that point. Also the overlay of every path.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/viewport/view_input.hpp"

namespace zub::editor::viewport {

enum class SketchDrag : std::uint8_t { Draw, MovePoint };

struct CanvasSketch {
  SketchDrag drag = SketchDrag::Draw;
  std::uint64_t index = 0;  // the moved point
  std::vector<Vec3> stroke;  // first element: the anchor
  std::vector<Vec3> points;  // what the finished stroke is appended to
  std::optional<float> terrain_offset;
  Vec3 plane_point;
  Vec3 plane_normal{0, 0, 1};
  bool active = false;
  Entity entity;
  bool on_ground = false;  // the "Draw on" choice: false "View plane", true "Ground"
};

// An earlier hit is kept; else the ray meets the plane 0 < t < 10000 along it.
std::optional<Vec3> ray_plane_hit(std::optional<Vec3> earlier, Vec3 origin, Vec3 direction, Vec3 plane_point,
                                  Vec3 plane_normal);
// The nearest terrain hit of the ray over every entity with a Terrain.
std::optional<Vec3> terrain_ray_hit(const World& world, const render::Ray& ray);

// Ramer–Douglas–Peucker in three dimensions.
std::vector<Vec3> simplify_stroke(const std::vector<Vec3>& points, float tolerance);
// height_2d in 2D, the orbit distance in 3D.
float sketch_view_scale(const EditorCamera& camera);
// Least distance between stroke points, and the simplification tolerance.
float stroke_spacing(float view_scale);
float stroke_tolerance(float view_scale);
// The index of the visible point nearest the press within 9 points; ties keep the earlier.
std::optional<std::size_t> nearest_path_point(const std::vector<std::optional<Vec2>>& screen_points, Vec2 press);
// The path the stroke continues: the world position alone on restart or without points.
std::vector<Vec3> stroke_base_points(const std::vector<Vec3>* existing, Vec3 world_position, bool restart);
// The points to store after a stroke, or none when fewer than 2 result.
std::optional<std::vector<Vec3>> finished_path(std::vector<Vec3> points, const std::vector<Vec3>& stroke,
                                               float tolerance);

// True when the canvas consumed the pointer this frame.
bool canvas_pointer_input(const ViewResponse& response, const ui::UiContext& ui, EditorState& state,
                          CanvasSketch& sketch, const ViewContext& view);
// Every path, the stroke being drawn with its guide grid, then the collider outlines.
void draw_canvas_overlay(ImDrawList& painter, const EditorState& state, const CanvasSketch& sketch,
                         const ViewContext& view, bool light_viewport, std::optional<Vec2> pointer);
// Joins consecutive visible points; a segment with an invisible end is left out.
void draw_world_polyline(ImDrawList& painter, const ViewContext& view, const std::vector<Vec3>& points, ImU32 colour,
                         float width);

// The canvas hint for the selection (or for none).
std::string canvas_hint(const EditorState& state);

}  // namespace zub::editor::viewport
