/*
 * Builds matrices and vertices by value and compares vectors axis by axis, with no shared state,
 * so that rig tests can write a pose as a product such as translation * turn_z, where the
 * right-hand factor acts first.
 */
#pragma once
// Small helpers shared by the rig tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/render/shapes.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"

namespace rig_test {

using namespace zub;

inline Mat4 translation(Vec3 t) {
  // Relies on a default Mat4 being the identity, since just the fourth column (column-major
  // elements 12 to 14) is written.
  Mat4 m;
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

inline Mat4 scaling(Vec3 s) {
  Mat4 m;
  m.m[0] = s.x;
  m.m[5] = s.y;
  m.m[10] = s.z;
  return m;
}

// A turn about +z; quarter turns come out exact.
inline Mat4 turn_z(float degrees) {
  double r = degrees * 3.14159265358979323846 / 180.0;
  // In double, cos of 90 degrees comes out near 6e-17, not 0; snapping values below 1e-9 removes
  // that residue.
  auto snap = [](double v) { return static_cast<float>(std::fabs(v) < 1e-9 ? 0.0 : v); };
  float c = snap(std::cos(r)), s = snap(std::sin(r));
  Mat4 m;
  m.m[0] = c;
  m.m[1] = s;
  m.m[4] = -s;
  m.m[5] = c;
  return m;
}

inline render::ModelVertex vertex(Vec3 p, Vec3 n = {0, 1, 0}) {
  return render::ModelVertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, {0.25f, 0.75f}};
}

inline Vec3 position(const render::ModelVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
inline Vec3 normal(const render::ModelVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

inline void expect_near(Vec3 actual, Vec3 expected, float tol, std::string_view what = "") {
  EXPECT_NEAR(actual.x, expected.x, tol) << what << " (x)";
  EXPECT_NEAR(actual.y, expected.y, tol) << what << " (y)";
  EXPECT_NEAR(actual.z, expected.z, tol) << what << " (z)";
}

}  // namespace rig_test
