/*
 * Vectors, rotations and matrices are plain data with public fields, and the free functions after
 * them return new values and leave their inputs alone. Products of quaternions and of matrices
 * both read right to left: the rightmost factor acts first. No function checks its input, so a
 * zero length or a NaN passes into the result, and is_finite lets a caller test what came out.
 */
#pragma once
// Small value types shared by every module: vectors of f32, a quaternion
// (x, y, z, w with w the scalar part) and a 4x4 matrix stored as four columns
// (element of row r, column c at m[4*c + r]; column 3 holds the translation).

#include <cmath>

namespace zub {

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // Multiplies part by part, as a scale per axis does; dot and cross are the other products.
  constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  // Index 0 gives x and 1 gives y; any other index, even a negative one, gives z.
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend constexpr bool operator==(const Vec4&, const Vec4&) = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  friend constexpr bool operator==(const Quat&, const Quat&) = default;
  static constexpr Quat identity() { return {0, 0, 0, 1}; }
};

struct Mat4 {
  // Column order; identity by default.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static constexpr Mat4 identity() { return {}; }
  // at(0, 3) is m[12], the x of the translation. Neither index is checked.
  constexpr float& at(int row, int col) { return m[4 * col + row]; }
  constexpr float at(int row, int col) const { return m[4 * col + row]; }
  // Exact comparison: a NaN entry makes a matrix unequal even to itself.
  friend constexpr bool operator==(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i)
      if (a.m[i] != b.m[i]) return false;
    return true;
  }
};

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order sets the sign: x cross y gives (0, 0, 1), y cross x gives (0, 0, -1).
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The squares overflow to infinity once a part passes about 1.8e19, although the length itself
// would fit in a float.
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
// Multiplies by the reciprocal of the length; a zero vector gives non-finite parts.
inline Vec3 normalize(Vec3 v) { return v * (1.0f / length(v)); }
inline bool is_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool is_finite(Quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Hamilton product a * b (b applied first).
constexpr Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The axis must have length 1 for the quaternion to have length 1. A half turn about z gives s = 1
// and about (0, 0, 1, 0).
inline Quat quat_from_axis_angle(Vec3 axis, float radians) {
  float s = std::sin(radians * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f)};
}
// v' = v(w^2 - b.b) + 2b(b.v) + 2w(b x v)
constexpr Vec3 rotate(Quat q, Vec3 v) {
  Vec3 b{q.x, q.y, q.z};
  // A q of length n also scales the result by n * n. With q = (0, 0, 1, 0) and v = (1, 0, 0) only
  // the first term is left: v * (0 - 1) = (-1, 0, 0).
  return v * (q.w * q.w - dot(b, b)) + b * (2.0f * dot(b, v)) + cross(b, v) * (2.0f * q.w);
}

constexpr Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      // Entry (row, c) is row `row` of a against column c of b.
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[4 * k + row] * b.m[4 * c + k];
      r.m[4 * c + row] = s;
    }
  return r;
}
// Takes p's fourth part as 1 and ignores the matrix's bottom row, so there is no perspective
// divide.
constexpr Vec3 transform_point(const Mat4& m, Vec3 p) {
  return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
          m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
          m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}
// Leaves out column 3, so moving an object does not change its directions.
constexpr Vec3 transform_vector(const Mat4& m, Vec3 v) {
  return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z,
          m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
          m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}
constexpr Vec3 translation_of(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

}  // namespace zub
