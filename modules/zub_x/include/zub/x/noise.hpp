#pragma once
// Smooth, repeatable pseudo-random field behind the Math module's noise.

#include <cstdint>

#include "zub/x/value.hpp"

namespace zub::x {

// A number in [0, 1) that changes smoothly with the point and is the same on
// every run for the same point and seed (NaN for a non-finite coordinate).
double value_noise(Vec3d point, std::int64_t seed);

}  // namespace zub::x
