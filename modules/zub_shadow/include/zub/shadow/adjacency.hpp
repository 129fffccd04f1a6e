#pragma once
// Edge adjacency of a caster mesh: welded vertices, kept triangles and, per
// welded edge, the one or two faces that share it. Pure lists; no GPU.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::shadow {

inline constexpr uint32_t NO_FACE = 0xFFFFFFFFu;

// 16 bytes, read by the extrusion shader as one uvec4.
struct AdjacencyEdge {
  uint32_t from = 0;
  uint32_t to = 0;
  uint32_t face = 0;
  uint32_t other_face = NO_FACE;
  friend bool operator==(const AdjacencyEdge&, const AdjacencyEdge&) = default;
};
static_assert(sizeof(AdjacencyEdge) == 16);

struct AdjacencyReport {
  uint32_t input_triangles = 0;
  uint32_t degenerate_triangles = 0;
  uint32_t open_edges = 0;
  uint32_t nonmanifold_edges = 0;
  uint32_t flipped_pairs = 0;
  uint32_t welded_vertices = 0;
  friend bool operator==(const AdjacencyReport&, const AdjacencyReport&) = default;
};

// "AdjacencyReport { input_triangles: 12, degenerate_triangles: 0, ... }"
std::string to_string(const AdjacencyReport& report);

struct Adjacency {
  std::vector<uint32_t> triangles;  // three input indices per kept face
  std::vector<AdjacencyEdge> edges;
  AdjacencyReport report;
  Vec3 bounds_min;
  Vec3 bounds_max;
};

Adjacency build_adjacency(std::span<const Vec3> positions, std::span<const uint32_t> indices);

// Triangles over a resolution x resolution vertex grid (row-major), every step-th line.
std::vector<uint32_t> grid_triangles(uint32_t resolution, uint32_t step);

}  // namespace zub::shadow
