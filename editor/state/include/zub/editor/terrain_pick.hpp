#pragma once
// Picking the terrain tile under the pointer among the tiles stitched to a target.

#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::editor {

struct TerrainPick {
  ecs::Entity entity;
  float distance = 0;
  Vec3 point;
  Mat4 world;  // the hit tile's GlobalTransform
};

// The nearest hit among the target and the tiles of its stitch group; `best` when none is nearer.
TerrainPick nearest_stitched_terrain_hit(const ecs::World& world, const std::vector<ecs::Entity>& entities,
                                         ecs::Entity target, const render::Ray& ray, TerrainPick best);

}  // namespace zub::editor
