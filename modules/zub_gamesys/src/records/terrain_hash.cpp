/*
 * Folds a terrain's settings and heights into one 64-bit number, in which the order of the heights
 * counts.
 */
#include <bit>

#include "zub/gamesys/components/terrain.hpp"

namespace zub::gamesys::terrain {

// FNV-1a over the bit patterns of the settings and heights.
std::uint64_t terrain_hash(const Terrain& t) {
  constexpr std::uint64_t prime = 0x100000001b3ull;
  // Bit patterns are compared, not values, so 0.0 and -0.0 feed different bits into the hash.
  auto bits = [](float f) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f)); };
  std::uint64_t h = 0xcbf29ce484222325ull ^ ((bits(t.size) << 32) | t.resolution);
  for (float v : t.heights) h = (h ^ bits(v)) * prime;
  for (const Vec4* c : {&t.sand, &t.grass, &t.rock, &t.snow})
    for (float v : {c->x, c->y, c->z, c->w}) h = (h ^ bits(v)) * prime;
  std::uint64_t r = bits(t.sand_height) ^ (bits(t.snow_height) << 20) ^ h;
  return r * 31;
}

}  // namespace zub::gamesys::terrain
