/*
 * Holds the look of each block kind and turns a chunk of blocks into coloured triangles.
 * mesh_chunk walks the 16x16x16 cells of a padded copy and emits two triangles for each block face
 * that touches Vacuum. A vertex colour combines the kind's linear colour, a per-block tint, its
 * emission and the shading of that corner. The padding has to hold the adjoining blocks, because
 * faces and corners on the chunk border read them.
 */
#include <cmath>

#include "zub/voxel/blocks.hpp"
#include "zub/voxel/noise.hpp"

namespace zub::voxel {

// clang-format off
const std::array<BlockInfo, block_kind_count> block_table{{
    {"Vacuum",       0.0f,  0.0f,  0.0f,  0.0f, 0.0f,  0.0f},
    {"Regolith",     0.46f, 0.43f, 0.42f, 0.0f, 0.35f, 0.1f},
    {"Moon Dust",    0.7f,  0.68f, 0.66f, 0.0f, 0.2f,  0.06f},
    {"Basalt",       0.22f, 0.21f, 0.25f, 0.0f, 0.7f,  0.08f},
    {"Ice",          0.62f, 0.84f, 0.96f, 0.0f, 0.3f,  0.05f},
    {"Frost",        0.9f,  0.95f, 1.0f,  0.0f, 0.15f, 0.03f},
    {"Iron Ore",     0.62f, 0.38f, 0.26f, 0.0f, 0.9f,  0.22f},
    {"Gold Ore",     0.92f, 0.74f, 0.28f, 0.0f, 1.0f,  0.22f},
    {"Void Crystal", 0.76f, 0.66f, 1.0f,  3.2f, 0.5f,  0.1f},
    {"Star Moss",    0.24f, 0.7f,  0.62f, 0.0f, 0.2f,  0.1f},
    {"Spore Stalk",  0.5f,  0.34f, 0.62f, 0.0f, 0.3f,  0.06f},
    {"Glowcap",      0.4f,  0.95f, 0.9f,  3.0f, 0.15f, 0.05f},
    {"Hull Plate",   0.6f,  0.62f, 0.67f, 0.0f, 0.8f,  0.02f},
    {"Dark Hull",    0.24f, 0.26f, 0.31f, 0.0f, 0.8f,  0.02f},
    {"Lamp",         1.0f,  0.8f,  0.52f, 4.0f, 0.25f, 0.0f},
    {"Core Magma",   1.0f,  0.42f, 0.12f, 3.5f, 1.2f,  0.18f},
    {"Cobalt Ore",   0.26f, 0.42f, 0.9f,  0.0f, 1.0f,  0.22f},
}};
// clang-format on

namespace {

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

struct LinearTable {
  std::array<Vec3, block_kind_count> color;
  LinearTable() {
    for (std::size_t k = 0; k < block_kind_count; ++k)
      color[k] = {srgb_to_linear(block_table[k].r), srgb_to_linear(block_table[k].g), srgb_to_linear(block_table[k].b)};
  }
};
// Converted once, on the first call, and shared by later ones; the language runs this constructor
// a single time even if several threads arrive together.
const LinearTable& linear_table() {
  static const LinearTable table;
  return table;
}

// Offsets run along the u and v axes. The second row goes round the other way, so both sides of a
// block wind counter-clockwise seen from outside.
constexpr int corner_offsets[2][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},   // s = +1
                                         {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};  // s = -1
constexpr int order_plain[6] = {0, 1, 2, 0, 2, 3};
constexpr int order_flipped[6] = {1, 2, 3, 1, 3, 0};

}  // namespace

void mesh_chunk(const PaddedBlocks& padded, std::array<std::int32_t, 3> origin, ChunkMesh& out) {
  out.vertices.clear();
  out.colors.clear();
  const LinearTable& lin = linear_table();
  auto at = [&](const int p[3]) { return padded[padded_index(p[0], p[1], p[2])]; };
  for (int y = 0; y < 16; ++y)
    for (int z = 0; z < 16; ++z)
      for (int x = 0; x < 16; ++x) {
        BlockKind kind = padded[padded_index(x, y, z)];
        if (kind == block::Vacuum) continue;
        const BlockInfo& info = block_table[kind];
        // World coordinates feed the tint hash, so a block keeps its shade whenever its chunk is
        // meshed again. The sum is unsigned because signed overflow would be undefined.
        auto wx = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[0]) + std::uint32_t(x));
        auto wy = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[1]) + std::uint32_t(y));
        auto wz = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[2]) + std::uint32_t(z));
        float f = ((unit_float(lattice_hash(0x51AB, wx, wy, wz)) - 0.5f) * 2.0f) * info.tint_jitter + 1.0f;
        // Kinds with zero emission must still multiply by 1, or they would turn black.
        float glow = info.emission > 1.0f ? info.emission : 1.0f;
        Vec3 color = lin.color[kind] * f * glow;
        bool glowing = is_glowing(kind);
        const int block[3] = {x, y, z};
        for (int t = 0; t < 3; ++t)
          for (int side = 0; side < 2; ++side) {
            int s = side == 0 ? 1 : -1;
            int q[3] = {x, y, z};
            q[t] += s;
            if (at(q) != block::Vacuum) continue;
            int u = (t + 1) % 3, v = (t + 2) % 3;
            float corner_pos[4][3];
            int level[4];
            for (int c = 0; c < 4; ++c) {
              int du = corner_offsets[side][c][0], dv = corner_offsets[side][c][1];
              int p[3] = {block[0], block[1], block[2]};
              if (s == 1) p[t] += 1;
              p[u] += du;
              p[v] += dv;
              for (int i = 0; i < 3; ++i) corner_pos[c][i] = float(p[i]);
              if (glowing) {
                level[c] = 3;
                continue;
              }
              int s1[3] = {q[0], q[1], q[2]}, s2[3] = {q[0], q[1], q[2]}, cn[3] = {q[0], q[1], q[2]};
              // Maps du 0 to -1 and du 1 to +1, towards the corner, within the layer in front of
              // the face.
              s1[u] += 2 * du - 1;
              s2[v] += 2 * dv - 1;
              cn[u] += 2 * du - 1;
              cn[v] += 2 * dv - 1;
              int a = at(s1) != 0, b = at(s2) != 0, d = at(cn) != 0;
              // Two side neighbours close the corner whatever the diagonal holds, hence 0.
              // Otherwise each neighbour costs one level: one side plus the diagonal gives 3 - 1 -
              // 0 - 1 = 1.
              level[c] = (a && b) ? 0 : 3 - a - b - d;
            }
            // Splits the quad along its brighter diagonal. Levels 2, 3, 3, 3 give 5 < 6, so the
            // cut runs from corner 1 to 3 and the dark corner 0 shades one triangle, not both.
            const int* order = level[0] + level[2] < level[1] + level[3] ? order_flipped : order_plain;
            float normal[3] = {0, 0, 0};
            normal[t] = float(s);
            for (int i = 0; i < 6; ++i) {
              int c = order[i];
              ChunkVertex vert{{corner_pos[c][0], corner_pos[c][1], corner_pos[c][2]}, {normal[0], normal[1], normal[2]}};
              out.vertices.push_back(vert);
              out.colors.push_back(color * ao_brightness[level[c]]);
            }
          }
      }
}

}  // namespace zub::voxel
