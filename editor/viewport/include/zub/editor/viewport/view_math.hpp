#pragma once
// The projection every viewport overlay shares: world points to view points (no
// flip of y: the projection's y row is already negated), screen rays through view
// points, and the camera axes read from a view matrix.

#include <optional>

#include <imgui.h>

#include "zub/core/math.hpp"
#include "zub/editor/ui/rect.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::editor::viewport {

using ui::UiRect;

// Visible when clip w > 0.0001 and z / w lies in [0, 1]; none otherwise.
std::optional<Vec2> project_point(const Mat4& view_proj, const UiRect& rect, Vec3 p);

// The ray through a view point. A view of zero width or height counts as 1 there, so
// the ray stays finite.
render::Ray view_ray(const Mat4& view_proj, const UiRect& rect, Vec2 point);

// The first, second and negated third rows of the view rotation, normalised. Right
// and up are zero (or the given fallback) when they cannot be normalised; forward
// falls back to (0, 0, 1).
Vec3 view_right(const Mat4& view, Vec3 fallback = {});
Vec3 view_up(const Mat4& view, Vec3 fallback = {});
Vec3 view_forward(const Mat4& view);

// Unit vector, or none for a zero or non-finite length.
std::optional<Vec3> normalized(Vec3 v);

// Premultiplied colour times f: each channel × f + 0.5, truncated, clamped to 0..255.
ImU32 faded(ImU32 colour, float f);

}  // namespace zub::editor::viewport
