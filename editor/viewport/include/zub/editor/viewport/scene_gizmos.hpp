#pragma once
// The editor-only drawings of objects without a body of their own: camera frustums,
// light icons with their direction, post-processing volumes and sound sources. The
// geometry is plain functions; draw_scene_gizmos paints them while not playing.

#include <imgui.h>

#include <array>
#include <optional>

#include "zub/core/math.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/viewport/view_input.hpp"
#include "zub/gamesys/components/camera.hpp"

namespace zub::editor::viewport {

// A world matrix split into translation, rotation and absolute-free scale (a negative
// determinant puts its sign on the x scale).
struct WorldPose {
  Vec3 translation;
  Quat rotation;
  Vec3 scale{1, 1, 1};
};
WorldPose world_pose(const Mat4& world);
// Translation and rotation only, as one matrix.
Mat4 pose_frame(const WorldPose& pose);

// Corners in the order (−1, −1), (1, −1), (1, 1), (−1, 1) of x and y.
struct CameraGizmo {
  std::array<Vec3, 4> near_corners;
  std::array<Vec3, 4> far_corners;
  std::array<Vec3, 4> body;
  std::array<Vec3, 3> up_marker;
  float far_half_width = 0;
  float far_half_height = 0;
  float far_distance = 0;
};
CameraGizmo camera_gizmo(const Mat4& frame, const gamesys::Camera& camera, bool selected);

// The light's local −Z in world space, or straight down when it has none.
Vec3 light_direction(const Mat4& world);
// Half the absolute world scale on each axis.
Vec3 volume_half_extents(const Mat4& world);
// A Sphere volume's radius: the largest half extent.
float volume_sphere_radius(const Mat4& world);

// The 65 points of a horizontal circle about c.
std::array<Vec3, 65> ground_ring(Vec3 centre, float radius);

// Cameras, lights, volumes and sound sources, in that order; nothing while playing.
void draw_scene_gizmos(ImDrawList& painter, const EditorState& state, const ViewContext& view, bool light_viewport);

}  // namespace zub::editor::viewport
