#pragma once
// Grass clumps scattered over a model's surface, as children of its runtime entity.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/engine/grass.hpp"
#include "zub/render/shapes.hpp"

namespace zub::engine {

using SurfaceCorners = std::array<Vec3, 3>;

// Complete index triples whose indices all name a vertex.
std::vector<SurfaceCorners> surface_triangles(std::span<const render::ModelVertex> vertices,
                                              std::span<const std::uint32_t> indices);

// Places the clumps of the prefab under `runtime`; the first failure ends it.
Result<void> cover_model_surface(ecs::World& world, ecs::Entity source, ecs::Entity runtime,
                                 const GrassSettings& settings);

}  // namespace zub::engine
