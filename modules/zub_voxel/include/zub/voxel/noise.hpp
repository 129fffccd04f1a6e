#pragma once
// The 32-bit hash family behind every random choice of the voxel sandbox: world
// layout, terrain, flora, block tints. Integer parts wrap modulo 2^32; the float
// parts are single precision in a fixed order, so results match on every machine.

#include <cstdint>

#include "zub/core/math.hpp"

namespace zub::voxel {

constexpr std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// (h >> 8) / 2^24: in [0, 1) with 24 significant bits.
constexpr float unit_float(std::uint32_t h) { return static_cast<float>(h >> 8) * 5.9604645e-8f; }

struct HashRng {
  std::uint32_t state = 0;
  // The returned value is also the next state.
  constexpr std::uint32_t next_u32() {
    state = mix32(state + 0x6D2B79F5u);
    return state;
  }
  constexpr float next_unit() { return unit_float(next_u32()); }
};

constexpr std::uint32_t lattice_hash(std::uint32_t seed, std::int32_t x, std::int32_t y, std::int32_t z) {
  return mix32(mix32(mix32(seed ^ (static_cast<std::uint32_t>(x) * 0x8DA6B343u)) ^
                     (static_cast<std::uint32_t>(y) * 0xD8163841u)) ^
               (static_cast<std::uint32_t>(z) * 0xCB1AB31Fu));
}

// Improved-Perlin gradient noise, zero at every lattice point, not rescaled.
float gradient_noise(std::uint32_t seed, Vec3 p);
// count (2, 3 or 4) octaves of gradient_noise, normalised by the weight sum.
float octave_sum(std::uint32_t seed, Vec3 p, int count);

// floor converted to i32 with saturation; NaN gives 0.
std::int32_t floor_to_i32(float v);

// Deterministic single-precision stand-ins for the C library functions that
// generation needs: the same bits on every machine and library.
float det_sin(float x);
float det_cos(float x);
float det_pow(float base, float exponent);  // base > 0
float det_atan2(float y, float x);
float det_asin(float x);

}  // namespace zub::voxel
