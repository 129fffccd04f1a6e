#pragma once
// The editor camera's view of the scene viewport and the scene points under the pointer.

#include <optional>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::editor {

// The editor camera's scene view with the viewport's display switches, at its aspect (width / height).
render::SceneView editor_viewport_scene_view(const EditorState& state, float aspect);

// An earlier hit is kept; else the ray meets the plane 0 < t < 10000 along it.
std::optional<Vec3> ray_plane_hit(std::optional<Vec3> earlier, Vec3 origin, Vec3 direction, Vec3 plane_point,
                                  Vec3 plane_normal);

// The ground point (y = 0, raised by 0.5) under the pointer in the main view, from
// the editor camera; without a hit within 500 units, 6 units along the ray.
Vec3 drop_point_under_pointer(const EditorState& state, const EditorUi& ui, Vec2 pointer);

}  // namespace zub::editor
