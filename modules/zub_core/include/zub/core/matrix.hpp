/*
 * Inverts a 4x4 matrix in two steps: adjugate builds the unscaled inverse together with the
 * determinant, and general_inverse divides one by the other. A caller that wants to handle a
 * singular matrix itself can call adjugate and look at the determinant before any division.
 * transform4 applies a matrix with all four rows, which the point and vector transforms of
 * math.hpp do not.
 */
#pragma once
// The general 4x4 inverse (cofactors over the determinant), for planners that
// must not depend on the renderer.

#include "zub/core/math.hpp"

namespace zub {

// The transposed cofactors, unscaled; `det` receives the determinant.
inline Mat4 adjugate(const Mat4& a, float& det) {
  // m reads the input and inv writes the separate result r, both in column order, so no cofactor
  // reads an entry already overwritten.
  const float* m = a.m;
  Mat4 r;
  float* inv = r.m;
  // The entries are filled a row of the result at a time. This first row (0, 4, 8, 12) uses only
  // columns 1 to 3 of the input; each later row leaves out the input column of its own number.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Column 0 of the input against row 0 of the result, so it must come after those four entries
  // are set. For a diagonal of 2, 4, 5, 1, inv[0] is 4 * 5 * 1 = 20 and det is 2 * 20 = 40.
  det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  return r;
}

// Cofactor inverse; a singular matrix gives non-finite entries.
inline Mat4 general_inverse(const Mat4& a) {
  float det;
  Mat4 r = adjugate(a, det);
  // Continuing that diagonal, s is 1/40 and the first entry becomes 20 / 40 = 0.5, the inverse of
  // 2. A determinant so small that its reciprocal overflows also gives non-finite entries.
  float s = 1.0f / det;
  for (float& v : r.m) v *= s;
  return r;
}

// (x, y, z, w) times the matrix.
inline Vec4 transform4(const Mat4& m, Vec4 p) {
  // The result is not divided by its w; after a projection the caller does that. With a bottom row
  // of (0, 0, 0, 1), w = 1 gives what transform_point gives and w = 0 what transform_vector gives.
  return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12] * p.w,
          m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13] * p.w,
          m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14] * p.w,
          m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15] * p.w};
}

}  // namespace zub
