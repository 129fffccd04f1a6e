#pragma once
// Which move gizmo handle lies under the pointer: the arrows and the axis circles,
// already projected to screen pixels by the viewport.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::editor {

// How near the pointer a handle must be, and how much nearer an arrow counts.
inline constexpr float gizmo_pick_reach = 9.0f;
inline constexpr float gizmo_arrow_bonus = 2.0f;

enum class GizmoHandleKind : std::uint8_t { Arrow, Circle };

struct GizmoArrow {
  int axis = 0;
  Vec2 a;  // the projected centre
  Vec2 b;  // the projected tip
};

struct GizmoPick {
  GizmoHandleKind kind = GizmoHandleKind::Arrow;
  int axis = 0;
  float distance = 0;
  friend bool operator==(const GizmoPick&, const GizmoPick&) = default;
};

// Builds the screen polyline of one axis circle when the walk reaches it.
using GizmoCirclePoints = std::function<std::vector<Vec2>(int axis)>;

// Distance from p to the segment a..b; a segment of zero length measures to a.
float segment_distance(Vec2 p, Vec2 a, Vec2 b);
// The smallest segment distance along the polyline; infinite below two points,
// and a segment measuring NaN is skipped.
float polyline_distance(Vec2 p, const std::vector<Vec2>& points);

// The first circle (list order) within reach.
std::optional<GizmoPick> first_circle_in_reach(Vec2 pointer, const std::vector<int>& circles,
                                               const GizmoCirclePoints& points);
// `pick` replaced by each later arrow in reach that scores strictly lower.
std::optional<GizmoPick> continue_over_arrows(Vec2 pointer, const std::vector<GizmoArrow>& arrows,
                                              std::optional<GizmoPick> pick);
std::optional<GizmoPick> continue_over_circles(Vec2 pointer, const std::vector<int>& circles,
                                               const GizmoCirclePoints& points, std::optional<GizmoPick> pick);

// The arrows, then the circles: the first handle in reach, replaced only by a strictly
// lower score (distance, minus 2 for an arrow).
std::optional<GizmoPick> pick_move_gizmo_handle(Vec2 pointer, const std::vector<GizmoArrow>& arrows,
                                                const std::vector<int>& circles, const GizmoCirclePoints& points);

}  // namespace zub::editor
