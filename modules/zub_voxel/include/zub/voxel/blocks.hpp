#pragma once
// Block kinds, their table, chunk array layouts and the face-culling mesher.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::voxel {

using BlockKind = std::uint8_t;

namespace block {
inline constexpr BlockKind Vacuum = 0, Regolith = 1, MoonDust = 2, Basalt = 3, Ice = 4, Frost = 5, IronOre = 6,
                           GoldOre = 7, VoidCrystal = 8, StarMoss = 9, SporeStalk = 10, Glowcap = 11, HullPlate = 12,
                           DarkHull = 13, Lamp = 14, CoreMagma = 15, CobaltOre = 16;
}

struct BlockInfo {
  std::string_view name;
  float r, g, b;  // sRGB, 0..1
  float emission;
  float mine_time;  // seconds
  float tint_jitter;
};

inline constexpr std::size_t block_kind_count = 17;
extern const std::array<BlockInfo, block_kind_count> block_table;

// Kinds with emission above zero: no ambient occlusion, drawn unlit.
constexpr bool is_glowing(BlockKind k) { return k < 16 && ((0xC900u >> k) & 1u); }

inline constexpr int chunk_size = 16;
inline constexpr std::size_t chunk_volume = 4096;
inline constexpr int padded_size = 18;
inline constexpr std::size_t padded_volume = 5832;

using ChunkBlocks = std::array<BlockKind, chunk_volume>;
using PaddedBlocks = std::array<BlockKind, padded_volume>;

constexpr std::size_t chunk_index(int x, int y, int z) { return std::size_t(x + z * 16 + y * 256); }
// Local coordinates -1..16.
constexpr std::size_t padded_index(int x, int y, int z) { return std::size_t((x + 1) + (z + 1) * 18 + (y + 1) * 324); }

struct ChunkVertex {
  float position[3];  // chunk-local
  float normal[3];
  float unused[2] = {0, 0};
};
static_assert(sizeof(ChunkVertex) == 32);

struct ChunkMesh {
  std::vector<ChunkVertex> vertices;
  std::vector<Vec3> colors;  // linear RGB, one per vertex
};

inline constexpr std::array<float, 4> ao_brightness{0.42f, 0.62f, 0.82f, 1.0f};

// Faces of solid blocks towards Vacuum, two triangles each, wound outwards, with
// per-block tint, glow and per-corner occlusion. `out` is cleared first so a
// caller can keep one buffer for many chunks.
void mesh_chunk(const PaddedBlocks& padded, std::array<std::int32_t, 3> origin, ChunkMesh& out);
inline ChunkMesh mesh_chunk(const PaddedBlocks& padded, std::array<std::int32_t, 3> origin) {
  ChunkMesh m;
  mesh_chunk(padded, origin, m);
  return m;
}

}  // namespace zub::voxel
