/*
 * Builds matrices from a Transform and takes them apart again, and converts rotations between
 * quaternions, Euler degrees and look-at directions. A Mat4 holds its columns one after another,
 * four floats each, with the translation in the last. Quaternions pass through unit_rotation on
 * the way to a matrix; on the way back quat_from_axes makes them, and its callers test the result
 * for finite values before storing it.
 */
#include "zub/scene/transform.hpp"

#include <cmath>

#include "zub/core/matrix.hpp"

namespace zub::scene {
namespace {

constexpr float degrees_per_radian = 57.29578f;
constexpr float radians_per_degree = 0.017453292f;
// Below this the rotated X axis points (almost) straight along Z: the gimbal case.
constexpr float gimbal_threshold = 1.9073486e-6f;

Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

}  // namespace

bool is_finite(const Mat4& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// An infinite or NaN component also returns q unchanged, so the result can still be non-finite.
// [0.7, 0.7, 0, 0] has a squared length of 0.98 and stays; [2, 0, 0, 0] has 4 and becomes [1, 0,
// 0, 0].
Quat unit_rotation(Quat q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double squared = x * x + y * y + z * z + w * w;
  // Rotations typed to a couple of digits stay as written; nothing tells the direction
  // of one of length zero.
  if (!(squared > 0.0) || !std::isfinite(squared) || std::fabs(squared - 1.0) <= unit_rotation_tolerance) return q;
  const double inverse = 1.0 / std::sqrt(squared);
  return {static_cast<float>(x * inverse), static_cast<float>(y * inverse), static_cast<float>(z * inverse),
          static_cast<float>(w * inverse)};
}

Mat4 rotation_matrix(Quat q) {
  q = unit_rotation(q);
  float x = q.x, y = q.y, z = q.z, w = q.w;
  Mat4 r;
  r.m[0] = 1 - 2 * (y * y + z * z);
  r.m[1] = 2 * (x * y + z * w);
  r.m[2] = 2 * (x * z - y * w);
  r.m[4] = 2 * (x * y - z * w);
  r.m[5] = 1 - 2 * (x * x + z * z);
  r.m[6] = 2 * (y * z + x * w);
  r.m[8] = 2 * (x * z + y * w);
  r.m[9] = 2 * (y * z - x * w);
  r.m[10] = 1 - 2 * (x * x + y * y);
  return r;
}

Mat4 transform_matrix(const Transform& t) {
  Mat4 m = rotation_matrix(t.rotation);
  const float s[3] = {t.scale.x, t.scale.y, t.scale.z};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m.m[4 * c + r] *= s[c];
  m.m[12] = t.translation.x;
  m.m[13] = t.translation.y;
  m.m[14] = t.translation.z;
  return m;
}

// For finite axes the branches pick a component that keeps t, four times its square, at 1 or more,
// so the root and division hold up near half turns, where w nears zero. Identity gives s = 2, t =
// 4, r = 0.25 and so w = 1.
Quat quat_from_axes(Vec3 X, Vec3 Y, Vec3 Z) {
  // Which branch is taken decides between q and -q.
  if (Z.z <= 0) {
    float d = Y.y - X.x;
    if (d <= 0) {
      float t = 1 - Z.z - d, r = 0.5f / std::sqrt(t);
      return {t * r, (X.y + Y.x) * r, (X.z + Z.x) * r, (Y.z - Z.y) * r};
    }
    float t = 1 - Z.z + d, r = 0.5f / std::sqrt(t);
    return {(X.y + Y.x) * r, t * r, (Y.z + Z.y) * r, (Z.x - X.z) * r};
  }
  float s = Y.y + X.x;
  if (s <= 0) {
    float t = 1 + Z.z - s, r = 0.5f / std::sqrt(t);
    return {(X.z + Z.x) * r, (Y.z + Z.y) * r, t * r, (X.y - Y.x) * r};
  }
  float t = 1 + Z.z + s, r = 0.5f / std::sqrt(t);
  return {(Y.z - Z.y) * r, (Z.x - X.z) * r, (X.y - Y.x) * r, t * r};
}

Transform transform_from_matrix(const Mat4& m) {
  Vec3 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2);
  float det = dot(c0, cross(c1, c2));
  // Column lengths lose the sign of a mirror, so the determinant supplies it, on X. A scale of {1,
  // -1, 1} comes back as {-1, 1, 1} with a half turn about Z: the same matrix.
  float sign = std::signbit(det) ? -1.0f : 1.0f;
  Transform t;
  t.translation = column(m, 3);
  if (!zub::is_finite(t.translation)) t.translation = {0, 0, 0};
  Vec3 scale{sign * length(c0), length(c1), length(c2)};
  bool degenerate = !zub::is_finite(scale) || scale.x == 0 || scale.y == 0 || scale.z == 0;
  if (!degenerate) {
    Quat q = quat_from_axes(c0 * (1.0f / scale.x), c1 * (1.0f / scale.y), c2 * (1.0f / scale.z));
    if (zub::is_finite(q)) {
      t.rotation = q;
      t.scale = scale;
      return t;
    }
  }
  // A zero axis has no direction: keep the placement, drop rotation and scale.
  t.rotation = Quat::identity();
  t.scale = {1, 1, 1};
  return t;
}

void transform_look_at(Transform& t, Vec3 target, Vec3 up) {
  Vec3 v = target - t.translation;
  float inv = 1.0f / length(v);
  // A zero distance makes inv infinite, and one too long to measure makes it zero.
  if (!(std::isfinite(inv) && inv > 0)) return;
  Vec3 f = v * inv;
  // An up vector that is zero or along the direction gives no side axis; rather
  // than lose the aim, borrow the first usable of -Z and +X as up.
  Vec3 s{};
  bool found = false;
  for (Vec3 candidate : {up, Vec3{0, 0, -1}, Vec3{1, 0, 0}}) {
    Vec3 side = cross(f, normalize(candidate));
    if (zub::is_finite(side) && length(side) > 1e-4f) {
      s = normalize(side);
      found = true;
      break;
    }
  }
  if (!found) {
    t.rotation = Quat::identity();
    return;
  }
  Vec3 u = cross(s, f);
  // The rows of the matrix with columns s, u and -f are passed as axes, which describes the
  // inverse rotation; negating x, y and z at the end turns it back.
  Quat q = quat_from_axes({s.x, u.x, -f.x}, {s.y, u.y, -f.y}, {s.z, u.z, -f.z});
  if (!zub::is_finite(q)) {
    t.rotation = Quat::identity();
    return;
  }
  t.rotation = {-q.x, -q.y, -q.z, q.w};
}

Vec3 transform_euler_degrees(Quat q) {
  Mat4 R = rotation_matrix(q);
  float r00 = R.at(0, 0), r01 = R.at(0, 1), r02 = R.at(0, 2);
  float r11 = R.at(1, 1), r12 = R.at(1, 2), r21 = R.at(2, 1), r22 = R.at(2, 2);
  float cy = std::sqrt(r00 * r00 + r01 * r01);
  float y = std::atan2(r02, cy);
  float x, z;
  if (cy > gimbal_threshold) {
    x = std::atan2(-r12, r22);
    z = std::atan2(-r01, r00);
  } else {
    // With y at 90 or -90 degrees the x and z turns share an axis and only their combination
    // shows: (10, 90, 20) and (30, 90, 0) are one orientation. So z is set to zero and x takes the
    // whole turn.
    z = 0;
    x = std::atan2(r21, r11);
  }
  return {x * degrees_per_radian, y * degrees_per_radian, z * degrees_per_radian};
}

Quat quat_from_euler_degrees(Vec3 d) {
  return quat_from_axis_angle({1, 0, 0}, d.x * radians_per_degree) *
         quat_from_axis_angle({0, 1, 0}, d.y * radians_per_degree) *
         quat_from_axis_angle({0, 0, 1}, d.z * radians_per_degree);
}

Vec3 transform_right(Quat q) { return rotate(q, {1, 0, 0}); }
Vec3 transform_up(Quat q) { return rotate(q, {0, 1, 0}); }
Vec3 transform_forward(Quat q) { return rotate(q, {0, 0, -1}); }

// out is untouched when the determinant is zero or not finite, but already overwritten when the
// scaled result overflows, so read it only after true.
bool mat4_inverse(const Mat4& mat, Mat4& out) {
  float det;
  Mat4 adj = adjugate(mat, det);
  if (det == 0 || !std::isfinite(det)) return false;
  float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) out.m[i] = adj.m[i] * r;
  return is_finite(out);
}

}  // namespace zub::scene
