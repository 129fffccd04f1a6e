#pragma once
// Geometry lists of the viewport tools: the screen polyline of a ground circle and
// the local matrices of entities.

#include <optional>
#include <utility>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"

namespace zub::editor {

inline constexpr int ground_circle_segments = 64;

struct ScreenRect {
  Vec2 min;
  Vec2 max;
};

// A world point through the column-major view-projection matrix onto `view`; none at
// or behind the eye plane (w <= 0.0001) or outside the depth range 0..1. Clip y grows
// downwards on the screen.
std::optional<Vec2> project_to_view(const Mat4& view_projection, const ScreenRect& view, Vec3 point);

// The circle of `radius` around `centre` in its horizontal plane, sampled at 65
// angles (the last equal to the first), projected by the column-major
// view-projection matrix into `view`. Points at or behind the eye plane or outside
// the depth range 0..1 are left out; clip y grows downwards on the screen.
std::vector<Vec2> ground_circle_points(const Mat4& view_projection, const ScreenRect& view, Vec3 centre,
                                       float radius);

// Each listed entity that has a Transform, with its local matrix, list order.
std::vector<std::pair<ecs::Entity, Mat4>> entity_local_matrices(const std::vector<ecs::Entity>& entities,
                                                                const ecs::World& world);

}  // namespace zub::editor
