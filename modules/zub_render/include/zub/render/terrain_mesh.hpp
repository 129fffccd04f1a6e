#pragma once
// Terrain meshes, terrain grass grids, ray casts and the editor's picking.

#include <cstdint>
#include <optional>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::render {

// Position, normal, uv, linear colour: eleven f32.
struct TerrainVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float color[3];
};
static_assert(sizeof(TerrainVertex) == 44);

struct TerrainMesh {
  std::vector<TerrainVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// resolution^2 vertices and (resolution - 1)^2 x 6 indices; a terrain with fewer
// heights than resolution^2 gives an empty mesh.
TerrainMesh terrain_mesh(const gamesys::terrain::Terrain& terrain);
inline TerrainMesh build_terrain_mesh(const gamesys::terrain::Terrain& t) { return terrain_mesh(t); }

// Rows [row_begin, row_end) by columns [column_begin, column_end) of the height grid.
struct GridRect {
  std::uint32_t row_begin = 0, row_end = 0, column_begin = 0, column_end = 0;
  bool empty() const { return row_begin >= row_end || column_begin >= column_end; }
  friend bool operator==(const GridRect&, const GridRect&) = default;
};
// The cells whose mesh vertices differ between the two terrains when only heights
// changed: the changed heights and their neighbours. Empty when no height changed;
// nothing when either has no full grid or the resolutions differ.
std::optional<GridRect> changed_terrain_rect(const gamesys::terrain::Terrain& before,
                                             const gamesys::terrain::Terrain& after);
// terrain_mesh's vertices of the rectangle, row by row; nothing for a rectangle outside
// the grid or a terrain without a full grid.
std::vector<TerrainVertex> terrain_mesh_vertices(const gamesys::terrain::Terrain& terrain, const GridRect& rect);

struct TerrainGrassGrid {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  friend bool operator==(const TerrainGrassGrid&, const TerrainGrassGrid&) = default;
};
// At most 16384 cells; nothing for a degenerate terrain, matrix or spacing.
std::optional<TerrainGrassGrid> terrain_grass_grid(const gamesys::terrain::Terrain& terrain, const Mat4& world,
                                                   float spacing);

// World distance to where the ray enters the box (or leaves it, from inside).
std::optional<float> ray_box_distance(const Ray& ray, const Mat4& box, Vec3 half_extents);

struct TerrainHit {
  float distance = 0;
  Vec3 point;
};
std::optional<TerrainHit> terrain_entity_raycast(const ecs::World& world, Entity entity,
                                                 const gamesys::terrain::Terrain& terrain, const Ray& ray);

struct ModelCache;

// The nearest pickable entity under the ray (unit direction). Model boxes come from
// `models` (the renderer's cache) when it holds the file; other files are read once
// per call, however many models name them.
std::optional<Entity> pick_entity(const ecs::World& world, const Ray& ray, const ModelCache* models = nullptr);
inline std::optional<Entity> pick_entity_by_ray(const ecs::World& world, Vec3 origin, Vec3 direction) {
  return pick_entity(world, Ray{origin, direction});
}

}  // namespace zub::render
