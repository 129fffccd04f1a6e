#pragma once
// Small pure functions for gizmos, outlines and the model preview: points through a
// matrix (affine: no perspective divide), the camera's view slice at a depth, a ground
// quad onto the viewport, and one triangle of a mesh; and the diagram's Row type choices.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/ui/rect.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::editor::ui {

std::array<Vec3, 4> transform_quad_points(const std::array<Vec3, 4>& points, const Mat4& m);

// Corners (-1,-1), (1,-1), (1,1), (-1,1) scaled by the half sizes at z = -depth, transformed.
std::array<Vec3, 4> frustum_corners(const Mat4& m, float half_width, float half_height, float depth);

// Each (dx, dz) corner in the horizontal plane through the origin, projected into the
// viewport rectangle; none for a corner behind the camera or outside depth 0 to 1.
std::array<std::optional<Vec2>, 4> project_ground_quad(const std::array<Vec2, 4>& corners, Vec3 origin,
                                                        const Mat4& view, const Mat4& projection,
                                                        const UiRect& viewport);

// The triangle's three positions transformed; none when an index lies outside the list.
std::optional<std::array<Vec3, 3>> triangle_world_positions(const std::array<std::uint32_t, 3>& triangle,
                                                            std::span<const Vec3> positions, const Mat4& m);

struct TypeChoice {
  gamedata::ValueType type;
  std::string label;
  friend bool operator==(const TypeChoice&, const TypeChoice&) = default;
};

// Appends a "Row of {name}" choice per dataset, in dataset order.
void dataset_row_choices(std::vector<TypeChoice>& choices, std::span<const gamedata::Dataset> datasets);

}  // namespace zub::editor::ui
