#pragma once
// Stitched terrain groups: square Terrain tiles of one size, resolution, rotation and
// scale, laid edge to edge on one grid, whose shared border samples the editor keeps
// equal. A group exists only through the name each tile carries under the ExtraData
// key "terrain_stitch_group" (a JSON string; any other value is no group).
//
//   auto tiles = collect_stitch_group(world, tile);   // no reach: the whole group
//   weld_stitch_group(world, tile, tiles);            // tile's border values win
//
// No procedure here shows a message: a tile that does not fit the base's grid simply
// drops out of the group.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/terrain.hpp"

namespace zub::editor {

// The sculpt tools are the terrain brush modes; EditorState keeps "Off" as the byte 255.
using SculptTool = gamesys::terrain::BrushMode;

inline constexpr std::string_view stitch_group_key = "terrain_stitch_group";

// One collected group member: its grid cell counted in tile sizes along the base
// tile's local x and z, its world matrix and a copy of its Terrain.
struct StitchTile {
  ecs::Entity entity;
  std::int64_t gx = 0;
  std::int64_t gz = 0;
  Mat4 world;
  gamesys::terrain::Terrain terrain;
};

// A tile sharing an edge with the tile being stitched, on side (dx, dz) of it:
// one of (1, 0), (-1, 0), (0, 1), (0, -1).
struct StitchNeighbour {
  std::int32_t dx = 0;
  std::int32_t dz = 0;
  gamesys::terrain::Terrain terrain;
};

// A world point and a radius: collect only the tiles a brush there can touch.
struct StitchReach {
  Vec3 point;
  float radius = 0;
};

// Finite, |determinant| >= 1e-8, and rebuilt from its translation, rotation and scale
// within 0.001 per column: no shear.
bool sound_transform(const Mat4& m);

// The group name, or none without ExtraData, without the key, or for a non-string value.
std::optional<std::string> terrain_stitch_group_of(const ecs::World& world, ecs::Entity entity);
// Inserts the group name of each listed entity that has one (an empty name too).
void collect_stitch_groups(const ecs::World& world, std::vector<ecs::Entity> entities, std::set<std::string>& groups);
// Both have a group name and the names are equal, byte for byte.
bool same_stitch_group(const ecs::World& world, ecs::Entity a, ecs::Entity b);
// Sets the entity's group name, keeping its other ExtraData keys.
void set_stitch_group(ecs::World& world, ecs::Entity entity, std::string_view name);
// Has a group name that some other entity with Terrain and ExtraData carries too.
bool is_stitched(const ecs::World& world, ecs::Entity entity);

// The group's tiles that lie on the base's grid, in entity order, the base at (0, 0);
// empty when the base has no name, Terrain or world matrix, an unsound matrix, a size
// <= 0 or a resolution < 2. With a reach, only the tiles within one cell plus the
// radius of the point.
std::vector<StitchTile> collect_stitch_group(const ecs::World& world, ecs::Entity base,
                                             std::optional<StitchReach> reach = std::nullopt);
// Makes every global grid vertex shared by two or more border samples take one value
// (the preferred tile's, else the first listed), then inserts every tile's Terrain.
void weld_stitch_group(ecs::World& world, ecs::Entity preferred, std::span<StitchTile> tiles);
// Brushes every group tile the stroke reaches, each in its own local space, then welds
// with the selected tile preferred. False when the selection yields no group tiles:
// the caller brushes the single terrain instead.
bool brush_stitch_group(ecs::World& world, ecs::Entity selected, Vec3 point, float radius, float amount,
                        float flatten_height, SculptTool tool);

// Heights 6.0, roughness 0.5, from the noise field the world origin anchors, so tiles
// side by side on one grid sample one continuous field.
void generate_tile_heights(gamesys::terrain::Terrain& terrain, const Mat4& world, std::uint32_t seed);
// Takes the neighbours' facing border samples and blends them inward to the centre.
// False, with the terrain unchanged, when a facing sample is not finite, two
// neighbours disagree at a shared corner, or a grid is short of samples.
bool stitch_tile_edges(gamesys::terrain::Terrain& terrain, std::span<const StitchNeighbour> neighbours);

// "Generate hills" on a stitched tile: regenerates `copy` (the section's working copy of
// the tile's Terrain) from the world-continuous field with the given settings and
// stitches it to the tile's edge neighbours and diagonal corners. A tile without a
// sound world matrix is generated as a lone tile. False, with `copy` unchanged, when
// the edges cannot be stitched.
bool regenerate_stitched_tile(const ecs::World& world, ecs::Entity tile, gamesys::terrain::Terrain& copy,
                              std::uint32_t seed, float height, float roughness);

}  // namespace zub::editor
