/*
 * Reduces world matrices and component fields to plain numbers the engine can take, replacing NaN,
 * infinite or out-of-range input instead of reporting it. The functions keep no state. A matrix
 * goes through decompose for its pose and signed scale, and floored_scale makes that scale
 * positive for the two collider functions. Only a terrain with a bad resolution gives no result.
 */
#include "convert.hpp"

#include <algorithm>
#include <cmath>

namespace zub::collider {
namespace {

using gamesys::physics::BodyKind;

// Sizes handed to the engine: at least `lo`, never NaN or infinite.
float size_at_least(float v, float lo) {
  // NaN fails both comparisons and ends up as `lo`, while plus infinity becomes the cap.
  constexpr float most = 1.0e6f;
  if (v > most) return most;
  return v >= lo ? v : lo;
}
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Matrices are stored column by column, so column 3 is the translation.
Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

// Expects orthonormal, right-handed columns. Each branch divides by the largest quaternion part,
// so `s` stays well away from zero. A half turn about y has trace -1 and takes the y branch: s =
// 4, q = (0, 1, 0, 0).
Quat quat_from_columns(Vec3 x, Vec3 y, Vec3 z) {
  float trace = x.x + y.y + z.z;
  Quat q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
  } else if (x.x > y.y && x.x > z.z) {
    float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2.0f;
    q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
  } else if (y.y > z.z) {
    float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2.0f;
    q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
  } else {
    float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2.0f;
    q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
  }
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // The negated test catches a NaN length as well as zero.
  if (!(len > 0.0f) || !std::isfinite(len)) return Quat::identity();
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

}  // namespace

Decomposed decompose(const Mat4& m) {
  Vec3 c[3] = {column(m, 0), column(m, 1), column(m, 2)};
  float sy = length(c[1]), sz = length(c[2]);
  // A negative determinant means a mirrored matrix. The sign goes to x whichever axis was
  // mirrored, and dividing by it below makes the axes right-handed: diagonal (2, -3, 4) gives
  // scale (-2, 3, 4) and a half turn about z.
  float d = dot(c[0], cross(c[1], c[2]));
  float sx = length(c[0]);
  // NaN tells no sign; storing it in `sx` makes the x axis unusable below, so it is rebuilt.
  if (std::isnan(d))
    sx = d;
  else if (d < 0.0f)
    sx = -sx;
  Decomposed out;
  out.scale = {sx, sy, sz};
  out.translation = column(m, 3);

  const float s[3] = {sx, sy, sz};
  Vec3 axis[3];
  bool usable[3];
  int missing = 0;
  for (int i = 0; i < 3; ++i) {
    usable[i] = std::isfinite(s[i]) && std::abs(s[i]) > 1e-12f;
    if (usable[i])
      axis[i] = c[i] / s[i];
    else
      ++missing;
  }
  if (missing == 1) {
    // Right-handed: x = y * z, y = z * x, z = x * y.
    if (!usable[0]) axis[0] = normalize(cross(axis[1], axis[2]));
    if (!usable[1]) axis[1] = normalize(cross(axis[2], axis[0]));
    if (!usable[2]) axis[2] = normalize(cross(axis[0], axis[1]));
  }
  out.rotation = missing > 1 ? Quat::identity() : quat_from_columns(axis[0], axis[1], axis[2]);
  if (!is_finite(out.rotation)) out.rotation = Quat::identity();
  return out;
}

Mat4 compose(Vec3 t, Quat q, Vec3 s) {
  // Undoes decompose for a matrix without shear; shear is lost there, as only column lengths are
  // kept.
  Vec3 x = rotate(q, {1, 0, 0}) * s.x;
  Vec3 y = rotate(q, {0, 1, 0}) * s.y;
  Vec3 z = rotate(q, {0, 0, 1}) * s.z;
  Mat4 m;
  m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z, m.m[3] = 0;
  m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z, m.m[7] = 0;
  m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z, m.m[11] = 0;
  m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z, m.m[15] = 1;
  return m;
}

Vec3 floored_scale(Vec3 s) {
  auto floor = [](float v) {
    float a = std::abs(v);
    return a >= 1e-4f ? a : 1e-4f;  // NaN fails the comparison
  };
  return {floor(s.x), floor(s.y), floor(s.z)};
}

// Expects `s` from floored_scale: a negative factor would drop every size to its minimum.
engine::ColliderDesc collider_desc(const gamesys::physics::Collider& c, Vec3 s, std::optional<float> dynamic_mass) {
  using namespace gamesys::physics;
  struct Make {
    Vec3 s;
    engine::Shape operator()(const BoxShape& b) const {
      return engine::Cuboid{{size_at_least(s.x * b.size.x * 0.5f, 0.001f), size_at_least(s.y * b.size.y * 0.5f, 0.001f),
                             size_at_least(s.z * b.size.z * 0.5f, 0.001f)}};
    }
    engine::Shape operator()(const SphereShape& b) const {
      return engine::Ball{size_at_least(std::max({s.x, s.y, s.z}) * b.radius, 0.001f)};
    }
    engine::Shape operator()(const CapsuleShape& b) const {
      // The component's height includes both caps, the engine's half height only the straight
      // part. Height 2 and radius 0.5 at scale 1 give h = 0.5.
      float r = size_at_least(std::max(s.x, s.z) * b.radius, 0.001f);
      // A negative or NaN height leaves a ball.
      float h = size_at_least(s.y * b.height * 0.5f - r, 0.0f);
      return engine::CapsuleY{h, r};
    }
    engine::Shape operator()(const CylinderShape& b) const {
      return engine::CylinderY{size_at_least(s.y * b.height * 0.5f, 0.001f),
                               size_at_least(std::max(s.x, s.z) * b.radius, 0.001f)};
    }
  };
  engine::ColliderDesc d;
  d.shape = std::visit(Make{s}, c.shape);
  d.offset = {finite_or(s.x * c.offset.x, 0.0f), finite_or(s.y * c.offset.y, 0.0f), finite_or(s.z * c.offset.z, 0.0f)};
  d.friction = size_at_least(c.friction, 0.0f);
  // std::clamp would pass NaN through, so it is caught first.
  d.restitution = std::isnan(c.restitution) ? 0.0f : std::clamp(c.restitution, 0.0f, 1.0f);
  d.sensor = c.trigger;
  // Layers above 31 share the top bit, since a shift by 32 or more is undefined.
  d.membership = 1u << std::min<unsigned>(c.layer, 31u);
  // Without a mass, the engine uses the shape's volume for a dynamic body.
  if (dynamic_mass) d.mass = size_at_least(*dynamic_mass, 0.001f);
  return d;
}

std::optional<engine::ColliderDesc> terrain_collider_desc(const gamesys::terrain::Terrain& t, Vec3 s) {
  std::uint32_t n = t.resolution;
  // The engine divides the extents by n - 1, so n must be at least 2.
  if (n < gamesys::terrain::min_resolution || n > gamesys::terrain::max_resolution) return std::nullopt;
  engine::Heightfield field;
  field.n = n;
  std::size_t count = static_cast<std::size_t>(n) * n;
  // A short list is padded with flat ground; extra heights lie off the grid.
  field.heights.assign(count, 0.0f);
  std::size_t given = std::min(count, t.heights.size());
  for (std::size_t i = 0; i < given; ++i) field.heights[i] = finite_or(t.heights[i], 0.0f);
  field.extent_x = size_at_least(std::abs(t.size) * s.x, 0.001f);
  field.extent_z = size_at_least(std::abs(t.size) * s.z, 0.001f);
  field.height_scale = s.y;
  engine::ColliderDesc d;
  d.shape = std::move(field);
  d.friction = 0.8f;
  d.restitution = 0.0f;
  // With every bit set, any non-zero query mask finds terrain.
  d.membership = 0xFFFFFFFFu;
  return d;
}

engine::BodyDesc body_desc(const std::optional<gamesys::physics::RigidBody>& body, const engine::Pose& pose) {
  engine::BodyDesc d;
  d.pose = pose;
  if (!body) return d;  // kinematic, engine defaults
  switch (body->kind) {
    case BodyKind::Dynamic: d.type = engine::BodyType::Dynamic; break;
    case BodyKind::Kinematic: d.type = engine::BodyType::Kinematic; break;
    case BodyKind::Static: d.type = engine::BodyType::Fixed; break;
  }
  // Negative gravity scales are kept, whereas negative damping becomes 0.
  d.gravity_scale = finite_or(body->gravity_scale, 1.0f);
  d.linear_damping = size_at_least(body->linear_damping, 0.0f);
  d.angular_damping = size_at_least(body->angular_damping, 0.0f);
  d.lock_rotation = body->lock_rotation;
  d.lock_2d = body->lock_2d;
  d.ccd = body->ccd;
  return d;
}

}  // namespace zub::collider
