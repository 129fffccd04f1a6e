/*
 * Maps between world space and the view rectangle and reads camera axes from a view matrix,
 * falling back on given directions when a vector has no usable length.
 */
#include "zub/editor/viewport/view_math.hpp"

#include <algorithm>
#include <cmath>

#include "zub/editor/viewport_geometry.hpp"

namespace zub::editor::viewport {

std::optional<Vec2> project_point(const Mat4& vp, const UiRect& rect, Vec3 p) {
  return project_to_view(vp, ScreenRect{rect.min, rect.max}, p);
}

render::Ray view_ray(const Mat4& vp, const UiRect& rect, Vec2 q) {
  float w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  // An empty view would divide by zero and send a NaN ray into a drag.
  w = std::max(w, 1.0f);
  h = std::max(h, 1.0f);
  // Rescales to -1..1 with y still growing downward: in a rect from (100, 50) to (300, 150), the
  // point (150, 125) becomes (-0.5, 0.5).
  return render::screen_ray(vp, (q.x - rect.min.x) / w * 2 - 1, (q.y - rect.min.y) / h * 2 - 1);
}

std::optional<Vec3> normalized(Vec3 v) {
  float len = length(v);
  if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
  return v * (1.0f / len);
}

// Elements 0, 4 and 8 form a row, as the matrix is stored by columns.
Vec3 view_right(const Mat4& v, Vec3 fallback) { return normalized({v.m[0], v.m[4], v.m[8]}).value_or(fallback); }
Vec3 view_up(const Mat4& v, Vec3 fallback) { return normalized({v.m[1], v.m[5], v.m[9]}).value_or(fallback); }
Vec3 view_forward(const Mat4& v) { return normalized({-v.m[2], -v.m[6], -v.m[10]}).value_or(Vec3{0, 0, 1}); }

ImU32 faded(ImU32 c, float f) {
  auto ch = [&](int shift) {
    // Adding 0.5 makes the truncating cast round: 255 at 0.5 gives 128.
    float v = float((c >> shift) & 0xFF) * f + 0.5f;
    return static_cast<ImU32>(std::clamp(v, 0.0f, 255.0f));
  };
  return ch(IM_COL32_R_SHIFT) << IM_COL32_R_SHIFT | ch(IM_COL32_G_SHIFT) << IM_COL32_G_SHIFT |
         ch(IM_COL32_B_SHIFT) << IM_COL32_B_SHIFT | ch(IM_COL32_A_SHIFT) << IM_COL32_A_SHIFT;
}

}  // namespace zub::editor::viewport
