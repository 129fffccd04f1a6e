#pragma once
// The per-view record the renderer draws from, and the camera maths that fills
// it: projections, screen rays and the post-processing camera.

#include <optional>
#include <string>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/entity.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::render {

using ecs::Entity;

// An editor shape drawn over the scene.
struct OverlayShape {
  Mat4 transform;
  Vec4 color{1, 1, 1, 1};  // sRGB
  gamesys::MeshShape shape = gamesys::MeshShape::Cube;
  friend bool operator==(const OverlayShape&, const OverlayShape&) = default;
};

struct SceneView {
  Mat4 view;        // world to camera, column-major
  Mat4 projection;  // Vulkan clip space: depth 0..1, Y row negated
  Vec4 clear_color{0.063f, 0.063f, 0.09f, 1.0f};  // sRGB
  Vec3 camera_position;
  float grid_fade = 80.0f;  // distance at which the grid has faded out
  float time = 0.0f;        // seconds
  std::uint8_t grid_mode = 2;  // 0 XZ plane, 1 XY plane, 2 no grid
  bool show_backdrop = false;  // draw the backdrop even without a sky
  bool lighting = true;        // scene lights on
  bool post = true;            // post-processing on
  bool wireframe = false;
  std::vector<Entity> selected;
  std::vector<Entity> ghosted;
  std::vector<OverlayShape> overlay_shapes;
  friend bool operator==(const SceneView&, const SceneView&) = default;
};

struct Ray {
  Vec3 origin;
  Vec3 direction{0, 0, -1};
};

struct PostCamera {
  Mat4 view_proj;
  Vec3 position;
  Vec3 forward{0, 0, -1};
  bool orthographic = false;
  bool flip_y = false;
};

// The view of a camera entity at an aspect ratio (width / height); nothing without a
// Camera. A view whose matrices would not be finite is the default view
// (default_scene_view) with the camera's clear colour, logged once.
std::optional<SceneView> camera_view(const ecs::World& world, Entity camera, float aspect);
// The same for the scene's active camera.
std::optional<SceneView> active_camera_view(const ecs::World& world, float aspect);
inline std::optional<SceneView> game_camera_scene_view(const ecs::World& world, float aspect) {
  return active_camera_view(world, aspect);
}

// projection x view.
Mat4 mat4_mul(const SceneView& view);
Mat4 mat4_mul(const Mat4& a, const Mat4& b);

// The adjugate over the determinant; a singular matrix gives non-finite entries.
Mat4 inverse_of(const Mat4& m);
float determinant(const Mat4& m);
bool is_finite(const Mat4& m);
// inverse_of, false when the result is not finite.
bool invert(const Mat4& m, Mat4& out);

// A world ray through normalised device coordinates (x, y each -1..1, y down).
Ray screen_ray(const Mat4& view_proj, float x, float y);

PostCamera post_camera(const SceneView& view, bool flip);

// The non-empty mesh_asset paths of every Model, sorted by bytes, without duplicates.
std::vector<std::string> model_asset_paths(const ecs::World& world);

}  // namespace zub::render
