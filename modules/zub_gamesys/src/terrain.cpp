/*
 * Builds, edits and queries a square grid of heights centred on x = z = 0, stored row by row with
 * x along the columns and z along the rows. A position becomes a grid coordinate by adding half
 * the size and dividing by the cell width, size / (resolution - 1). Generating and brushing write
 * samples directly, while resampling and ray casting read the surface through terrain_height_at,
 * which blends the four samples around a point. Resolution and list length have to agree for any
 * read, so the reading functions check terrain_grid_valid first and the brush pads a short list.
 */
#include "zub/gamesys/terrain.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zub::gamesys::terrain {
namespace {

// Saturating float -> integer conversions (NaN gives 0).
std::int32_t to_i32(float v) {
  // The limits are tested before the cast because converting a float that doesn't fit is undefined
  // behaviour in C++.
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  // 2147483647 has no exact float and rounds to 2147483648, so >= catches just the values that
  // would overflow.
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}
std::uint32_t to_u32(float v) {
  // Written as a negation so that NaN, which fails every comparison, lands here along with zero
  // and negatives.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

float corner(std::uint32_t ax, std::uint32_t bz, std::uint32_t h) {
  std::uint32_t v = ax ^ h ^ bz;
  v ^= v >> 13;
  v *= 0x5BD1E995u;
  // v >> 15 has at most 17 bits, so the xor stays within 24 bits and the result within 0 to 1,
  // both ends included.
  return static_cast<float>((v & 0xFFFFFFu) ^ (v >> 15)) / 16777215.0f;
}

// Hashed value noise with smoothstep blending.
float value_noise(float x, float z, std::uint32_t h) {
  float fx = std::floor(x), fz = std::floor(z);
  // Unsigned wrap-around makes the keys work for negative cells too: for cell -1, a + 0x8DA6B343
  // wraps to 0, which is the key of cell 0. Neighbouring cells therefore share their corner values
  // and the noise has no seams.
  std::uint32_t a = static_cast<std::uint32_t>(to_i32(fx)) * 0x8DA6B343u;
  std::uint32_t b = static_cast<std::uint32_t>(to_i32(fz)) * 0xD8163841u;
  std::uint32_t a1 = a + 0x8DA6B343u, b1 = b + 0xD8163841u;
  float tx = x - fx, tz = z - fz;
  // The blend has zero slope at both ends, which avoids creases along cell borders. For tx = 0.25
  // it gives 0.0625 * 2.5 = 0.15625.
  float sx = tx * tx * (3.0f - 2.0f * tx);
  float sz = tz * tz * (3.0f - 2.0f * tz);
  float v00 = corner(a, b, h), v10 = corner(a1, b, h);
  float v01 = corner(a, b1, h), v11 = corner(a1, b1, h);
  float bottom = v00 + (v10 - v00) * sx;
  float top = v01 + (v11 - v01) * sx;
  return bottom + (top - bottom) * sz;
}

// No bounds check: the caller must have a valid grid. With at most 65535 samples a side, the index
// fits in 32 bits.
float at(const Terrain& t, std::uint32_t c, std::uint32_t r) { return t.heights[r * t.resolution + c]; }

// Bilinear height at grid coordinates already known to lie on the grid.
float bilinear(const Terrain& t, float gx, float gz) {
  std::uint32_t n = t.resolution;
  std::uint32_t c0 = to_u32(std::floor(gx)), r0 = to_u32(std::floor(gz));
  // On the last column c0 + 1 would leave the grid, so it is clamped. With 3 samples and gx = 2,
  // both columns are 2 and tx is 0, giving the edge sample itself.
  std::uint32_t c0c = std::min(c0, n - 1), c1 = std::min(c0 + 1, n - 1);
  std::uint32_t r0c = std::min(r0, n - 1), r1 = std::min(r0 + 1, n - 1);
  float tx = gx - static_cast<float>(c0), tz = gz - static_cast<float>(r0);
  float a = at(t, c0c, r0c) + (at(t, c1, r0c) - at(t, c0c, r0c)) * tx;
  float b = at(t, c0c, r1) + (at(t, c1, r1) - at(t, c0c, r1)) * tx;
  return a + (b - a) * tz;
}

}  // namespace

// Two samples a side keep resolution - 1 from being zero as a divisor, and 65535 keeps row *
// resolution + column within 32 bits. A list longer than the grid is accepted.
bool terrain_grid_valid(const Terrain& t) {
  return t.resolution >= 2 && t.resolution <= 65535 &&
         t.heights.size() >= static_cast<std::size_t>(t.resolution) * t.resolution;
}

// Only ever grows the list: existing samples keep their index and new ones are 0. A resolution
// above 65535 leaves it alone.
void terrain_fit_heights(Terrain& t) {
  std::size_t want = static_cast<std::size_t>(t.resolution) * t.resolution;
  if (t.resolution <= 65535 && t.heights.size() < want) t.heights.resize(want, 0.0f);
}

void terrain_generate(Terrain& t, std::uint32_t seed, float amplitude, float roughness, float offset_x,
                      float offset_z) {
  std::uint32_t n = t.resolution;
  if (n == 0 || n > 65535) return;
  // Every sample is written, so the list is made to fit the grid exactly.
  t.heights.assign(static_cast<std::size_t>(n) * n, 0.0f);
  // Each layer weighs between 0.35 and 0.65 of the one before; roughness 0.5 gives exactly half.
  float gain = std::clamp(roughness, 0.0f, 1.0f) * 0.3f + 0.35f;
  float step = t.size / static_cast<float>(n - 1);
  // The first layer gets more noise cells as the terrain grows, but slower than its size: 3 across
  // for size 64, 6 across for size 256.
  float f0 = std::sqrt(t.size * 0.015625f) * 3.0f / std::max(t.size, 1.0f);

  float weights[6], freqs[6];
  std::uint32_t keys[6];
  float norm = 0.0f, w = 1.0f, f = f0;
  for (std::uint32_t i = 0; i < 6; ++i) {
    weights[i] = w;
    freqs[i] = f;
    keys[i] = seed * 0xCB1AB31Fu + i * 0xBEEADBF1u;
    // Dividing by the summed weights brings the total back to 0 to 1. With gain 0.5 the sum is
    // 1.96875.
    norm += w;
    w *= gain;
    f *= 2.0f;
  }

  for (std::uint32_t r = 0; r < n; ++r) {
    for (std::uint32_t c = 0; c < n; ++c) {
      // Offsets move the window over one noise field, so terrains of equal size and seed can
      // continue each other.
      float x = static_cast<float>(c) * step + offset_x;
      float z = static_cast<float>(r) * step + offset_z;
      float total = 0.0f;
      for (int i = 0; i < 6; ++i) total += weights[i] * value_noise(x * freqs[i], z * freqs[i], keys[i]);
      float v = total / norm;
      // Squaring flattens low ground and the subtraction cuts it to 0 below about v = 0.306. At v
      // = 0.5 the height is a quarter of the amplitude; at v = 1 it is 1.45 times the amplitude.
      float h = std::max(v * v * 1.6f - 0.15f, 0.0f) * amplitude;
      // A resolution of 1 divides by zero in step, and the NaN that follows ends up here as height
      // 0.
      t.heights[r * n + c] = std::isnan(h) ? 0.0f : h;
    }
  }
}

void terrain_apply_brush(Terrain& t, BrushMode mode, float x, float z, float radius, float strength,
                         float target) {
  std::uint32_t n = t.resolution;
  if (n < 2 || n > 65535) return;
  terrain_fit_heights(t);
  float cell = t.size / static_cast<float>(n - 1);
  // At least one cell wide, so a tiny brush over the terrain still reaches a sample. A NaN radius
  // comes through std::max and is caught on the next line.
  float r = std::max(radius, cell);
  if (std::isnan(r)) return;
  float half = t.size * 0.5f;
  // Limits the loops to the square around the brush. With size 10, 11 samples, x = 0 and r = 2,
  // columns 3 to 7 are visited. A brush beyond the far edge gives first > last and returns below.
  std::uint32_t c_first = to_u32(std::max(std::floor((x - r + half) / cell), 0.0f));
  std::uint32_t c_last = std::min(to_u32(std::ceil((x + r + half) / cell)), n - 1);
  std::uint32_t r_first = to_u32(std::max(std::floor((z - r + half) / cell), 0.0f));
  std::uint32_t r_last = std::min(to_u32(std::ceil((z + r + half) / cell)), n - 1);
  if (c_first > c_last || r_first > r_last) return;

  std::vector<float> before;
  // Smoothing reads from a copy; otherwise samples already changed in this pass would leak into
  // their neighbours. The other modes need no copy.
  if (mode == BrushMode::Smooth) before = t.heights;
  // Takes signed indices so that -1 can be passed at the border, where the edge sample is then
  // repeated.
  auto old = [&](std::int64_t c, std::int64_t row) {
    c = std::clamp<std::int64_t>(c, 0, n - 1);
    row = std::clamp<std::int64_t>(row, 0, n - 1);
    return before[static_cast<std::size_t>(row) * n + static_cast<std::size_t>(c)];
  };

  for (std::uint32_t row = r_first; row <= r_last; ++row) {
    for (std::uint32_t c = c_first; c <= c_last; ++c) {
      float px = static_cast<float>(c) * cell - half, pz = static_cast<float>(row) * cell - half;
      float d = std::sqrt((px - x) * (px - x) + (pz - z) * (pz - z)) / r;
      if (d >= 1.0f) continue;
      float s = 1.0f - d;
      // Falls smoothly from 1 at the centre to 0 at the rim, and is 0.5 at half the radius.
      float f = s * s * (3.0f - 2.0f * s);
      float& h = t.heights[row * n + c];
      switch (mode) {
        case BrushMode::Raise: h += f * strength; break;
        case BrushMode::Lower: h -= f * strength; break;
        case BrushMode::Smooth: {
          std::int64_t ci = c, ri = row;
          float m = (old(ci - 1, ri) + old(ci + 1, ri) + old(ci, ri - 1) + old(ci, ri + 1)) * 0.25f;
          // Clamping the weight stops a large strength from overshooting the average; at 1 the
          // sample lands on it. Flatten does the same with target.
          h += (m - h) * std::clamp(f * strength, 0.0f, 1.0f);
          break;
        }
        case BrushMode::Flatten: h += (target - h) * std::clamp(f * strength, 0.0f, 1.0f); break;
      }
    }
  }
}

void terrain_set_resolution(Terrain& t, std::uint32_t requested) {
  std::uint32_t m = std::clamp<std::uint32_t>(requested, min_resolution, max_resolution);
  if (m == t.resolution) return;
  std::vector<float> next(static_cast<std::size_t>(m) * m, 0.0f);
  // An invalid grid can't be sampled, so it is replaced by a flat one of the new resolution.
  if (terrain_grid_valid(t)) {
    float half = t.size * 0.5f;
    float step = t.size / static_cast<float>(m - 1);
    for (std::uint32_t r = 0; r < m; ++r)
      for (std::uint32_t c = 0; c < m; ++c)
        next[r * m + c] =
            terrain_height_at(t, static_cast<float>(c) * step - half, static_cast<float>(r) * step - half)
                .value_or(0.0f);
  }
  // Both members change only after the loop, because terrain_height_at still needs the old grid
  // and its resolution.
  t.resolution = m;
  t.heights = std::move(next);
}

std::optional<float> terrain_height_at(const Terrain& t, float x, float z) {
  if (!terrain_grid_valid(t)) return std::nullopt;
  float last = static_cast<float>(t.resolution - 1);
  float cell = t.size / last;
  float gx = (x + t.size * 0.5f) / cell;
  float gz = (z + t.size * 0.5f) / cell;
  // The negated form also rejects NaN, which a zero size can produce. With size 10 and 11 samples,
  // x = 5 maps to 10 and is inside, while x = 6 maps to 11 and gives nothing.
  if (!(gx >= 0.0f && gx <= last) || !(gz >= 0.0f && gz <= last)) return std::nullopt;
  return bilinear(t, gx, gz);
}

// Clips the ray to the terrain's bounding box, walks it in half-cell steps until a sample is at or
// below the ground, then narrows that step by bisection. The result is a distance in world units,
// whatever the length of direction.
std::optional<float> terrain_raycast(const Terrain& t, Vec3 origin, Vec3 direction, float max_distance) {
  if (!terrain_grid_valid(t)) return std::nullopt;
  float inv = 1.0f / std::sqrt(dot(direction, direction));
  // Rejects a zero direction, whose inverse length is infinite, as well as NaN and overflowing
  // ones.
  if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
  Vec3 d = direction * inv;

  std::size_t count = static_cast<std::size_t>(t.resolution) * t.resolution;
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < count; ++i) {
    float h = t.heights[i];
    if (std::isnan(h)) continue;
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  // Padding gives a flat terrain a box with some thickness: all heights 0 give -0.01 to 0.01.
  lo -= 0.01f;
  hi += 0.01f;

  float half = t.size * 0.5f;
  const float box_min[3] = {-half, lo, -half};
  const float box_max[3] = {half, hi, half};
  // Starting at 0 ignores anything behind the origin, and a ray that begins inside the box is
  // walked from its origin.
  float tmin = 0.0f, tmax = max_distance;
  for (int axis = 0; axis < 3; ++axis) {
    float o = origin[axis], v = d[axis];
    // A ray almost parallel to this pair of faces would divide by nearly zero; it either lies
    // between them or misses the box.
    if (std::abs(v) < 1e-8f) {
      if (o < box_min[axis] || o > box_max[axis]) return std::nullopt;
      continue;
    }
    float t1 = (box_min[axis] - o) / v, t2 = (box_max[axis] - o) / v;
    tmin = std::fmax(tmin, std::fmin(t1, t2));
    tmax = std::fmin(tmax, std::fmax(t1, t2));
  }
  if (tmin > tmax) return std::nullopt;

  auto point = [&](float s) { return origin + d * s; };
  auto height = [&](float s) {
    Vec3 p = point(s);
    return terrain_height_at(t, p.x, p.z);
  };

  std::optional<float> start = height(tmin);
  if (!start) return std::nullopt;
  // Already under the ground on entry, for example through the side of the box, counts as a hit
  // right there.
  if (*start > point(tmin).y) return tmin;

  float cell = t.size / static_cast<float>(t.resolution - 1);
  float step = std::max(cell * 0.5f, 0.001f);
  float s = tmin;
  while (s < tmax) {
    float next = std::min(s + step, tmax);
    std::optional<float> h = height(next);
    if (!h) return std::nullopt;
    if (point(next).y <= *h) {
      // a stays above the ground and b at or below it. Sixteen halvings shrink a step of 0.5 to
      // about 0.000008.
      float a = s, b = next;
      for (int i = 0; i < 16; ++i) {
        float mid = (a + b) * 0.5f;
        std::optional<float> hm = height(mid);
        if (hm && point(mid).y > *hm)
          a = mid;
        else
          b = mid;
      }
      return (a + b) * 0.5f;
    }
    if (!(next > s)) break;  // a step too small to advance at this distance
    s = next;
  }
  return std::nullopt;
}

}  // namespace zub::gamesys::terrain
