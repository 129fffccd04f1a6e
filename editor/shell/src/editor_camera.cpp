#include "zub/editor/shell/editor_camera.hpp"

#include <algorithm>
#include <cmath>

#include "zub/editor/ui/theme.hpp"
#include "zub/render/frame.hpp"

namespace zub::editor {

namespace {

// 2D: straight down the -Z axis onto the XY plane, camera_zoom_2d units high.
void orthographic_2d(render::SceneView& view, const EditorState& s, float aspect) {
  const float h = std::max(s.camera_zoom_2d, 0.01f), w = h * std::max(aspect, 0.001f);
  const float near = 0.05f, far = 1000.0f;
  Vec3 eye{s.camera_target.x, s.camera_target.y, 100.0f};
  Mat4 v;  // identity rotation, moved to the eye
  v.at(0, 3) = -eye.x, v.at(1, 3) = -eye.y, v.at(2, 3) = -eye.z;
  Mat4 p;
  for (float& c : p.m) c = 0;
  p.at(0, 0) = 2.0f / w;
  p.at(1, 1) = -2.0f / h;  // Vulkan's y grows downwards
  p.at(2, 2) = 1.0f / (near - far);
  p.at(2, 3) = near / (near - far);
  p.at(3, 3) = 1;
  view.view = v;
  view.projection = p;
  view.camera_position = eye;
  view.grid_mode = s.show_grid ? 1 : 2;
}

}  // namespace

render::SceneView editor_camera_view(const EditorState& s, float aspect) {
  render::SceneView view = render::default_scene_view(aspect);
  if (s.mode_2d) {
    orthographic_2d(view, s, aspect);
    view.show_backdrop = true;
    view.lighting = s.show_lighting;
    view.wireframe = s.show_wireframe;
    if (ui::light_theme()) {
      view.clear_color = light_theme_clear_colour(s.world());
      view.show_backdrop = false;
    }
    return view;
  }
  Vec3 t = s.camera_target;
  float cp = std::cos(s.camera_pitch);
  Vec3 eye = t + Vec3{std::sin(s.camera_yaw) * cp, std::sin(s.camera_pitch), std::cos(s.camera_yaw) * cp} *
                     s.camera_distance;
  Vec3 f = normalize(t - eye);
  Vec3 r = normalize(cross(f, Vec3{0, 1, 0}));
  Vec3 u = cross(r, f);
  Mat4 m;
  m.at(0, 0) = r.x, m.at(0, 1) = r.y, m.at(0, 2) = r.z, m.at(0, 3) = -dot(r, eye);
  m.at(1, 0) = u.x, m.at(1, 1) = u.y, m.at(1, 2) = u.z, m.at(1, 3) = -dot(u, eye);
  m.at(2, 0) = -f.x, m.at(2, 1) = -f.y, m.at(2, 2) = -f.z, m.at(2, 3) = dot(f, eye);
  m.at(3, 0) = 0, m.at(3, 1) = 0, m.at(3, 2) = 0, m.at(3, 3) = 1;
  view.view = m;
  view.camera_position = eye;
  view.grid_mode = s.show_grid ? 0 : 2;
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
  render::SceneView view = editor_camera_view(s, aspect);
  float x = r.width > 0 ? (pointer.x - r.x) / r.width * 2 - 1 : 0;
  float y = r.height > 0 ? (pointer.y - r.y) / r.height * 2 - 1 : 0;
  render::Ray ray = render::screen_ray(view.projection * view.view, x, y);
  if (s.mode_2d) {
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
