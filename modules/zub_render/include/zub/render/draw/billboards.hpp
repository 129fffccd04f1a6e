#pragma once
// Live particles and fog puffs as camera-facing quads in the blend list.

#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/render/draw/draw_items.hpp"

namespace zub::render {

// The camera's world right, up and back axes from the view matrix.
struct BillboardBasis {
  Vec3 right{1, 0, 0};
  Vec3 up{0, 1, 0};
  Vec3 back{0, 0, 1};
};
BillboardBasis billboard_basis(const Mat4& view);

void gather_fog_billboards(const ecs::World& world, const SceneView& view, std::vector<BlendEntry>& out);
void gather_particle_billboards(const ecs::World& world, const SceneView& view, std::vector<BlendEntry>& out);

}  // namespace zub::render
