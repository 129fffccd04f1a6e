// Welding, pairing and classification of caster-mesh edges.
#include "zub/shadow/adjacency.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

namespace zub::shadow {

namespace {

// Grid cell of a position. Only equal cells weld, so two very close points on either side of a
// cell border stay separate vertices.
struct WeldKey {
  int64_t x, y, z;
  friend bool operator==(const WeldKey&, const WeldKey&) = default;
};
struct WeldHash {
  size_t operator()(const WeldKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

// Nearest integer, halves away from zero, saturated to the i64 range.
int64_t quantise(float value) {
  float r = std::round(value);
  // NaN and out-of-range values must be caught before the cast, which is undefined for them. The
  // limit is 2^63, as the largest int64_t has no exact float.
  if (std::isnan(r)) return 0;
  if (r >= 9.2233720368547758e18f) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// One face's use of an edge. The key is built from welded ids so that faces with separate vertices
// at a seam still meet, while from and to stay input indices in the face's winding order.
struct EdgeUse {
  uint64_t key;  // smaller welded id in the high word
  uint32_t face;
  uint32_t from;
  uint32_t to;
  bool ascending;
};

}  // namespace

std::string to_string(const AdjacencyReport& r) {
  return fmt::format(
      "AdjacencyReport {{ input_triangles: {}, degenerate_triangles: {}, open_edges: {}, nonmanifold_edges: {}, "
      "flipped_pairs: {}, welded_vertices: {} }}",
      r.input_triangles, r.degenerate_triangles, r.open_edges, r.nonmanifold_edges, r.flipped_pairs,
      r.welded_vertices);
}

// Works in three passes: bounds set the weld cell size, triangles are welded and filtered, then
// the edges of the kept faces are sorted and paired.
Adjacency build_adjacency(std::span<const Vec3> positions, std::span<const uint32_t> indices) {
  Adjacency out;
  const uint32_t triples = static_cast<uint32_t>(indices.size() / 3);
  if (indices.empty()) return out;

  constexpr float big = std::numeric_limits<float>::max();
  Vec3 lo{big, big, big}, hi{-big, -big, -big};
  for (uint32_t index : indices) {
    if (index >= positions.size() || !finite(positions[index])) continue;
    const Vec3 p = positions[index];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // Still inverted when no index gave a finite position, so every triangle counts as degenerate.
  if (lo.x > hi.x) {
    out.report.input_triangles = out.report.degenerate_triangles = triples;
    return out;
  }
  out.bounds_min = lo;
  out.bounds_max = hi;

  // The floor keeps the cell size above zero when all points coincide. An extent of 2 gives cells
  // of 2e-6.
  const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1e-6f});
  const float cell = extent * 1e-6f;
  const float area_limit = (extent * 1e-7f) * (extent * 1e-7f);

  std::unordered_map<WeldKey, uint32_t, WeldHash> weld;
  weld.reserve(indices.size());
  std::vector<uint32_t> welded;  // three per kept face
  out.triangles.reserve(size_t{triples} * 3);
  welded.reserve(size_t{triples} * 3);

  AdjacencyReport& report = out.report;
  report.input_triangles = triples;
  for (uint32_t t = 0; t < triples; ++t) {
    const uint32_t* tri = &indices[size_t{t} * 3];
    bool usable = true;
    for (int c = 0; c < 3; ++c)
      if (tri[c] >= positions.size() || !finite(positions[tri[c]])) usable = false;
    if (!usable) {
      ++report.degenerate_triangles;
      continue;
    }
    uint32_t ids[3];
    for (int c = 0; c < 3; ++c) {
      const Vec3 p = positions[tri[c]];
      WeldKey key{quantise(p.x / cell), quantise(p.y / cell), quantise(p.z / cell)};
      // The argument is evaluated before the insertion, so ids run 0, 1, 2 in order of first
      // appearance. Triangles rejected further down still leave their ids in the count of welded
      // vertices.
      auto [it, inserted] = weld.try_emplace(key, static_cast<uint32_t>(weld.size()));
      ids[c] = it->second;
    }
    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) {
      ++report.degenerate_triangles;
      continue;
    }
    const Vec3 p0 = positions[tri[0]];
    const Vec3 v = cross(positions[tri[1]] - p0, positions[tri[2]] - p0);
    // Written as a negated test so that a NaN area is dropped too.
    if (!(dot(v, v) > area_limit)) {
      ++report.degenerate_triangles;
      continue;
    }
    // Both lists grow together: corner c of face f sits at f * 3 + c in each. Faces are numbered
    // by kept triangles, not by input triangles.
    out.triangles.insert(out.triangles.end(), tri, tri + 3);
    welded.insert(welded.end(), ids, ids + 3);
  }
  report.welded_vertices = static_cast<uint32_t>(weld.size());

  // Every face edge once, then grouped by welded edge; the stable sort keeps
  // the uses of one edge in the order they were added (lower face first).
  const uint32_t faces = static_cast<uint32_t>(welded.size() / 3);
  std::vector<EdgeUse> uses;
  uses.reserve(size_t{faces} * 3);
  for (uint32_t f = 0; f < faces; ++f)
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t n = c == 2 ? 0 : c + 1;
      uint32_t a = welded[f * 3 + c], b = welded[f * 3 + n];
      // An edge from 7 to 3 and its neighbour's from 3 to 7 both get 3 in the high word and 7 in
      // the low; only ascending tells them apart.
      uint64_t key = (uint64_t{std::min(a, b)} << 32) | std::max(a, b);
      uses.push_back({key, f, out.triangles[f * 3 + c], out.triangles[f * 3 + n], a < b});
    }
  std::stable_sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) { return x.key < y.key; });

  out.edges.reserve(uses.size());
  for (size_t i = 0; i < uses.size();) {
    size_t j = i;
    while (j < uses.size() && uses[j].key == uses[i].key) ++j;
    const size_t count = j - i;
    const EdgeUse& first = uses[i];
    // Consistently wound neighbours walk their common edge in opposite directions. The record
    // takes its direction from the lower face.
    if (count == 2 && first.ascending != uses[i + 1].ascending) {
      out.edges.push_back({first.from, first.to, first.face, uses[i + 1].face});
    } else {
      // Every other use becomes an edge of its own with one face. Three faces on an edge add 3
      // open edges and 1 nonmanifold; two walking the same way add 2 open edges and 1 flipped
      // pair.
      for (size_t k = i; k < j; ++k) out.edges.push_back({uses[k].from, uses[k].to, uses[k].face, NO_FACE});
      report.open_edges += static_cast<uint32_t>(count);
      if (count == 2) ++report.flipped_pairs;
      if (count > 2) report.nonmanifold_edges += static_cast<uint32_t>(count - 2);
    }
    i = j;
  }
  return out;
}

std::vector<uint32_t> grid_triangles(uint32_t resolution, uint32_t step) {
  std::vector<uint32_t> out;
  if (resolution <= 1) return out;
  if (step == 0) step = 1;
  std::vector<uint32_t> lines;
  // The 64-bit counter cannot wrap when a large step is added.
  for (uint64_t v = 0; v < resolution; v += step) lines.push_back(static_cast<uint32_t>(v));
  // The last line is always kept so that the grid reaches its border: resolution 6 with step 2
  // gives 0, 2, 4 and 5.
  if (lines.back() != resolution - 1) lines.push_back(resolution - 1);
  const uint32_t r = resolution;
  out.reserve((lines.size() - 1) * (lines.size() - 1) * 6);
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    for (size_t j = 0; j + 1 < lines.size(); ++j) {
      uint32_t r0 = lines[i], r1 = lines[i + 1], c0 = lines[j], c1 = lines[j + 1];
      // With resolution 3 and step 1 the first cell gives 0, 3, 1 and 1, 3, 4. The diagonal is
      // walked both ways, so build_adjacency can pair it.
      out.insert(out.end(), {r0 * r + c0, r1 * r + c0, r0 * r + c1, r0 * r + c1, r1 * r + c0, r1 * r + c1});
    }
  return out;
}

}  // namespace zub::shadow
