/*
 * Binds mesh vertices to rig volumes and moves them with those volumes. Weights come from the
 * distance between a rest vertex and each volume's shape, at most four per vertex and normalised.
 * Each volume's movement since rest becomes a record holding a matrix and a dual quaternion, and
 * the deform step blends these records by the weights. A weight slot names its volume by list
 * position only, so weights and records must be built from the same volumes in the same order.
 * Nothing is kept between calls.
 */
#include "zub/rigg/skin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <variant>

#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"

namespace zub::rigg {
namespace {

Vec3 position_of(const render::ModelVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 normal_of(const render::ModelVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }
Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

Quat conj(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
float dot4(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quat scaled(Quat q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
void add_to(Quat& a, Quat b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  a.w += b.w;
}
Quat normalized(Quat q) { return scaled(q, 1.0f / std::sqrt(dot4(q, q))); }

// The rigid motion of a unit dual quaternion applied to a point.
Vec3 dual_transform(Quat real, Quat dual, Vec3 p) {
  // The dual part holds half the translation times the rotation, so the conjugate takes the
  // rotation out again and the factor 2 restores the length. A shift of 2 along x without rotation
  // is stored as dual x = 1 and comes back as 2.
  Quat t = dual * conj(real);
  return rotate(real, p) + Vec3{t.x, t.y, t.z} * 2.0f;
}

Vec3 apply_normal_matrix(const std::array<float, 9>& n, Vec3 v) {
  return {n[0] * v.x + n[3] * v.y + n[6] * v.z, n[1] * v.x + n[4] * v.y + n[7] * v.z,
          n[2] * v.x + n[5] * v.y + n[8] * v.z};
}

// Inner size of a shape: how deep inside its weight reaches 2.
float inner_size(const RigShape& shape) {
  struct Visit {
    float operator()(const gamesys::rig::RigSphere& s) const { return s.radius; }
    float operator()(const gamesys::rig::RigCapsule& c) const { return c.radius; }
    float operator()(const gamesys::rig::RigBox& b) const {
      // The thinnest side decides: a box of size (1, 2, 3) gives 0.5, the depth of its centre
      // below the nearest faces.
      return std::min(b.size.x, std::min(b.size.y, b.size.z)) * 0.5f;
    }
  };
  return std::visit(Visit{}, shape);
}

// The mean length of the rest matrix's three axes: the volume's rest scale.
float rest_scale(const Mat4& rest) {
  // Shape distances are measured in the volume's local space; this factor brings them to owner
  // units, where falloff applies. With uneven axes it is an average, not an exact distance.
  return (length(column(rest, 0)) + length(column(rest, 1)) + length(column(rest, 2))) / 3.0f;
}

// volume_weight with the rest scale worked out once per volume.
float scaled_weight(const SkinVolume& volume, const Mat4& inverse_rest, float s, Vec3 p) {
  Vec3 q = transform_point(inverse_rest, p);
  float dist = gamesys::rig_shape_distance(volume.shape, q);
  float d = dist * s;
  float f;
  if (d <= 0) {
    float inner = std::max(inner_size(volume.shape), 0.001f);
    // The scale cancels out here, so depth counts relative to the shape itself: 0.25 deep in a
    // sphere of radius 0.5 gives 1.5. At the surface this branch and the falloff branch both give
    // 1, so the weight does not jump.
    f = 1.0f + std::min(-d / (s * inner), 1.0f);
  } else {
    // With a falloff of 0.15, a point 0.075 outside gives u = 0.5 and weight 0.5; from 0.15 on it
    // is 0. The lower bound keeps a falloff of zero from dividing by zero.
    float u = std::clamp(1.0f - d / std::max(volume.falloff, 0.0001f), 0.0f, 1.0f);
    f = u * u * (3.0f - 2.0f * u);
  }
  return std::clamp(volume.influence, 0.0f, 1.0f) * f;
}

// Total order of IEEE floats as a signed integer key.
std::int32_t total_order_key(float f) {
  std::int32_t i;
  static_assert(sizeof i == sizeof f);
  __builtin_memcpy(&i, &f, sizeof i);
  // For a negative float the mask flips every bit but the sign, because larger magnitudes must
  // sort lower. So -0.0 becomes -1, just below +0.0 at 0, and NaNs get a fixed place instead of
  // failing each comparison.
  return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

std::int32_t grid_coordinate(float v) {
  float scaled = v * 10000.0f;
  if (std::isnan(scaled)) return 0;
  float r = std::round(scaled);  // halves away from zero
  // As a float, 2147483647 rounds up to 2^31, so >= catches each value the cast below could not
  // hold; casting such a value is undefined behaviour.
  if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// Positions are equal when they round to the same grid cell: 0.12336 and 0.12344 both give 1234,
// while 0.12346 gives 1235 although it lies closer to 0.12344.
struct GridKey {
  std::int32_t x, y, z;
  friend bool operator==(const GridKey&, const GridKey&) = default;
};
// Coordinates pass through uint32 so that a negative one does not fill the high bits with its
// sign. Collisions cost only time, since GridKey equality decides.
struct GridHash {
  std::size_t operator()(const GridKey& k) const {
    std::uint64_t h = static_cast<std::uint32_t>(k.x);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.y);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.z);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }
};

// Linear blend of the vertex's weighted records; false when no weight counts.
bool blend_linear(const VertexWeights& w, std::span<const SkinRecord> records, Vec3 p, Vec3 n, Vec3& out_p,
                  Vec3& out_n) {
  // The sums are not divided by the total, so the weights have to add up to 1 beforehand.
  Vec3 sp{}, sn{};
  float total = 0;
  for (const WeightSlot& s : w.slots) {
    if (!(s.weight > 0) || s.index >= records.size()) continue;
    const SkinRecord& r = records[s.index];
    sp += transform_point(r.matrix, p) * s.weight;
    sn += apply_normal_matrix(r.normal_matrix, n) * s.weight;
    total += s.weight;
  }
  // The outputs are left untouched here, so the caller's starting values stand.
  if (!(total > 0)) return false;
  out_p = sp;
  out_n = sn;
  return true;
}

VertexWeights weights_with_scales(Vec3 p, std::span<const SkinVolume> volumes, std::span<const Mat4> inverses,
                                  std::span<const float> scales) {
  // At most four slots are kept; the candidate list is small and lives on the stack
  // for typical rigs, so a sorted insertion of the best four does the stable sort.
  WeightSlot best[4];
  std::size_t kept = 0;
  std::size_t n = std::min({volumes.size(), inverses.size(), scales.size()});
  for (std::size_t i = 0; i < n; ++i) {
    float w = scaled_weight(volumes[i], inverses[i], scales[i], p);
    // Written as a negated test so that a NaN weight, as a rest scale of zero produces, is dropped
    // too.
    if (!(w > 0.00001f)) continue;
    // Insert after every kept weight that is not smaller: equal weights keep volume order.
    std::size_t at = kept;
    while (at > 0 && total_order_key(best[at - 1].weight) < total_order_key(w)) --at;
    if (at >= 4) continue;
    // With four kept, the shift overwrites the weakest: 0.9, 0.5, 0.3, 0.2 and a new 0.4 become
    // 0.9, 0.5, 0.4, 0.3.
    std::size_t end = std::min<std::size_t>(kept, 3);
    for (std::size_t k = end; k > at; --k) best[k] = best[k - 1];
    best[at] = WeightSlot{static_cast<std::uint16_t>(i), w};
    if (kept < 4) ++kept;
  }
  VertexWeights out;
  // A point beyond the reach of all volumes follows the nearest one fully instead of staying
  // behind when the rig moves. Without volumes the slots stay zero.
  if (kept == 0) {
    if (n == 0) return out;
    out.slots[0] = {static_cast<std::uint16_t>(nearest_volume(p, volumes, inverses)), 1.0f};
    return out;
  }
  float sum = 0;
  for (std::size_t k = 0; k < kept; ++k) sum += best[k].weight;
  // Raw weights of 1.5 and 0.5 become 0.75 and 0.25; both blends count on this sum of 1.
  for (std::size_t k = 0; k < kept; ++k) out.slots[k] = {best[k].index, best[k].weight / sum};
  return out;
}

}  // namespace

Mat4 inverse_or_identity(const Mat4& m) {
  Mat4 out;
  if (!scene::mat4_inverse(m, out)) return Mat4::identity();
  return out;
}

float volume_weight(const SkinVolume& volume, const Mat4& inverse_rest, Vec3 p) {
  return scaled_weight(volume, inverse_rest, rest_scale(volume.rest), p);
}

// Distances are compared in each volume's own units, so a volume with rest scale 10 that lies 5
// owner units away counts as 0.5 and beats an unscaled one at 1. An empty list gives 0, which is
// no valid index, so callers check for that first.
std::size_t nearest_volume(Vec3 p, std::span<const SkinVolume> volumes, std::span<const Mat4> inverses) {
  std::size_t best = 0;
  std::int32_t best_key = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = 0; i < volumes.size() && i < inverses.size(); ++i) {
    float d = gamesys::rig_shape_distance(volumes[i].shape, transform_point(inverses[i], p));
    std::int32_t key = total_order_key(d);
    if (i == 0 || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  return best;
}

// Works out all rest scales again on each call, which suits single points; compute_vertex_weights
// does it once for a whole mesh.
VertexWeights vertex_weights(Vec3 p, std::span<const SkinVolume> volumes, std::span<const Mat4> inverses) {
  std::vector<float> scales;
  scales.reserve(volumes.size());
  for (const SkinVolume& v : volumes) scales.push_back(rest_scale(v.rest));
  return weights_with_scales(p, volumes, inverses, scales);
}

std::vector<VertexWeights> compute_vertex_weights(std::span<const render::ModelVertex> vertices,
                                                  std::span<const SkinVolume> volumes) {
  std::vector<VertexWeights> out(vertices.size());
  if (volumes.empty()) return out;
  std::vector<Mat4> inverses;
  inverses.reserve(volumes.size());
  std::vector<float> scales;
  scales.reserve(volumes.size());
  for (const SkinVolume& v : volumes) {
    inverses.push_back(inverse_or_identity(v.rest));
    scales.push_back(rest_scale(v.rest));
  }
  std::unordered_map<GridKey, std::size_t, GridHash> seen;  // first vertex of each position
  seen.reserve(vertices.size() / 2 + 1);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    Vec3 p = position_of(vertices[i]);
    GridKey key{grid_coordinate(p.x), grid_coordinate(p.y), grid_coordinate(p.z)};
    // The map keeps the index of the first vertex in a cell, and that index is below i, so its
    // weights are already filled in. Sharing them makes vertices split at a seam move together, so
    // the surface does not open there.
    auto [it, fresh] = seen.try_emplace(key, i);
    out[i] = fresh ? weights_with_scales(p, volumes, inverses, scales) : out[it->second];
  }
  return out;
}

SkinRecord prepare_skin_record(const Mat4& m) {
  SkinRecord r;
  r.matrix = m;
  Vec3 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2), t = column(m, 3);
  float det = dot(c0, cross(c1, c2));
  float s0 = length(c0);
  // A mirroring matrix is no rotation, so the flip is moved into the first scale. For diag(-1, 1,
  // 1) s0 is -1, the axes left over form the identity, and has_scale becomes true.
  if (det < 0) s0 = -s0;
  if (std::isnan(det)) s0 = std::numeric_limits<float>::quiet_NaN();
  float s1 = length(c1), s2 = length(c2);

  Vec3 x = c0 / s0, y = c1 / s1, z = c2 / s2;
  // m(j, i): component i of column j.
  float m00 = x.x, m01 = x.y, m02 = x.z;
  float m10 = y.x, m11 = y.y, m12 = y.z;
  float m20 = z.x, m21 = z.y, m22 = z.z;
  Quat q;
  // Each branch picks a quaternion component whose rr is at least 1, which keeps the root away
  // from zero. A half turn about z has m00 = m11 = -1 and m22 = 1: the z branch gets rr = 4 and q
  // = (0, 0, 1, 0), where the w branch would have rr = 0.
  if (m22 <= 0) {
    float dif10 = m11 - m00;
    if (dif10 <= 0) {
      float rr = 1.0f - m22 - dif10, g = 0.5f / std::sqrt(rr);
      q = {rr * g, (m01 + m10) * g, (m02 + m20) * g, (m12 - m21) * g};
    } else {
      float rr = 1.0f - m22 + dif10, g = 0.5f / std::sqrt(rr);
      q = {(m01 + m10) * g, rr * g, (m12 + m21) * g, (m20 - m02) * g};
    }
  } else {
    float sum10 = m11 + m00;
    if (sum10 <= 0) {
      float rr = 1.0f + m22 - sum10, g = 0.5f / std::sqrt(rr);
      q = {(m02 + m20) * g, (m12 + m21) * g, rr * g, (m01 - m10) * g};
    } else {
      float rr = 1.0f + m22 + sum10, g = 0.5f / std::sqrt(rr);
      q = {(m12 - m21) * g, (m20 - m02) * g, (m01 - m10) * g, rr * g};
    }
  }
  r.real = normalized(q);
  r.dual = scaled(Quat{t.x, t.y, t.z, 0} * r.real, 0.5f);

  // Cross products over the determinant are the columns of the inverse transpose, which keeps
  // normals perpendicular under uneven scale. For diag(2, 1, 1) the normal (1, 1, 0) becomes (0.5,
  // 1, 0).
  Vec3 n0 = cross(c1, c2) / det, n1 = cross(c2, c0) / det, n2 = cross(c0, c1) / det;
  r.normal_matrix = {n0.x, n0.y, n0.z, n1.x, n1.y, n1.z, n2.x, n2.y, n2.z};
  float worst = std::max(std::fabs(s0 - 1.0f), std::max(std::fabs(s1 - 1.0f), std::fabs(s2 - 1.0f)));
  r.has_scale = worst > 0.0001f;
  return r;
}

std::vector<SkinRecord> skin_records(const ecs::World& world, ecs::Entity owner, std::span<const VolumeRest> volumes) {
  Mat4 owner_matrix;
  if (auto g = world.get<scene::GlobalTransform>(owner)) owner_matrix = g->matrix;
  Mat4 owner_inverse = inverse_or_identity(owner_matrix);
  std::vector<SkinRecord> out;
  out.reserve(volumes.size());
  for (const VolumeRest& v : volumes) {
    Mat4 placed;
    if (auto g = world.get<scene::GlobalTransform>(v.entity)) placed = g->matrix;
    // Read from right to left: rest owner space to volume space, to the world, to present owner
    // space. A volume resting at x = 1 and now at x = 3 takes a point at 1.5 to 0.5 and then to
    // 3.5. The GlobalTransforms are read as stored, so they must be up to date before the call.
    out.push_back(prepare_skin_record(owner_inverse * placed * inverse_or_identity(v.rest)));
  }
  return out;
}

std::vector<render::ModelVertex> deform_vertices(std::span<const render::ModelVertex> vertices,
                                                 std::span<const VertexWeights> weights,
                                                 std::span<const SkinRecord> records, bool preserve_volume) {
  std::size_t n = std::min(vertices.size(), weights.size());
  // Starts as a copy because only position and normal are rewritten below.
  std::vector<render::ModelVertex> out(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const render::ModelVertex& v = vertices[i];
    const VertexWeights& w = weights[i];
    Vec3 p = position_of(v), nrm = normal_of(v);
    Vec3 out_p = p, out_n = nrm;

    if (!preserve_volume) {
      blend_linear(w, records, p, nrm, out_p, out_n);
    } else {
      Quat b{0, 0, 0, 0}, a{0, 0, 0, 0};
      Vec3 correction{};
      float total = 0;
      const SkinRecord* first = nullptr;
      for (const WeightSlot& s : w.slots) {
        if (!(s.weight > 0) || s.index >= records.size()) continue;
        const SkinRecord& r = records[s.index];
        // q and -q are the same rotation, but summed with opposite signs they cancel out. Each
        // record is therefore turned to the side of the first one counted, its dual part with it.
        float sign = (first && dot4(r.real, first->real) < 0) ? -1.0f : 1.0f;
        if (!first) first = &r;
        add_to(b, scaled(r.real, sign * s.weight));
        add_to(a, scaled(r.dual, sign * s.weight));
        total += s.weight;
        // Adds back what the rigid motion leaves out: for a pure scale of 2, a point at x = 1 goes
        // to 2 by the matrix and to 1 by the dual quaternion, so the correction is 1 times the
        // weight.
        if (r.has_scale) correction += (transform_point(r.matrix, p) - dual_transform(r.real, r.dual, p)) * s.weight;
      }
      if (total > 0) {
        float len = std::sqrt(dot4(b, b));
        // Rotations that nearly cancel leave no direction to normalise, so this vertex takes the
        // linear blend.
        if (len < 0.000001f) {
          blend_linear(w, records, p, nrm, out_p, out_n);
        } else {
          Quat q = scaled(b, 1.0f / len), d = scaled(a, 1.0f / len);
          out_p = dual_transform(q, d, p) + correction;
          out_n = rotate(q, nrm);
        }
      }
    }

    float inv = 1.0f / length(out_n);
    // A blended normal of zero, infinite or NaN length cannot be normalised; the rest normal is
    // used unchanged.
    if (!(std::isfinite(inv) && inv > 0)) out_n = nrm;
    else out_n = out_n * inv;
    render::ModelVertex& o = out[i];
    o.position[0] = out_p.x;
    o.position[1] = out_p.y;
    o.position[2] = out_p.z;
    o.normal[0] = out_n.x;
    o.normal[1] = out_n.y;
    o.normal[2] = out_n.z;
  }
  return out;
}

}  // namespace zub::rigg
