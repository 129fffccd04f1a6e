/*
 * Finds the world position under the pointer for a new object, adjusts it for flat kinds and names
 * the kinds.
 */
#include "zub/editor/viewport/placement.hpp"

#include <algorithm>
#include <cmath>

#include "zub/editor/viewport/view_math.hpp"
#include "zub/render/shapes.hpp"

namespace zub::editor::viewport {

Vec3 placement_point(const EditorCamera& camera, const Rect& r, Vec2 pointer) {
  // Keeps the aspect ratio finite while the view has no height.
  float height = std::max(r.height, 1.0f);
  render::SceneView view = editor_scene_view(camera, r.width / height);
  UiRect rect{{r.x, r.y}, {r.x + r.width, r.y + r.height}};
  render::Ray ray = view_ray(view.projection * view.view, rect, pointer);
  // Intersects the plane z = 0 in 2D and y = 0 in 3D.
  const int axis = camera.is_2d ? 2 : 1;
  float d = ray.direction[axis];
  if (std::fabs(d) > 0.0001f) {
    float t = -ray.origin[axis] / d;
    if (t > 0 && t < 500) {
      Vec3 hit = ray.origin + ray.direction * t;
      // Lifts the point half a unit; placed_position takes this off again for planes and terrain,
      // which belong at ground level.
      if (!camera.is_2d) hit.y += 0.5f;
      return hit;
    }
  }
  // A ray parallel to the plane, pointing away from it or hitting beyond 500 still gives a spot 6
  // direction lengths ahead.
  return ray.origin + ray.direction * 6.0f;
}

Vec3 placement_point(const EditorState& state, const EditorUi& ui, Vec2 pointer) {
  return placement_point(state.editor_camera, ui.main_view_rect, pointer);
}

Vec3 placed_position(Vec3 p, std::uint8_t kind, bool is_2d) {
  if (!is_2d && (kind == kind_plane || kind == kind_terrain)) p.y -= 0.5f;
  return p;
}

std::string_view placement_kind_label(std::uint8_t kind) {
  if (kind < render::shape_count) return render::shape_name(kind);
  switch (kind) {
    case 7: return "Empty";
    case 9: return "Sprite";
    case 10: return "Camera";
    case 11: return "Camera (2D)";
    case 12: return "Light";
    case 13: return "Terrain";
    case 14: return "Sound";
    default: return {};
  }
}

}  // namespace zub::editor::viewport
