#pragma once
// The seeded asteroid world: a haven plate with craters, caves, ores, flora and an
// outpost, ringed by asteroids. Same settings, same world, block for block.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/voxel/blocks.hpp"

namespace zub::voxel {

enum class AsteroidKind : std::uint8_t { Rocky = 0, Icy = 1, Metallic = 2, Geode = 3 };

struct Asteroid {
  Vec3 center;
  float radius = 0;
  std::uint32_t seed = 0;
  AsteroidKind kind = AsteroidKind::Rocky;
};

struct Crater {
  float x = 0, z = 0, radius = 0;
};

struct WorldPlan {
  std::vector<Asteroid> asteroids;  // the anchor first
  std::vector<Crater> craters;
  std::uint32_t seed = 0;
  float haven_radius = 0;
  std::uint32_t asteroid_count = 0;
  float field_radius = 0;
  float core_depth = 0;
};

using ChunkCoord = std::array<std::int32_t, 3>;

WorldPlan plan_world(std::uint32_t seed, float haven_radius, std::uint32_t asteroids, float field_radius);
bool chunk_meets_haven(const WorldPlan& plan, ChunkCoord chunk);
bool chunk_may_hold(const WorldPlan& plan, ChunkCoord chunk);
std::unique_ptr<ChunkBlocks> generate_chunk(const WorldPlan& plan, ChunkCoord chunk);
float surface_height(const WorldPlan& plan, float x, float z);

}  // namespace zub::voxel
