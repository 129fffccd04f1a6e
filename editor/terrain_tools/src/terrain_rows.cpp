/*
 * Rebuilds a terrain's heights from the hill settings, with the generator picked by the stitched
 * flag.
 */
#include "zub/editor/terrain_tools/terrain_rows.hpp"

#include "zub/editor/stitched_terrain.hpp"
#include "zub/gamesys/terrain.hpp"

namespace zub::editor::terrain_tools {

void regenerate_terrain(gamesys::terrain::Terrain& copy, const ui::TerrainHillSettings& settings,
                        const ecs::World& world, ecs::Entity entity, bool stitched) {
  if (stitched) {
    regenerate_stitched_tile(world, entity, copy, settings.seed, settings.height, settings.roughness);
    return;
  }
  // The plain path uses neither world nor entity; it works on the copy alone.
  gamesys::terrain::terrain_generate(copy, settings.seed, settings.height, settings.roughness, 0, 0);
}

}  // namespace zub::editor::terrain_tools
