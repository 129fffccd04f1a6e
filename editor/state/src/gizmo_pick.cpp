/*
 * Finds the gizmo handle nearest the pointer, measuring arrows as segments and circles as
 * polylines. A pick is passed from the arrows on to the circles, and each candidate in reach
 * replaces it only with a lower score.
 */
#include "zub/editor/gizmo_pick.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub::editor {
namespace {

bool in_reach(float d) { return d <= gizmo_pick_reach; }  // false for NaN

// The bonus counts only when candidates are compared: reach is tested on the plain distance, which
// is also what the pick keeps.
float score(const GizmoPick& p) {
  return p.kind == GizmoHandleKind::Arrow ? p.distance - gizmo_arrow_bonus : p.distance;
}

void offer(std::optional<GizmoPick>& pick, GizmoPick candidate) {
  if (!in_reach(candidate.distance)) return;
  // On equal scores the earlier candidate stays, so an arrow wins a tie with a circle offered
  // after it.
  if (!pick || score(candidate) < score(*pick)) pick = candidate;
}

}  // namespace

float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  // The floor keeps a segment of no length from dividing by zero: t is then 0 and the distance is
  // that to a. For a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, which gives 5.
  float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / std::max(dx * dx + dy * dy, 0.000001f);
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

float polyline_distance(Vec2 p, const std::vector<Vec2>& points) {
  // Fewer than two points make no segment, and the distance stays infinite.
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 1; i < points.size(); ++i) {
    float d = segment_distance(p, points[i - 1], points[i]);
    if (d < best) best = d;  // NaN never compares lower
  }
  return best;
}

// Order decides here, not distance: the first circle in reach is taken even if a later one is
// nearer.
std::optional<GizmoPick> first_circle_in_reach(Vec2 pointer, const std::vector<int>& circles,
                                               const GizmoCirclePoints& points) {
  for (int axis : circles) {
    float d = polyline_distance(pointer, points(axis));
    if (in_reach(d)) return GizmoPick{GizmoHandleKind::Circle, axis, d};
  }
  return std::nullopt;
}

std::optional<GizmoPick> continue_over_arrows(Vec2 pointer, const std::vector<GizmoArrow>& arrows,
                                              std::optional<GizmoPick> pick) {
  for (const GizmoArrow& arrow : arrows)
    offer(pick, GizmoPick{GizmoHandleKind::Arrow, arrow.axis, segment_distance(pointer, arrow.a, arrow.b)});
  return pick;
}

std::optional<GizmoPick> continue_over_circles(Vec2 pointer, const std::vector<int>& circles,
                                               const GizmoCirclePoints& points, std::optional<GizmoPick> pick) {
  for (int axis : circles) offer(pick, GizmoPick{GizmoHandleKind::Circle, axis, polyline_distance(pointer, points(axis))});
  return pick;
}

std::optional<GizmoPick> pick_move_gizmo_handle(Vec2 pointer, const std::vector<GizmoArrow>& arrows,
                                                const std::vector<int>& circles, const GizmoCirclePoints& points) {
  return continue_over_circles(pointer, circles, points, continue_over_arrows(pointer, arrows, std::nullopt));
}

}  // namespace zub::editor
