#pragma once
// New terrain tiles beside stitched ones. While a Terrain is being placed, the Scene
// View looks for a free neighbour position under the pointer each frame and shows the
// plan as a ghost; the placing click creates the tile and joins the groups it touches:
//
//   if (auto plan = find_stitch_slot(world, ray)) {
//     draw_stitch_ghost(*plan, painter, rect, view, projection);
//     if (clicked) create_stitched_tile(state, *plan);
//   }
//
// No procedure here shows a message: no plan means an ordinary placement.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/viewport_geometry.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/scene_view.hpp"

struct ImDrawList;

namespace zub::editor::terrain_tools {

struct StitchPlan {
  Vec3 translation;
  Quat rotation;
  Vec3 scale{1, 1, 1};
  gamesys::terrain::Terrain terrain;
  std::vector<ecs::Entity> neighbours;
};

// The first plan, nearest neighbour centre first, for the ray's hit on an active tile's
// base plane within 0.8 tile sizes of one of its four neighbour positions.
std::optional<StitchPlan> find_stitch_slot(const ecs::World& world, const render::Ray& ray);
// The tile on side (dx, dz) of `source`, generated from the shared noise field with
// `seed` and stitched to every tile touching it; none when the slot is taken, a touching
// tile is not aligned, or the edges cannot be stitched.
std::optional<StitchPlan> plan_stitch_tile(const ecs::World& world, ecs::Entity source, int dx, int dz,
                                           std::uint32_t seed);
// Creates "Stitched Terrain" (selected) and gives it, its neighbours and every member
// of their groups one group name: the smallest of theirs, else the first free "terrain-N".
ecs::Entity create_stitched_tile(EditorState& state, const StitchPlan& plan);

// The ghost's quads (at most 12 x 12) on the screen, corners in drawing order; quads
// with a corner behind the camera or outside the depth range are left out.
std::vector<std::array<Vec2, 4>> stitch_ghost_quads(const StitchPlan& plan, const ScreenRect& view,
                                                    const Mat4& view_matrix, const Mat4& projection);
void draw_stitch_ghost(const StitchPlan& plan, ImDrawList* painter, const ScreenRect& view, const Mat4& view_matrix,
                       const Mat4& projection);

}  // namespace zub::editor::terrain_tools
