#pragma once
// The move gizmo on the selected object: three arrows along the world axes, three
// rings about them and a centre disc moving in the view plane (in 2D only the X and Y
// arrows, the Z ring and the disc). Sizes, picking, drag maths and world writes are
// plain functions; move_gizmo_interact, draw_move_gizmo and move_gizmo_axis_handles
// are what the Scene View panel calls each frame.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/gizmo_pick.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/viewport/view_input.hpp"

namespace zub::editor::viewport {

inline constexpr float gizmo_points = 90.0f;
inline constexpr float ring_radius_factor = 0.7f;
inline constexpr float centre_pick_radius = 10.0f;
inline constexpr float edge_on_degrees_per_point = 0.6f;

enum class HandleKind : std::uint8_t { Axis, Ring, Center };
struct Handle {
  HandleKind kind = HandleKind::Axis;
  int axis = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
};

struct GizmoDrag {
  std::optional<HandleKind> kind;  // none while idle
  int axis = 0;
  Quat start_rotation;
  Entity entity;
  Vec2 press_point;
  Vec3 start_position;
  Vec3 grab;
  float angle = 0;  // radians
  std::optional<HandleKind> highlight_kind;
  int highlight_axis = 0;
  // The history count the drag began under: an undo or redo during it ends the drag,
  // and the held button moves nothing more until it is let go.
  std::uint64_t history_moves = 0;
  bool ended = false;
};

Vec3 unit_axis(int axis);
const char* axis_name(int axis);

// The selected entity and the translation of its world matrix, when there is a gizmo:
// not playing, no canvas, no sculpt tool, a live selection with both transforms.
std::optional<std::pair<Entity, Vec3>> gizmo_target(const EditorState& state);

// The world length that measures 90 points on screen at the origin.
std::optional<float> gizmo_world_scale(const ViewContext& view, Vec3 origin);
// The visible arrows among the first `count` axes: tip visible and more than 8 points out.
std::vector<GizmoArrow> gizmo_axis_segments(const ViewContext& view, Vec3 origin, float scale, int count);
struct RingPoint {
  Vec2 point;
  bool front = true;
};
std::vector<RingPoint> gizmo_ring_points(const ViewContext& view, Vec3 origin, int axis, float scale);

// The centre within 10 points first, then the arrows and rings by score (distance,
// an arrow 2 less), ties to the earlier of arrows X, Y, Z, rings X, Y, Z.
std::optional<Handle> pick_gizmo_handle(const ViewContext& view, Vec3 origin, bool is_2d, Vec2 pointer);

// The grab of a handle for a ray: the axis coordinate nearest the ray (first
// component), the view-plane hit, or the ring direction (zero when edge-on).
std::optional<Vec3> gizmo_grab(HandleKind kind, int axis, Vec3 origin, const ViewContext& view, const render::Ray& ray);
std::optional<Vec3> ring_hit_direction(Vec3 origin, int axis, Vec3 eye, const render::Ray& ray);

// Nearest multiple of 0.5, halves away from zero.
float snap_half(float v);
// The dragged position from the start grab and the current one.
Vec3 gizmo_move_position(HandleKind kind, int axis, Vec3 start_position, Vec3 start_grab, Vec3 grab, bool is_2d,
                         bool snap);
// Degrees of an accumulated ring angle, in 15-degree steps while snapping.
float ring_degrees(float angle_radians, bool snap);
// The signed step about the axis from one ring direction to the next.
float ring_step(int axis, Vec3 previous, Vec3 next);
// The edge-on fallback: 0.6 degrees per point of horizontal travel, in radians.
float edge_on_angle(float pointer_dx);
// "Y +37°"
std::string ring_angle_label(int axis, float angle_radians);

// The parent's world rotation; identity without a parent or its GlobalTransform.
Quat parent_world_rotation(const World& world, Entity entity);
// Writes the local translation that puts the entity at p and p into its world matrix.
// A parent whose world matrix cannot be inverted leaves the entity where it was.
void gizmo_set_world_position(World& world, Entity entity, Vec3 p);

// Hover, drag start, drag step and end; true when the gizmo took the pointer.
bool move_gizmo_interact(GizmoDrag& drag, const ViewResponse& response, const ui::UiContext& ui, EditorState& state,
                         const ViewContext& view, std::optional<Entity> rig_owner);
void draw_move_gizmo(ImDrawList& painter, const GizmoDrag& drag, const EditorState& state, const ViewContext& view,
                     bool light_viewport);
// The visible arrows in view points; none without a target.
std::optional<std::vector<GizmoArrow>> move_gizmo_axis_handles(const EditorState& state, const ViewContext& view);

}  // namespace zub::editor::viewport
