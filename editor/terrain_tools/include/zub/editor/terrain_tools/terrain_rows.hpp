#pragma once
// The tool rows of the inspector's Terrain section: the sculpt tool and brush, the
// generator and the levels. The section places them around its size, resolution and
// colour rows and hands them its working copies; it writes them back afterwards.

#include <cstdint>

#include "zub/ecs/world.hpp"
#include "zub/editor/controls.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::editor::terrain_tools {

// Kept per entity in UI memory, not in the scene.
struct TerrainGenSettings {
  std::uint32_t seed = 1;
  float height = 6.0f;
  float roughness = 0.5f;
  friend bool operator==(const TerrainGenSettings&, const TerrainGenSettings&) = default;
};

// "SCULPT": Off, Raise, Lower, Smooth, Flatten (marks "sculpt_raise" ...), the brush's
// size and strength, and the hint while a tool is on.
void sculpt_rows(std::uint8_t& tool, float& brush_size, float& brush_strength, const Gestures& gestures,
                 bool light_theme);
// "Generate": seed and height, roughness, then "⛰ Generate hills", "🎲" and "Flatten",
// which act on `copy` at once. A stitched tile regenerates from its group's field.
void generate_rows(gamesys::terrain::Terrain& copy, TerrainGenSettings& settings, const ecs::World& world,
                   ecs::Entity entity, bool stitched);
// "Levels" (sand below, snow above) and the "Collider" switch.
void level_rows(gamesys::terrain::Terrain& copy);

// The hint under the tool row: "Left-drag to sculpt · Ctrl reverses the brush".
std::string sculpt_hint(const Gestures& gestures);
// Regenerates `copy` with the settings: as a lone tile at offset (0, 0), or from the
// group's field when stitched (unchanged when its edges cannot be stitched).
void regenerate_terrain(gamesys::terrain::Terrain& copy, const TerrainGenSettings& settings, const ecs::World& world,
                        ecs::Entity entity, bool stitched);

}  // namespace zub::editor::terrain_tools
