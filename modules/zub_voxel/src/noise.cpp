/*
 * Supplies the noise and elementary functions that world generation is built on, written so that
 * equal inputs give equal bits on different machines. gradient_noise blends hashed gradients at
 * the eight corners of a lattice cell, and octave_sum layers it at rising frequencies. The det_
 * functions use fixed-length series in a fixed order, so regrouping a formula or changing a term
 * count can alter generated worlds.
 */
#include "zub/voxel/noise.hpp"

#include <cmath>
#include <limits>

namespace zub::voxel {

std::int32_t floor_to_i32(float v) {
  // NaN becomes 0 and large values saturate, because casting them directly would be undefined.
  if (std::isnan(v)) return 0;
  float f = std::floor(v);
  // 2^31 is exact as a float but one too large for the result, hence >=. -2^31 itself fits, hence
  // the strict < below.
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

namespace {

// The dot product with one of twelve cube-edge directions, done without multiplying. A hash of 14
// leaves 2 and gives dx - dy.
float grad_dot(std::uint32_t hash, float dx, float dy, float dz) {
  switch (hash % 12u) {
    case 0: return dx + dy;
    case 1: return dy - dx;
    case 2: return dx - dy;
    case 3: return -dx - dy;
    case 4: return dx + dz;
    case 5: return dz - dx;
    case 6: return dx - dz;
    case 7: return -dx - dz;
    case 8: return dy + dz;
    case 9: return dz - dy;
    case 10: return dy - dz;
    default: return -dy - dz;
  }
}

// Its slope and curvature are zero at 0 and 1, so neighbouring cells join without visible creases.
float fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * (t * t * t); }
float lerp(float a, float b, float t) { return (b - a) * t + a; }

}  // namespace

float gradient_noise(std::uint32_t seed, Vec3 p) {
  std::int32_t cx = floor_to_i32(p.x), cy = floor_to_i32(p.y), cz = floor_to_i32(p.z);
  float fx = p.x - std::floor(p.x), fy = p.y - std::floor(p.y), fz = p.z - std::floor(p.z);
  auto corner = [&](int a, int b, int c) {
    // Unsigned addition wraps where a saturated cell index plus 1 would overflow.
    auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) + static_cast<std::uint32_t>(a));
    auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(cy) + static_cast<std::uint32_t>(b));
    auto z = static_cast<std::int32_t>(static_cast<std::uint32_t>(cz) + static_cast<std::uint32_t>(c));
    return grad_dot(lattice_hash(seed, x, y, z), fx - float(a), fy - float(b), fz - float(c));
  };
  float u = fade(fx), v = fade(fy), w = fade(fz);
  float x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), u);
  float x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), u);
  float x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), u);
  float x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), u);
  float y0 = lerp(x00, x10, v);
  float y1 = lerp(x01, x11, v);
  return lerp(y0, y1, w);
}

float octave_sum(std::uint32_t seed, Vec3 p, int count) {
  // Factors just off powers of two keep the octaves' lattice points, where noise is zero, from
  // lining up.
  static constexpr float factor[4] = {1.0f, 2.03f, 4.1208997f, 8.365426f};
  static constexpr float weight[4] = {1.0f, 0.5f, 0.25f, 0.125f};
  float sum = 0.0f;
  for (int i = 0; i < count && i < 4; ++i) {
    float g = factor[i];
    float n = gradient_noise(seed + 1013u * static_cast<std::uint32_t>(i), {p.x * g, p.y * g, p.z * g});
    sum = i == 0 ? sum + n : sum + weight[i] * n;
  }
  // Divides by the sum of the weights used, for example 1 + 0.5 + 0.25 = 1.75, so results keep the
  // range of a single layer.
  float total = count <= 2 ? 1.5f : (count == 3 ? 1.75f : 1.875f);
  return sum / total;
}

// --- deterministic elementary functions: only + - * / and sqrt, which IEEE 754
// rounds exactly, in a fixed order.

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;

// sin on [-pi/4, pi/4] and cos on the same range, minimax-style Taylor terms.
float sin_core(float x) {
  float x2 = x * x;
  return x + x * x2 * (-1.6666667e-1f + x2 * (8.3333333e-3f + x2 * (-1.9841270e-4f + x2 * 2.7557319e-6f)));
}
float cos_core(float x) {
  float x2 = x * x;
  return 1.0f + x2 * (-0.5f + x2 * (4.1666667e-2f + x2 * (-1.3888889e-3f + x2 * 2.4801587e-5f)));
}

// Quadrant reduction in double, whose basic operations are exactly rounded too.
float trig(float xf, bool want_cos) {
  if (!std::isfinite(xf)) return std::numeric_limits<float>::quiet_NaN();
  double x = xf;
  // Picks the nearest multiple of pi/2, which leaves r within the quarter-pi range the core series
  // accept.
  double q = std::nearbyint(x / 1.5707963267948966);
  float r = static_cast<float>(x - q * 1.5707963267948966);
  long long k = static_cast<long long>(q);
  // % keeps the sign in C++, so -1 first stays -1 and the added 4 turns it into quadrant 3.
  int quadrant = static_cast<int>(((k % 4) + 4) % 4);
  // Cosine is sine a quarter turn ahead. For x = pi, q is 2, the quadrant becomes 3 and the result
  // is -cos_core(0) = -1.
  if (want_cos) quadrant = (quadrant + 1) % 4;
  switch (quadrant) {
    case 0: return sin_core(r);
    case 1: return cos_core(r);
    case 2: return -sin_core(r);
    default: return -cos_core(r);
  }
}

// log2 and exp2 in double, whose basic operations are exactly rounded as well.
double det_log2(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // exact: m in [0.5, 1)
  // Centres m around 1 so the series converges fast. For x = 8, frexp gives 0.5 and 4; this makes
  // them 1 and 3, s is 0 and the result is exactly 3.
  if (m < 0.7071067811865476) {
    m *= 2.0;
    e -= 1;
  }
  // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172
  double s = (m - 1.0) / (m + 1.0);
  double s2 = s * s;
  double term = s, sum = 0.0;
  for (int k = 1; k <= 23; k += 2) {
    sum += term / double(k);
    term *= s2;
  }
  return double(e) + 2.0 * sum * 1.4426950408889634;
}

double det_exp2(double x) {
  // The whole part becomes an exponent and the series handles just the fraction. For -1.5 that is
  // -2 and 0.5, so 1.4142 / 4 = 0.3536.
  double fi = std::floor(x);
  double t = (x - fi) * 0.6931471805599453;  // [0, ln 2)
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 16; ++k) {
    term *= t / double(k);
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(fi));
}

float atan_core(float x) {  // |x| <= 1
  // atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))) halves the argument first.
  float h = x / (1.0f + std::sqrt(1.0f + x * x));
  // h is at most about 0.414 for the allowed range, so these few terms are enough.
  float h2 = h * h;
  float s = h * (1.0f + h2 * (-0.33333333f + h2 * (0.2f + h2 * (-0.14285714f + h2 * (0.11111111f - h2 * 0.09090909f)))));
  return 2.0f * s;
}

}  // namespace

float det_sin(float x) { return trig(x, false); }
float det_cos(float x) { return trig(x, true); }

float det_pow(float base, float exponent) {
  // Zero has no logarithm, so it is answered here. The base must not be negative.
  if (base == 0.0f) return exponent > 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
  if (base == 1.0f) return 1.0f;
  return static_cast<float>(det_exp2(double(exponent) * det_log2(base)));
}

float det_atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<float>::quiet_NaN();
  if (x == 0.0f && y == 0.0f) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;
  float ax = std::fabs(x), ay = std::fabs(y);
  // Dividing the smaller by the larger keeps atan_core's argument within 0 to 1, and the divisor
  // cannot be zero because the case of two zeros has already returned.
  float a = ay <= ax ? atan_core(ay / ax) : kHalfPi - atan_core(ax / ay);
  // Mirrors into the left half: y = 1, x = -1 gives pi/4 first, then 3/4 pi.
  if (x < 0.0f) a = kPi - a;
  return y < 0.0f ? -a : a;
}

float det_asin(float x) {
  // Inputs that rounding pushed slightly past 1 get the limit value here; further down they would
  // put a negative number under the square root.
  if (x >= 1.0f) return kHalfPi;
  if (x <= -1.0f) return -kHalfPi;
  return det_atan2(x, std::sqrt((1.0f - x) * (1.0f + x)));
}

}  // namespace zub::voxel
