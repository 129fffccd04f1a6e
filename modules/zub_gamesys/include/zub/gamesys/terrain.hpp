#pragma once
// Operations on a terrain's height grid, in the terrain's local space. They know
// nothing of the store or of transforms: callers bring world points in with the
// inverse world matrix and map results back themselves.
//
// A terrain whose resolution is below 2 or whose height list is shorter than
// resolution x resolution has no usable grid: look-ups and ray casts answer nothing,
// and edits first pad the list with zeros. Nothing reads past the list's end.

#include <cstdint>
#include <optional>

#include "zub/core/math.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::gamesys::terrain {

enum class BrushMode : std::uint8_t { Raise = 0, Lower = 1, Smooth = 2, Flatten = 3 };

// True when resolution >= 2 and the list holds at least resolution^2 heights.
bool terrain_grid_valid(const Terrain& t);
// Pads a short height list with zeros up to resolution^2; a longer list is left alone.
void terrain_fit_heights(Terrain& t);

// Overwrites every height with fractal value noise; the list is made resolution^2 long.
void terrain_generate(Terrain& t, std::uint32_t seed, float amplitude, float roughness, float offset_x,
                      float offset_z);
// Edits the heights inside a disc around local (x, z); `target` is used by Flatten only.
void terrain_apply_brush(Terrain& t, BrushMode mode, float x, float z, float radius, float strength,
                         float target);
// Resamples to the requested resolution (kept within 2..1025) over the same extent.
void terrain_set_resolution(Terrain& t, std::uint32_t requested);
// Bilinear local height at local (x, z), or nothing off the grid.
std::optional<float> terrain_height_at(const Terrain& t, float x, float z);
// Distance along the normalised local direction to the first crossing of the surface.
std::optional<float> terrain_raycast(const Terrain& t, Vec3 origin, Vec3 direction, float max_distance);

}  // namespace zub::gamesys::terrain
