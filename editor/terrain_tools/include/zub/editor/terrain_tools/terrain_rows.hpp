#pragma once
// Regenerating a terrain from the Terrain section's generator values: "⛰ Generate
// hills" and "🎲" (which first takes next_random_seed, sculpt.hpp).

#include "zub/ecs/world.hpp"
#include "zub/editor/ui/ui_values.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::editor::terrain_tools {

// As a lone tile at offset (0, 0), or from the group's field when stitched (unchanged
// when its edges cannot be stitched).
void regenerate_terrain(gamesys::terrain::Terrain& copy, const ui::TerrainHillSettings& settings,
                        const ecs::World& world, ecs::Entity entity, bool stitched);

}  // namespace zub::editor::terrain_tools
