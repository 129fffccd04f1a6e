#pragma once
// Height-field terrain of a scene entity.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::gamesys::terrain {

// The resolutions a terrain may have; a terrain read from a file is brought into
// this range and its height list to resolution x resolution entries.
inline constexpr std::uint32_t min_resolution = 2;
inline constexpr std::uint32_t max_resolution = 1025;
inline constexpr std::uint32_t default_resolution = 129;

struct Terrain {
  static constexpr std::string_view type_name = "zub_gamesys::terrain::Terrain";
  float size = 64.0f;  // side length, centred on the entity's origin
  std::uint32_t resolution = default_resolution;  // samples along each side
  // Row after row: heights[r * resolution + c] lies at x = -size/2 + c * size/(resolution-1),
  // z = -size/2 + r * size/(resolution-1).
  std::vector<float> heights = std::vector<float>(default_resolution * default_resolution, 0.0f);
  Vec4 sand{0.86f, 0.8f, 0.62f, 1.0f};
  Vec4 grass{0.42f, 0.62f, 0.36f, 1.0f};
  Vec4 rock{0.5f, 0.46f, 0.52f, 1.0f};
  Vec4 snow{0.96f, 0.96f, 1.0f, 1.0f};
  float sand_height = -0.6f;
  float snow_height = 7.0f;
  bool collide = true;  // gets a heightfield collider
  friend bool operator==(const Terrain&, const Terrain&) = default;
};

// Fingerprint of a terrain's settings and heights (not `collide`); users compare it
// from frame to frame to notice a change. Allocates nothing.
std::uint64_t terrain_hash(const Terrain& t);

}  // namespace zub::gamesys::terrain
