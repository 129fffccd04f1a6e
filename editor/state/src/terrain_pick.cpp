/*
 * Picks the closest terrain hit along a ray among the target and the terrains stitched to it. The
 * caller's best is the distance to beat, and it comes back unchanged when nothing is nearer.
 */
#include "zub/editor/terrain_pick.hpp"

#include <compare>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor {

TerrainPick nearest_stitched_terrain_hit(const ecs::World& world, const std::vector<ecs::Entity>& entities,
                                         ecs::Entity target, const render::Ray& ray, TerrainPick best) {
  auto target_group = terrain_stitch_group_of(world, target);
  for (ecs::Entity e : entities) {
    // A target without a stitch group is tested alone; otherwise two terrains that both lack a
    // group would compare equal and count as stitched.
    if (e != target && (!target_group || terrain_stitch_group_of(world, e) != target_group)) continue;
    auto terrain = world.get<gamesys::terrain::Terrain>(e);
    auto global = world.get<scene::GlobalTransform>(e);
    if (!terrain || !global) continue;
    auto hit = render::terrain_entity_raycast(world, e, *terrain, ray);
    // Total order: -0 before +0, NaN after every number; ties keep the earlier hit.
    if (hit && std::strong_order(hit->distance, best.distance) == std::strong_ordering::less)
      best = TerrainPick{e, hit->distance, hit->point, global->matrix};
  }
  return best;
}

}  // namespace zub::editor
