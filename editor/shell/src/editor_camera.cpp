#include "zub/editor/shell/editor_camera.hpp"

#include <algorithm>
#include <cmath>

#include "zub/editor/ui/theme.hpp"
#include "zub/render/frame.hpp"

namespace zub::editor {

render::SceneView editor_viewport_scene_view(const EditorState& s, float aspect) {
  render::SceneView view = editor_scene_view(s, aspect);
  view.post = false;
  if (!s.show_grid) view.grid_mode = 2;
  view.show_backdrop = true;
  view.lighting = s.show_lighting;
  view.wireframe = s.show_wireframe;
  if (ui::light_theme()) {
    view.clear_color = light_theme_clear_colour(s.world());
    view.show_backdrop = false;
  }
  return view;
}

std::optional<Vec3> ray_plane_hit(std::optional<Vec3> earlier, Vec3 origin, Vec3 direction, Vec3 point, Vec3 normal) {
  if (earlier) return earlier;
  float d = dot(direction, normal);
  if (std::fabs(d) < 0.00001f) return std::nullopt;
  float t = dot(point - origin, normal) / d;
  if (!(t > 0 && t < 10000)) return std::nullopt;
  return origin + direction * t;
}

Vec3 drop_point_under_pointer(const EditorState& s, const EditorUi& ui, Vec2 pointer) {
  const Rect& r = ui.main_view_rect;
  float aspect = r.width / std::max(r.height, 1.0f);
  render::SceneView view = editor_viewport_scene_view(s, aspect);
  float x = r.width > 0 ? (pointer.x - r.x) / r.width * 2 - 1 : 0;
  float y = r.height > 0 ? (pointer.y - r.y) / r.height * 2 - 1 : 0;
  render::Ray ray = render::screen_ray(view.projection * view.view, x, y);
  if (s.editor_camera.is_2d) {
    if (std::fabs(ray.direction.z) > 0.0001f) {
      float t = -ray.origin.z / ray.direction.z;
      if (t > 0 && t < 500) return ray.origin + ray.direction * t;
    }
    return ray.origin + ray.direction * 6.0f;
  }
  if (std::fabs(ray.direction.y) > 0.0001f) {
    float t = -ray.origin.y / ray.direction.y;
    if (t > 0 && t < 500) return ray.origin + ray.direction * t + Vec3{0, 0.5f, 0};
  }
  return ray.origin + ray.direction * 6.0f;
}

}  // namespace zub::editor
