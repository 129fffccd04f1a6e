/*
 * Turns world positions into view positions for drawing over the viewport, and gathers the local
 * matrices of entities. Ground circles go through project_to_view point by point.
 */
#include "zub/editor/viewport_geometry.hpp"

#include <cmath>

#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor {

// The matrix is column-major, with the translation in elements 12 to 14. After the divide by cw,
// -1 to 1 maps onto the view: an x of 0 in a view from 100 to 300 lands at 200.
std::optional<Vec2> project_to_view(const Mat4& m, const ScreenRect& view, Vec3 p) {
  float cx = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
  float cy = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
  float cz = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
  float cw = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
  // Written as a negation so that a NaN is refused along with points at or behind the eye.
  if (!(cw > 0.0001f)) return std::nullopt;
  const float depth = cz / cw;
  if (!(depth >= 0 && depth <= 1)) return std::nullopt;  // a NaN depth is left out too
  return Vec2{(cx / cw + 1) * 0.5f * (view.max.x - view.min.x) + view.min.x,
              (cy / cw + 1) * 0.5f * (view.max.y - view.min.y) + view.min.y};
}

std::vector<Vec2> ground_circle_points(const Mat4& m, const ScreenRect& view, Vec3 centre, float radius) {
  constexpr float two_pi = 6.2831855f;
  std::vector<Vec2> out;
  out.reserve(ground_circle_segments + 1);
  // The inclusive end repeats the first angle and closes the ring. Points that do not project are
  // left out, so the result can be shorter and have gaps.
  for (int i = 0; i <= ground_circle_segments; ++i) {
    float theta = static_cast<float>(i) * (1.0f / ground_circle_segments) * two_pi;
    Vec3 p{centre.x + std::cos(theta) * radius, centre.y, centre.z + std::sin(theta) * radius};
    if (auto s = project_to_view(m, view, p)) out.push_back(*s);
  }
  return out;
}

std::vector<std::pair<ecs::Entity, Mat4>> entity_local_matrices(const std::vector<ecs::Entity>& entities,
                                                                const ecs::World& world) {
  std::vector<std::pair<ecs::Entity, Mat4>> out;
  for (ecs::Entity e : entities)
    if (auto t = world.get<scene::Transform>(e)) out.emplace_back(e, scene::transform_matrix(*t));
  return out;
}

}  // namespace zub::editor
