/*
 * Carries points from one space to another: quads, frustum corners and mesh triangles go through
 * one matrix, while ground corners go on through view and projection to viewport coordinates. A
 * point that cannot be placed comes back as an empty optional, per corner for the ground quad and
 * for the whole triangle when an index is out of range. Nothing is kept between calls, and results
 * keep the order of the input points.
 */
#include "zub/editor/ui/geometry.hpp"

#include "zub/core/matrix.hpp"

namespace zub::editor::ui {

std::array<Vec3, 4> transform_quad_points(const std::array<Vec3, 4>& points, const Mat4& m) {
  return {transform_point(m, points[0]), transform_point(m, points[1]), transform_point(m, points[2]),
          transform_point(m, points[3])};
}

// The corners go round the rectangle, so neighbours in the array share an edge. Half sizes 2 and 1
// with depth 5 give (-2, -1, -5) first and (2, 1, -5) third, before m is applied.
std::array<Vec3, 4> frustum_corners(const Mat4& m, float half_width, float half_height, float depth) {
  constexpr float unit[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  std::array<Vec3, 4> out;
  for (int i = 0; i < 4; ++i)
    out[i] = transform_point(m, Vec3{unit[i][0] * half_width, unit[i][1] * half_height, -depth});
  return out;
}

std::array<std::optional<Vec2>, 4> project_ground_quad(const std::array<Vec2, 4>& corners, Vec3 origin,
                                                        const Mat4& view, const Mat4& projection,
                                                        const UiRect& viewport) {
  Mat4 clip_from_world = projection * view;
  std::array<std::optional<Vec2>, 4> out;
  for (int i = 0; i < 4; ++i) {
    Vec4 c = transform4(clip_from_world, Vec4{origin.x + corners[i].x, origin.y, origin.z + corners[i].y, 1.0f});
    // The negated test also refuses a NaN. A refused corner leaves its own slot empty, so out[i]
    // still belongs to corners[i].
    if (!(c.w > 0.0001f)) continue;
    float depth = c.z / c.w;
    if (!(depth >= 0.0f && depth <= 1.0f)) continue;
    float nx = c.x / c.w;
    float ny = c.y / c.w;
    // Maps -1..1 onto the viewport without flipping y: with x from 100 to 500, nx = 0.5 gives 100
    // + 1.5 * 0.5 * 400 = 400. Corners beyond the sides are kept and land outside the rectangle.
    out[i] = Vec2{viewport.min.x + (nx + 1.0f) * 0.5f * (viewport.max.x - viewport.min.x),
                  viewport.min.y + (ny + 1.0f) * 0.5f * (viewport.max.y - viewport.min.y)};
  }
  return out;
}

std::optional<std::array<Vec3, 3>> triangle_world_positions(const std::array<std::uint32_t, 3>& triangle,
                                                            std::span<const Vec3> positions, const Mat4& m) {
  for (std::uint32_t index : triangle)
    if (index >= positions.size()) return std::nullopt;  // the caller skips the triangle
  return std::array<Vec3, 3>{transform_point(m, positions[triangle[0]]), transform_point(m, positions[triangle[1]]),
                             transform_point(m, positions[triangle[2]])};
}

// Adds behind the choices already in the list and does not look for duplicates, so a second call
// repeats the rows.
void dataset_row_choices(std::vector<TypeChoice>& choices, std::span<const gamedata::Dataset> datasets) {
  choices.reserve(choices.size() + datasets.size());
  for (const gamedata::Dataset& d : datasets)
    choices.push_back(TypeChoice{gamedata::ValueType::row(d.id), "Row of " + d.name});
}

}  // namespace zub::editor::ui
