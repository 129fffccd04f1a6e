#pragma once
// Run-time components of the shader Torvel's effects that the renderer draws.

#include <string>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/ecs/entity.hpp"

namespace zub::render {

// A water surface, rebuilt every frame from the entity's "water" data.
struct Water {
  static constexpr std::string_view type_name = "zub_render::Water";
  float width = 10.0f;
  float depth = 10.0f;
  float wave_height = 0.15f;
  float wave_speed = 1.0f;
  float opacity = 0.75f;
  float shore_width = 1.0f;
  float shore_strength = 0.8f;
  Vec3 shore_color{0.85f, 1.0f, 0.95f};  // sRGB
  friend bool operator==(const Water&, const Water&) = default;
};

// Grass grown on a terrain by the grass shader.
struct TerrainGrass {
  static constexpr std::string_view type_name = "zub_render::TerrainGrass";
  std::string shader;
  ecs::Entity terrain;
  float spacing = 0.8f;
  float length = 1.0f;
  friend bool operator==(const TerrainGrass&, const TerrainGrass&) = default;
};

}  // namespace zub::render
