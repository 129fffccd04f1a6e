/*
 * Computes smooth pseudo-random noise for a point in space from a hash alone, with no table or
 * stored state, so the same point and seed give the same value. value_noise splits each coordinate
 * into a lattice cell and a weight, hashes the eight corners of the cell and blends them along x,
 * then y, then z.
 */
#include "zub/x/noise.hpp"

#include <cmath>
#include <limits>

namespace zub::x {

namespace {

constexpr std::uint64_t P1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ull;
constexpr std::uint64_t mix = 0x7FB5D329728EA185ull;
constexpr double scale = 1.1102230246251565e-16;  // 2^-53

// Converting a double outside the target's range is undefined in C++, so such values are clamped
// first and NaN becomes 0.
std::int64_t saturate(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(f);
}

struct Axis {
  std::uint64_t term0, term1;  // lattice terms of the cell and the next one
  double weight;
};

Axis axis(double c, std::uint64_t prime) {
  double fl = std::floor(c);
  double f = c - fl;
  std::uint64_t t = std::uint64_t(saturate(fl)) * prime;
  // Unsigned wrap-around makes `t + prime` the term of cell + 1, even for negative cells. The
  // weight has zero slope at both ends, which hides the cell borders: f = 0.25 gives 2.5 * 0.0625
  // = 0.15625.
  return {t, t + prime, (3.0 - 2.0 * f) * (f * f)};
}

double corner(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t q) {
  std::uint64_t h = x ^ y ^ z ^ q;
  h ^= h >> 31;
  h *= mix;
  // Both shifted parts fit in 53 bits, so the double is exact and the result lies in [0, 1).
  return double((h >> 11) ^ (h >> 38)) * scale;
}

double blend(double p, double q, double w) { return p + (q - p) * w; }

}  // namespace

double value_noise(Vec3d point, std::int64_t seed) {
  Axis ax = axis(point.x, P1), ay = axis(point.y, P2), az = axis(point.z, P3);
  std::uint64_t q = std::uint64_t(seed) * P5;
  auto along_x = [&](std::uint64_t y, std::uint64_t z) {
    return blend(corner(ax.term0, y, z, q), corner(ax.term1, y, z, q), ax.weight);
  };
  double m0 = blend(along_x(ay.term0, az.term0), along_x(ay.term1, az.term0), ay.weight);
  double m1 = blend(along_x(ay.term0, az.term1), along_x(ay.term1, az.term1), ay.weight);
  return blend(m0, m1, az.weight);
}

}  // namespace zub::x
