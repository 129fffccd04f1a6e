// Built without contraction or fast-math (see CMakeLists.txt); transcendental
// functions come from noise.cpp's deterministic versions, never the C library.
#include "zub/voxel/generate.hpp"

#include <algorithm>
#include <cmath>

#include "zub/voxel/noise.hpp"

namespace zub::voxel {

namespace {

constexpr float kTwoPi = 6.2831855f;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Squared distance from c to the cube [o, o + 16].
float cube_distance_sq(ChunkCoord chunk, Vec3 c) {
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    float lo = float(chunk[i] * 16), hi = lo + 16.0f;
    // Zero on an axis where c lies within the chunk's span. Chunk index 1 spans 16 to 32, so a
    // coordinate of 40 gives -8 and adds 64.
    float d = clampf(c[i], lo, hi) - c[i];
    sum = sum + d * d;
  }
  return sum;
}

// Samples noise on a circle of radius 1.7, so the rim depends on direction alone and closes on
// itself without a seam. It varies by about 22 percent around haven_radius, which has to stay
// inside the 1.3 factor of chunk_meets_haven.
float rim_radius(const WorldPlan& plan, float x, float z) {
  float m = std::sqrt(x * x + z * z);
  float inv = 1.0f / m;
  float dx = 0, dz = 0;
  // At the exact centre inv is infinite and 0 * inf would be NaN, so the direction stays zero
  // there.
  if (std::isfinite(inv) && inv > 0) {
    dx = x * inv;
    dz = z * inv;
  }
  return (octave_sum(plan.seed ^ 0xC33u, {1.7f * dx, 1.7f * dz, 0}, 3) * 0.22f + 1.0f) * plan.haven_radius;
}

// Takes world block coordinates and drops whatever falls outside its chunk. Generators can
// therefore emit whole plants or buildings, and each chunk keeps its own slice. A later store
// replaces an earlier one, and storing Vacuum also sets written.
struct Writer {
  ChunkBlocks& blocks;
  ChunkCoord o;
  bool written = false;
  void store(std::int32_t x, std::int32_t y, std::int32_t z, BlockKind k) {
    std::int32_t lx = x - o[0] * 16, ly = y - o[1] * 16, lz = z - o[2] * 16;
    if (lx < 0 || ly < 0 || lz < 0 || lx > 15 || ly > 15 || lz > 15) return;
    blocks[chunk_index(lx, ly, lz)] = k;
    written = true;
  }
};

// Fills the main island column by column: the top comes from surface_height, the underside from a
// noisy bowl. Cells skipped here keep the Vacuum that generate_chunk filled in beforehand.
void haven_body(const WorldPlan& plan, Writer& w) {
  const std::uint32_t seed = plan.seed;
  const float ox = float(w.o[0] * 16), oz = float(w.o[2] * 16);
  const std::int32_t oy = w.o[1] * 16;
  for (int lz = 0; lz < 16; ++lz)
    for (int lx = 0; lx < 16; ++lx) {
      float X = ox + float(lx) + 0.5f, Z = oz + float(lz) + 0.5f;
      float m = std::sqrt(Z * Z + X * X);
      float rim = rim_radius(plan, X, Z);
      if (!(m < rim)) continue;
      float u = octave_sum(seed ^ 0xD44u, {0.06f * X, 0, 0.06f * Z}, 3);
      float h = surface_height(plan, X, Z);
      float ground = octave_sum(seed ^ 0xE55u, {0.025f * X, 0, 0.025f * Z}, 2);
      float q = m / rim;
      // Keeps the base handed to det_pow from going below zero, which its logarithm could not
      // take.
      float qq = std::min(q, 1.0f);
      // The bowl is deepest in the middle and thins to the rim. With core_depth 42 the centre lies
      // at -44 and the edge at -2, each shifted by up to about 6 through u. chunk_meets_haven's
      // lower bound of -8 - core_depth covers that.
      float bottom = ((-u) * 6.0f + det_pow(1.0f - qq * qq, 0.6f) * (-plan.core_depth)) - 2.0f;
      // Bends the outer 18 percent of the island down by up to 7 blocks. At q = 0.91, qp is 0.5
      // and the drop is 0.25 * 7 = 1.75.
      float qp = clampf((q - 0.82f) / 0.18f, 0, 1);
      std::int32_t top = floor_to_i32(qp * qp * (-7.0f) + h);
      BlockKind surface = ground > 0.18f ? block::StarMoss : block::MoonDust;
      for (int ly = 0; ly < 16; ++ly) {
        std::int32_t y = oy + ly;
        float Y = float(y) + 0.5f;
        if (y > top || bottom > Y) continue;
        std::int32_t depth = top - y;
        Vec3 P{X, Y, Z};
        // Tunnels appear where two independent noise fields are both near zero, which is where two
        // thin sheets cross. The depth and bottom tests leave four solid layers above a tunnel and
        // about three blocks beneath it in the same column.
        if (depth >= 4 && Y > bottom + 3.0f && std::fabs(gradient_noise(seed ^ 0x1C1u, P * 0.045f)) < 0.075f &&
            std::fabs(gradient_noise(seed ^ 0x2C2u, P * 0.045f)) < 0.075f)
          continue;
        float cy = 0.4f * plan.core_depth + Y;
        BlockKind k;
        // The magma ball is centred 0.4 * core_depth below y = 0, with a radius of 7 give or take
        // 2. It is tested first, so it wins over crust and ore.
        if (2.0f * gradient_noise(seed ^ 0x3C3u, P * 0.2f) + 7.0f > std::sqrt(cy * cy + X * X + Z * Z)) {
          k = block::CoreMagma;
        } else if (y == top) {
          k = surface;
        } else if (depth < 4) {
          k = block::Regolith;
        } else {
          // Ore thresholds fall with depth until 15 blocks down, so ore gets commoner. Iron needs
          // noise above 0.52 near the top and above 0.46 from there on. Where several ores
          // qualify, the earlier test wins.
          float t = std::min(1.5f, float(depth) / 10.0f);
          if (gradient_noise(seed ^ 0xE1u, P * 0.16f) > 0.52f - 0.04f * t) k = block::IronOre;
          else if (gradient_noise(seed ^ 0xE2u, P * 0.2f) > 0.62f - 0.06f * t) k = block::CobaltOre;
          else if (gradient_noise(seed ^ 0xE3u, P * 0.22f) > 0.68f - 0.07f * t) k = block::GoldOre;
          else k = block::Basalt;
        }
        w.store(w.o[0] * 16 + lx, y, w.o[2] * 16 + lz, k);
      }
    }
}

void flora(const WorldPlan& plan, Writer& w) {
  const std::uint32_t seed = plan.seed;
  // The two-block margin catches plants rooted in a neighbouring chunk whose caps or side crystals
  // reach into this one. Hashing world coordinates makes both chunks derive the same plant.
  for (std::int32_t wz = w.o[2] * 16 - 2; wz <= w.o[2] * 16 + 17; ++wz)
    for (std::int32_t wx = w.o[0] * 16 - 2; wx <= w.o[0] * 16 + 17; ++wx) {
      float u1 = unit_float(lattice_hash(seed ^ 0xF00Du, wx, 0, wz));
      if (u1 > 0.03f) continue;
      float X = float(wx) + 0.5f, Z = float(wz) + 0.5f;
      float d = std::sqrt(X * X + Z * Z);
      // Below 0.8 of the rim the edge drop in haven_body is still zero, since it starts at 0.82.
      // That is why surface_height alone gives the right ground level for plants; raising this
      // limit would leave them floating.
      if (d < 14.0f || d > 0.8f * rim_radius(plan, X, Z)) continue;
      std::int32_t top = floor_to_i32(surface_height(plan, X, Z));
      // Must stay the same formula and seed as in haven_body, so that stalks grow on StarMoss and
      // crystals on MoonDust.
      float ground = octave_sum(seed ^ 0xE55u, {0.025f * X, 0, 0.025f * Z}, 2);
      std::uint32_t t = lattice_hash(seed ^ 0xBEEFu, wx, 1, wz);
      if (ground > 0.18f && u1 < 0.018f) {
        // Stalks are 3 to 6 blocks high. With t = 6, H is 5: the stalk fills top + 1 to top + 5,
        // the 3x3 cap sits at top + 6 and a single block at top + 7.
        std::int32_t H = 3 + std::int32_t(t % 4u);
        for (std::int32_t y = top + 1; y <= top + H; ++y) w.store(wx, y, wz, block::SporeStalk);
        for (std::int32_t z = wz - 1; z <= wz + 1; ++z)
          for (std::int32_t x = wx - 1; x <= wx + 1; ++x) w.store(x, top + H + 1, z, block::Glowcap);
        w.store(wx, top + H + 2, wz, block::Glowcap);
      } else if (ground <= 0.18f && u1 < 0.006f) {
        std::int32_t n = std::int32_t(t % 3u) + 2;
        for (std::int32_t y = top + 1; y <= top + n; ++y) w.store(wx, y, wz, block::VoidCrystal);
        w.store(wx + 1, top + 1, wz, block::VoidCrystal);
        w.store(wx, top + 1, wz - 1, block::VoidCrystal);
      }
    }
}

// The block the outpost puts at (x, y, z), or -1 to keep what is there.
int outpost_block(int x, int y, int z) {
  int ax = std::abs(x), az = std::abs(z);
  if (ax <= 6 && az <= 6) {
    if (y == 2 || y == 3) return block::Basalt;
    if (y == 4) return (ax == 6 || az == 6 || x == 0 || z == 0) ? block::DarkHull : block::HullPlate;
    // The corner mast has to come before the corner lamps and the clearing to Vacuum below, or
    // those would claim its blocks.
    if (x == -6 && z == -6) return y <= 11 ? block::DarkHull : (y == 12 ? block::Lamp : -1);
    if (y == 5 && ax == 6 && az == 6) return block::Lamp;
    // Vacuum is a real result here: it carves away terrain and plants, whereas -1 leaves them
    // standing.
    if (y <= 14) return block::Vacuum;
    return -1;
  }
  if ((x == 7 || x == 8) && az <= 1) {
    if (y == 2 || y == 3) return block::Basalt;
    if (y == 4) return block::DarkHull;
    if (y <= 8) return block::Vacuum;
    return -1;
  }
  if (x >= 9 && x <= 17 && az <= 4) {
    if (y == 2 || y == 3) return block::Basalt;
    if (y == 4) return block::DarkHull;
    if (y <= 8) {
      bool wall = x == 9 || x == 17 || az == 4;
      if (wall) {
        // The doorway is cut before posts, lamps and plating are considered, so none of them can
        // block it.
        if (x == 9 && az <= 1 && (y == 5 || y == 6)) return block::Vacuum;
        if ((x == 9 || x == 17) && az == 4) return block::DarkHull;
        // x + z is at least 5 in this part, so the remainder is never negative and the lamp
        // spacing stays even.
        if (y == 6 && (x + z) % 3 == 0) return block::Lamp;
        return block::HullPlate;
      }
      return (x == 13 && y == 8 && z == 0) ? block::Lamp : block::Vacuum;
    }
    if (y == 9) return ((x + z) % 2 != 0) ? block::DarkHull : block::HullPlate;
    if (y <= 12) {
      if (x == 16 && y == 10 && z == 3) return block::DarkHull;
      if (x == 16 && y == 11 && z == 3) return block::Lamp;
      return block::Vacuum;
    }
    return -1;
  }
  return -1;
}

// The loop box must enclose every cell for which outpost_block returns a kind; enlarging the
// building means enlarging these ranges too.
void outpost(Writer& w) {
  for (int z = -7; z <= 7; ++z)
    for (int y = 2; y <= 16; ++y)
      for (int x = -7; x <= 20; ++x) {
        int k = outpost_block(x, y, z);
        if (k >= 0) w.store(x, y, z, BlockKind(k));
      }
}

void asteroid_blocks(const WorldPlan& plan, const Asteroid& a, Writer& w) {
  float reach = 1.35f * a.radius;
  // The same bound as in chunk_may_hold. If this one reached further, blocks could be lost in
  // chunks already ruled empty there.
  if ((reach + 1.0f) * (reach + 1.0f) < cube_distance_sq(w.o, a.center)) return;
  const std::uint32_t s1 = a.seed ^ plan.seed ^ 0xE1u, s2 = a.seed ^ plan.seed ^ 0xE2u, s3 = a.seed ^ plan.seed ^ 0xE3u;
  const float r = a.radius;
  for (int lz = 0; lz < 16; ++lz)
    for (int ly = 0; ly < 16; ++ly)
      for (int lx = 0; lx < 16; ++lx) {
        std::int32_t bx = w.o[0] * 16 + lx, by = w.o[1] * 16 + ly, bz = w.o[2] * 16 + lz;
        Vec3 P{float(bx) + 0.5f, float(by) + 0.5f, float(bz) + 0.5f};
        Vec3 D = P - a.center;
        float dist = std::sqrt((D.x * D.x + D.y * D.y) + D.z * D.z);
        if (dist > reach) continue;
        // Avoids dividing by zero when a block centre coincides with the asteroid's centre.
        float dd = std::max(dist, 0.0001f);
        Vec3 wv{D.x / dd * 1.8f, D.y / dd * 1.8f, D.z / dd * 1.8f};
        float surface =
            ((octave_sum(a.seed, wv, 3) * 0.3f + 1.0f) + 0.06f * gradient_noise(a.seed ^ 7u, P * 0.2f)) * r;
        if (dist > surface) continue;
        float depth = surface - dist;
        BlockKind k = block::Vacuum;
        switch (a.kind) {
          case AsteroidKind::Rocky:
            // The ore limits match haven_body's at t = 0.6, for example 0.52 - 0.04 * 0.6 = 0.496.
            // The magma heart needs a radius above 9 and fills the inner 22 percent of it.
            if (depth < 1) k = block::MoonDust;
            else if (depth < 3) k = block::Regolith;
            else if (r > 9 && dist < 0.22f * r) k = block::CoreMagma;
            else if (gradient_noise(s1, P * 0.16f) > 0.496f) k = block::IronOre;
            else if (gradient_noise(s2, P * 0.2f) > 0.584f) k = block::CobaltOre;
            else if (gradient_noise(s3, P * 0.22f) > 0.638f) k = block::GoldOre;
            else k = block::Basalt;
            break;
          case AsteroidKind::Icy:
            if (depth < 1) k = block::Frost;
            else if (gradient_noise(a.seed ^ 3u, P * 0.18f) > 0.58f) k = block::VoidCrystal;
            else if (gradient_noise(a.seed ^ 4u, P * 0.1f) > 0.35f) k = block::Regolith;
            else k = block::Ice;
            break;
          case AsteroidKind::Metallic:
            if (depth < 1) {
              k = block::Regolith;
              break;
            }
            // These limits match haven_body's richest ones, at t = 1.5. A spot above the first
            // limit skips cobalt and gold and goes to the iron or basalt choice below.
            if (gradient_noise(s1, P * 0.16f) <= 0.45999998f) {
              if (gradient_noise(s2, P * 0.2f) > 0.53000003f) {
                k = block::CobaltOre;
                break;
              }
              if (gradient_noise(s3, P * 0.22f) > 0.575f) {
                k = block::GoldOre;
                break;
              }
            }
            k = gradient_noise(a.seed ^ 5u, P * 0.25f) <= 0.15f ? block::IronOre : block::Basalt;
            break;
          case AsteroidKind::Geode:
            // Nested shells: regolith, basalt, solid crystal, then patchy crystal down to a depth
            // of 4.4. Anything deeper stays Vacuum and leaves a hollow.
            if (depth < 1) k = block::Regolith;
            else if (depth < 2.5f) k = block::Basalt;
            else if (depth < 3.6f) k = block::VoidCrystal;
            else if (depth < 4.4f && gradient_noise(a.seed ^ 6u, P * 0.5f) > 0.2f) k = block::VoidCrystal;
            break;
        }
        // Skipping Vacuum keeps a geode's hollow from erasing earlier blocks or marking the chunk
        // as written.
        if (k != block::Vacuum) w.store(bx, by, bz, k);
      }
}

}  // namespace

// Lays out craters and asteroids from a single random stream. Adding, removing or reordering a
// draw changes everything planned after it for the same seed, so each draw has its own statement.
WorldPlan plan_world(std::uint32_t seed, float haven_radius, std::uint32_t asteroids, float field_radius) {
  const float e = haven_radius;
  WorldPlan plan;
  HashRng g{mix32(seed ^ 0x9E3779B9u)};
  auto U = [&] { return g.next_unit(); };
  auto crater_count = static_cast<std::uint32_t>(0.22f * e);
  for (std::uint32_t i = 0; i < crater_count; ++i) {
    float angle = U() * kTwoPi;
    float distance = U() * (0.8f * e - 0.25f * e) + 0.25f * e;
    float radius = U() * 6.0f + 4.0f;
    plan.craters.push_back({det_cos(angle) * distance, det_sin(angle) * distance, radius});
  }
  {
    float angle = U() * kTwoPi;
    // The first entry is placed without any checks and is not part of the requested count, so even
    // a plan for 0 asteroids has one.
    Asteroid anchor;
    anchor.center = {(det_cos(angle) * e) * 2.6f, 28.0f, (det_sin(angle) * e) * 2.6f};
    anchor.radius = 22.0f;
    anchor.seed = lattice_hash(seed, 9, 9, 9);
    anchor.kind = AsteroidKind::Icy;
    plan.asteroids.push_back(anchor);
  }
  std::uint32_t i = 1;
  std::uint64_t attempts = 0;
  // Crowded settings may run out of tries and yield fewer asteroids than asked for. A request for
  // 64 allows 2560 tries; the 64-bit type keeps the product from wrapping.
  const std::uint64_t max_attempts = std::uint64_t(asteroids) * 40u;
  while (i <= asteroids && attempts < max_attempts) {
    // The first nine accepted asteroids go in a close ring with smaller radii. i advances on
    // acceptance alone, so rejected tries don't use up these places.
    bool near = i < 10;
    float inner = near ? 1.3f * e : 1.4f * e;
    // The lower limit of 1.6 * e keeps outer above inner when field_radius is small: with e = 160
    // and a field of 64, the ring runs from 224 to 256.
    float outer = near ? 1.9f * e : std::max(field_radius, 1.6f * e);
    float span = near ? 34.0f : 130.0f, base = near ? -12.0f : -60.0f, radius_span = near ? 4.0f : 11.0f;
    float angle = U() * kTwoPi;
    float distance = U() * (outer - inner) + inner;
    float y = U() * span + base;
    float r = U() * radius_span + 4.0f;
    ++attempts;
    float x = det_cos(angle) * distance, z = det_sin(angle) * distance;
    bool clear_of_haven = std::sqrt((y * y + x * x) + z * z) > 1.25f * e + r ||
                          std::fabs(y - clampf(y, -0.75f * e, 16.0f)) > r + 8.0f;
    bool clear_horizontally = std::sqrt(x * x + z * z) > 1.15f * e + r;
    bool clear_of_others = true;
    for (const Asteroid& q : plan.asteroids) {
      Vec3 d = Vec3{x, y, z} - q.center;
      // Written as a negated comparison so that a NaN distance counts as too close.
      if (!(std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z) > 1.3f * q.radius + r + 6.0f)) {
        clear_of_others = false;
        break;
      }
    }
    if (!(clear_of_haven && clear_horizontally && clear_of_others)) continue;
    float V = U();
    AsteroidKind kind = V < 0.48f ? AsteroidKind::Rocky
                        : V < 0.68f ? AsteroidKind::Icy
                        : V < 0.86f ? AsteroidKind::Metallic
                                    : AsteroidKind::Geode;
    // The crystal shells reach 4.4 blocks deep, so a small geode would have little or no hollow
    // left.
    if (kind == AsteroidKind::Geode && r < 7.0f) kind = AsteroidKind::Rocky;
    plan.asteroids.push_back({{x, y, z}, r, lattice_hash(seed, std::int32_t(i), 1, 2), kind});
    ++i;
  }
  plan.seed = seed;
  plan.haven_radius = e;
  plan.asteroid_count = asteroids;
  plan.field_radius = field_radius;
  plan.core_depth = 0.75f * e;
  return plan;
}

// A box test that may accept chunks which turn out empty but must not reject one the island,
// plants or outpost touch. With haven_radius 56 the limit is 72.8: chunk x = 4 starts at 64 and
// passes, while x = 5 starts at 80 and fails.
bool chunk_meets_haven(const WorldPlan& plan, ChunkCoord chunk) {
  const float e13 = 1.3f * plan.haven_radius;
  float ox = float(chunk[0] * 16), oz = float(chunk[2] * 16);
  std::int32_t oy = chunk[1] * 16;
  return oz <= e13 && oy <= 32 && ox <= e13 && ox + 16.0f >= -e13 && oz + 16.0f >= -e13 &&
         float(oy + 16) >= -8.0f - plan.core_depth;
}

bool chunk_may_hold(const WorldPlan& plan, ChunkCoord chunk) {
  if (chunk_meets_haven(plan, chunk)) return true;
  for (const Asteroid& a : plan.asteroids) {
    float reach = 1.35f * a.radius + 1.0f;
    if (reach * reach >= cube_distance_sq(chunk, a.center)) return true;
  }
  return false;
}

float surface_height(const WorldPlan& plan, float x, float z) {
  float A = octave_sum(plan.seed ^ 0xA11u, {0.018f * x, 0, 0.018f * z}, 4);
  float B = octave_sum(plan.seed ^ 0xB22u, {0.07f * x, 0, 0.07f * z}, 2);
  float h = 1.6f * B + (2.0f + 9.0f * A);
  for (const Crater& c : plan.craters) {
    float dz = z - c.z, dx = x - c.x;
    float d = std::sqrt(dz * dz + dx * dx) / c.radius;
    if (d < 1.0f) {
      // A bowl 0.45 radii deep in the middle that returns to zero at the crater's edge, so it
      // meets the raised ring without a step. Overlapping craters add up.
      h += c.radius * (1.0f - d * d) * (-0.45f);
    } else if (d < 1.45f) {
      float t = (d - 1.0f) / 0.45f;
      // The ring peaks at t = 0.25: a crater of radius 10 rises 10 * 0.75 * 0.12 = 0.9 there, then
      // fades to nothing at 1.45 radii.
      h += c.radius * (std::min(4.0f * t, 1.0f) * (1.0f - t)) * 0.12f;
    }
  }
  // Flattens the middle for the outpost: height is exactly 4 within 11 blocks of the axis and
  // fully natural from 20. Halfway, at 15.5, both count equally.
  float s = clampf((std::sqrt(x * x + z * z) - 11.0f) / 9.0f, 0, 1);
  float a = (3.0f - 2.0f * s) * (s * s);
  return (1.0f - a) * 4.0f + h * a;
}

// Returns nullptr when nothing was stored, so callers must treat null as an empty chunk. Order
// matters: plants go on finished ground, the outpost then clears its space, and asteroids
// overwrite last.
std::unique_ptr<ChunkBlocks> generate_chunk(const WorldPlan& plan, ChunkCoord chunk) {
  if (!chunk_may_hold(plan, chunk)) return nullptr;
  auto blocks = std::make_unique<ChunkBlocks>();
  blocks->fill(block::Vacuum);
  Writer w{*blocks, chunk};
  if (chunk_meets_haven(plan, chunk)) {
    haven_body(plan, w);
    flora(plan, w);
    outpost(w);
  }
  for (const Asteroid& a : plan.asteroids) asteroid_blocks(plan, a, w);
  if (!w.written) return nullptr;
  return blocks;
}

}  // namespace zub::voxel
