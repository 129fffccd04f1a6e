#pragma once
// The scene's opaque geometry that may throw stencil shadow volumes.

#include <cstdint>
#include <optional>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/render/draw/draw_items.hpp"

namespace zub::render {

struct ModelCaster {
  Mat4 world;
  Entity entity;
  std::uint64_t variant = 0;  // frame index, deformed revision, or 0 for a shape
  std::optional<std::uint32_t> index_count;
  MeshKey mesh;
  std::uint32_t first_index = 0;
  std::uint32_t layers = 0;  // low 16 bits of the caster layers
  bool double_sided = false;
  bool dynamic = false;
  bool vertex_colored = false;
};

struct TerrainCaster {
  Mat4 world;
  Entity entity;
  std::uint32_t layers = 0;
};

struct ShadowCasters {
  std::vector<ModelCaster> models;
  std::vector<TerrainCaster> terrains;
  std::uint32_t fallback_transparent = 0;
  std::uint32_t fallback_alpha_tested = 0;
};

ShadowCasters gather_shadow_casters(const ecs::World& world, const ModelCache* models,
                                    const resource::Resources* resources);

}  // namespace zub::render
