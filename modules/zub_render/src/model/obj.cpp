// Plain model files drawn as one triangle list: the reader's parts placed, degenerate
// triangles dropped, flat normals where the file has none.
#include "zub/render/model/obj.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace zub::render {
namespace {

// Scale factor 1 / length, or nothing when it is not a positive finite number.
std::optional<float> unit_factor(Vec3 v) {
  float f = 1.0f / std::sqrt(dot(v, v));
  if (!(f > 0) || !std::isfinite(f)) return std::nullopt;
  return f;
}

Vec3 vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

bool is_identity(const resource::Matrix4& m) { return m == resource::identity_matrix; }

// The unit normal of the triangle at `t`, nothing for one without area (or with a
// corner that is not finite).
std::optional<Vec3> face_normal(const resource::PartGeometry& g, std::size_t t) {
  Vec3 a = vec(g.positions[g.indices[t]]), b = vec(g.positions[g.indices[t + 1]]),
       c = vec(g.positions[g.indices[t + 2]]);
  Vec3 face = cross(b - a, c - a);
  auto f = unit_factor(face);
  if (!f) return std::nullopt;
  return face * *f;
}

bool file_normal_at(const resource::PartGeometry& g, std::uint32_t i) {
  return !g.normals_made && unit_factor(vec(g.normals[i])).has_value();
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// One part's triangles appended; `count_only` only adds up the vertices it would place.
void place_part(const resource::PartGeometry& g, ObjMesh& out, std::uint64_t& placed, bool count_only) {
  // Vertex of the part's vertex i in `out`, made on first use by a corner with a normal.
  std::vector<std::uint32_t> shared;
  std::vector<bool> seen;
  if (count_only) seen.assign(g.positions.size(), false);
  else shared.assign(g.positions.size(), std::numeric_limits<std::uint32_t>::max());
  auto vertex = [&](std::uint32_t i, Vec3 n) {
    const auto& p = g.positions[i];
    const auto& uv = g.uvs[i];
    out.vertices.push_back({{p[0], p[1], p[2]}, {n.x, n.y, n.z}, {finite_or_zero(uv[0]), finite_or_zero(uv[1])}});
    return static_cast<std::uint32_t>(out.vertices.size() - 1);
  };
  for (std::size_t t = 0; t + 3 <= g.indices.size(); t += 3) {
    auto face = face_normal(g, t);
    if (!face) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      std::uint32_t i = g.indices[t + k];
      bool own = file_normal_at(g, i);
      if (count_only) {
        if (!own) ++placed;
        else if (!seen[i]) seen[i] = true, ++placed;
        continue;
      }
      if (!own) {
        out.indices.push_back(vertex(i, *face));
        continue;
      }
      if (shared[i] == std::numeric_limits<std::uint32_t>::max()) {
        Vec3 n = vec(g.normals[i]);
        shared[i] = vertex(i, n * *unit_factor(n));
      }
      out.indices.push_back(shared[i]);
    }
  }
}

template <class F>
void for_each_placed(std::span<const resource::ModelPart> parts, F&& f) {
  for (const resource::ModelPart& part : parts) {
    if (!part.geometry) continue;
    if (is_identity(part.transform)) {
      f(*part.geometry);
    } else {
      resource::PartGeometry placed = resource::placed_geometry(part);
      f(placed);
    }
  }
}

}  // namespace

Result<ObjMesh> mesh_of_parts(std::span<const resource::ModelPart> parts, std::string_view path) {
  // Counted first, so that a model past the limit is refused before its list is made
  // and the list is made in one allocation.
  ObjMesh out;
  std::uint64_t vertices = 0, indices = 0;
  for_each_placed(parts, [&](const resource::PartGeometry& g) {
    place_part(g, out, vertices, true);
    indices += g.indices.size() / 3 * 3;
  });
  if (vertices > resource::max_model_vertices) return std::unexpected(resource::too_many_model_vertices(path, vertices));
  out.vertices.reserve(vertices);
  out.indices.reserve(indices);
  for_each_placed(parts, [&](const resource::PartGeometry& g) { place_part(g, out, vertices, false); });
  if (out.indices.empty()) return fail("{}: the model has no triangles", path);
  return out;
}

Result<ObjMesh> load_plain_model(const resource::Resources& res, std::string_view path) {
  auto parts = resource::load_model(res, path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  return resource::within_model_memory(path, [&] { return mesh_of_parts(*parts, path); });
}

}  // namespace zub::render
