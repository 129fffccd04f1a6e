/*
 * Keeps terrain tiles that share a group name joined along their borders. A group is gathered by
 * laying its tiles on a grid in the base tile's local space, where neighbours differ by one cell.
 * Sculpting edits copies of the tiles in reach, then welds them, and the weld is what writes them
 * to the world. Regenerating one tile goes the other way: its neighbours stay fixed, and the new
 * heights are bent to meet them before the caller's copy is replaced.
 */
#include "zub/editor/stitched_terrain.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "zub/core/matrix.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor {
namespace {

using gamesys::scene_file::ExtraData;
using gamesys::terrain::Terrain;

constexpr float kRebuildTolerance = 0.001f;
// Bounds the difference in tile size as well as in the axis columns.
constexpr float kColumnTolerance = 0.0001f;
// Measured in the base tile's local units, so under a scale of 10 it allows 0.01 in the world.
constexpr float kGridSnap = 0.001f;
// Grid cells beyond this are not a place any tile sits; it keeps the vertex
// arithmetic of the weld far from overflow.
constexpr double kMaxCell = 1099511627776.0;  // 2^40

Vec3 column3(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

// The upper limit keeps row * resolution + column within 32 bits, which the weld's sample index
// relies on.
bool grid_complete(const Terrain& t) {
  return t.resolution >= 2 && t.resolution <= 65535 &&
         t.heights.size() == static_cast<std::size_t>(t.resolution) * t.resolution;
}

// The nearest whole cell, halves away from zero; none when out of any sane range.
std::optional<std::int64_t> nearest_cell(float v) {
  double r = std::round(static_cast<double>(v));
  // Checked before the cast, because converting a float outside the integer's range is undefined.
  if (!std::isfinite(r) || std::fabs(r) > kMaxCell) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

}  // namespace

bool sound_transform(const Mat4& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  float det = 0;
  // Called only for the determinant; the adjugate itself is dropped.
  adjugate(m, det);
  // Written as a negated >= so that a NaN determinant is refused too. The other tolerance tests
  // here use the same form.
  if (!(std::fabs(det) >= 1e-8f)) return false;
  // A matrix passes only if it survives the trip through a scene transform and back, with no
  // column moved by more than 0.001.
  Mat4 rebuilt = scene::transform_matrix(scene::transform_from_matrix(m));
  for (int c = 0; c < 4; ++c) {
    float sum = 0;
    for (int r = 0; r < 4; ++r) {
      float d = m.m[4 * c + r] - rebuilt.m[4 * c + r];
      sum += d * d;
    }
    if (!(std::sqrt(sum) <= kRebuildTolerance)) return false;
  }
  return true;
}

std::optional<std::string> terrain_stitch_group_of(const ecs::World& world, ecs::Entity entity) {
  auto extra = world.get<ExtraData>(entity);
  if (!extra) return std::nullopt;
  auto it = extra->values.find(stitch_group_key);
  // A value under the key that is not a string counts as no group.
  if (it == extra->values.end() || !it->second.is_string()) return std::nullopt;
  return it->second.as_string();
}

void collect_stitch_groups(const ecs::World& world, std::vector<ecs::Entity> entities, std::set<std::string>& groups) {
  for (ecs::Entity e : entities)
    if (auto group = terrain_stitch_group_of(world, e)) groups.insert(std::move(*group));
}

bool same_stitch_group(const ecs::World& world, ecs::Entity a, ecs::Entity b) {
  auto ga = terrain_stitch_group_of(world, a);
  // Without the first test, two entities that have no group would compare equal.
  return ga && ga == terrain_stitch_group_of(world, b);
}

void set_stitch_group(ecs::World& world, ecs::Entity entity, std::string_view name) {
  ExtraData extra;
  // Starts from the stored values, so the entity's other extra data survives the insert, which
  // replaces the whole component.
  if (auto stored = world.get<ExtraData>(entity)) extra = *stored;
  extra.values[std::string(stitch_group_key)] = json::Value(name);
  world.insert(entity, std::move(extra));
}

// Looks at names alone, not at placement: a tile can count as stitched while collect_stitch_group
// leaves its partner out for being off the grid.
bool is_stitched(const ecs::World& world, ecs::Entity entity) {
  auto name = terrain_stitch_group_of(world, entity);
  if (!name) return false;
  for (ecs::Entity e : world.query<Terrain, ExtraData>())
    if (e != entity && terrain_stitch_group_of(world, e) == name) return true;
  return false;
}

// Returns copies of the tiles that fit the base's grid, the base at cell (0, 0). The result is
// empty when the base has no group, terrain or usable matrix. With a reach, tiles too far from the
// point are left out, and that can include the base itself.
std::vector<StitchTile> collect_stitch_group(const ecs::World& world, ecs::Entity base,
                                             std::optional<StitchReach> reach) {
  auto name = terrain_stitch_group_of(world, base);
  if (!name) return {};
  float size = 0;
  std::uint32_t resolution = 0;
  Mat4 base_matrix;
  {
    auto t = world.get<Terrain>(base);
    auto g = world.get<scene::GlobalTransform>(base);
    if (!t || !g) return {};
    size = t->size;
    resolution = t->resolution;
    base_matrix = g->matrix;
  }
  if (!sound_transform(base_matrix)) return {};
  if (!(size > 0) || resolution < 2) return {};
  Mat4 base_inverse;
  if (!scene::mat4_inverse(base_matrix, base_inverse)) return {};

  std::vector<StitchTile> out;
  for (ecs::Entity e : world.query<Terrain, scene::GlobalTransform, ExtraData>()) {
    if (terrain_stitch_group_of(world, e) != name) continue;
    auto t = world.get<Terrain>(e);
    Mat4 m = world.get<scene::GlobalTransform>(e)->matrix;
    // Borders meet vertex to vertex only when both tiles have the same resolution and size.
    if (t->resolution != resolution || !(std::fabs(t->size - size) <= kColumnTolerance)) continue;
    if (t->heights.size() != static_cast<std::size_t>(resolution) * resolution) continue;
    bool aligned = true;
    // The three axis columns must match, so a tile turned or scaled differently from the base is
    // skipped.
    for (int c = 0; c < 3; ++c)
      if (!(length(column3(m, c) - column3(base_matrix, c)) <= kColumnTolerance)) aligned = false;
    if (!aligned) continue;

    // In base space a neighbour sits a whole number of sizes away. With size 64, x = 128.0005
    // gives cell 2 and is kept, while x = 32 rounds to cell 1, is 32 off and is skipped. The
    // height offset must be near zero as well.
    Vec3 l = transform_point(base_inverse, translation_of(m));
    auto gx = nearest_cell(l.x / size), gz = nearest_cell(l.z / size);
    if (!gx || !gz) continue;
    if (!(std::fabs(l.x - size * static_cast<float>(*gx)) <= kGridSnap) ||
        !(std::fabs(l.z - size * static_cast<float>(*gz)) <= kGridSnap) || !(std::fabs(l.y) <= kGridSnap))
      continue;

    if (reach) {
      Mat4 inverse;
      if (!scene::mat4_inverse(m, inverse)) continue;
      Vec3 p = transform_point(inverse, reach->point);
      float half = t->size * 0.5f;
      // Distance from the point to the tile's square, zero inside it. One grid spacing is added to
      // the radius below: size 64 at resolution 65 with radius 5 takes tiles up to 6 away.
      float ox = std::max(std::fabs(p.x) - half, 0.0f), oz = std::max(std::fabs(p.z) - half, 0.0f);
      float distance = std::sqrt(ox * ox + oz * oz);
      if (!(distance <= t->size / static_cast<float>(resolution - 1) + reach->radius)) continue;
    }
    out.push_back(StitchTile{e, *gx, *gz, m, *t});
  }
  return out;
}

// Gives every vertex shared by several tiles one height: the preferred tile's if it has a sample
// there, otherwise that of the first tile listed. Tiles must share one resolution, since vertex
// numbers are built from it.
void weld_stitch_group(ecs::World& world, ecs::Entity preferred, std::span<StitchTile> tiles) {
  struct Sample {
    std::int64_t vx, vz;
    std::uint32_t tile, index;
  };
  std::vector<Sample> samples;
  for (std::uint32_t i = 0; i < tiles.size(); ++i) {
    const StitchTile& tile = tiles[i];
    // A list not made by collect_stitch_group may hold a short grid; it has no border to weld.
    if (!grid_complete(tile.terrain)) continue;
    const std::uint32_t m = tile.terrain.resolution;
    // Adjacent tiles share their border vertices, so a cell spans m - 1 steps. At resolution 65,
    // column 64 of cell 0 and column 0 of cell 1 are both vertex 64.
    const std::int64_t ox = static_cast<std::int64_t>(m - 1) * tile.gx;
    const std::int64_t oz = static_cast<std::int64_t>(m - 1) * tile.gz;
    for (std::uint32_t r = 0; r < m; ++r) {
      bool edge_row = r == 0 || r == m - 1;
      // Edge rows visit every column; inner rows jump from column 0 straight to m - 1, so only the
      // border is sampled.
      for (std::uint32_t c = 0; c < m; c += (edge_row || c == m - 1) ? 1 : m - 1)
        samples.push_back({ox + c, oz + r, i, r * m + c});
    }
  }
  // Stable: within one vertex the samples stay in listing order.
  std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
    return a.vx != b.vx ? a.vx < b.vx : a.vz < b.vz;
  });
  // Each pass takes one run of samples lying on the same vertex; a run of one has nothing to meet.
  for (std::size_t first = 0; first < samples.size();) {
    std::size_t end = first + 1;
    while (end < samples.size() && samples[end].vx == samples[first].vx && samples[end].vz == samples[first].vz)
      ++end;
    if (end - first >= 2) {
      const Sample* chosen = &samples[first];
      for (std::size_t k = first; k < end; ++k)
        if (tiles[samples[k].tile].entity == preferred) {
          chosen = &samples[k];
          break;
        }
      float value = tiles[chosen->tile].terrain.heights[chosen->index];
      for (std::size_t k = first; k < end; ++k) tiles[samples[k].tile].terrain.heights[samples[k].index] = value;
    }
    first = end;
  }
  // Writes back every tile, including those the weld did not alter, since the brush's edits exist
  // only in these copies.
  for (const StitchTile& tile : tiles)
    if (world.is_alive(tile.entity)) world.insert(tile.entity, tile.terrain);
}

// Returns false, with the world untouched, when no tile was collected.
bool brush_stitch_group(ecs::World& world, ecs::Entity selected, Vec3 point, float radius, float amount,
                        float flatten_height, SculptTool tool) {
  std::vector<StitchTile> tiles = collect_stitch_group(world, selected, StitchReach{point, radius});
  if (tiles.empty()) return false;
  for (StitchTile& tile : tiles) {
    Mat4 inverse;
    if (!scene::mat4_inverse(tile.world, inverse)) continue;
    // Every tile gets the same world point in its own space, so a stroke crossing a border
    // continues on the other side.
    Vec3 local = transform_point(inverse, point);
    gamesys::terrain::terrain_apply_brush(tile.terrain, tool, local.x, local.z, radius, amount, flatten_height);
  }
  weld_stitch_group(world, selected, tiles);
  return true;
}

namespace {
// The world origin in the tile's local space, negated: the generator offsets that make
// neighbouring tiles sample one field. A singular matrix anchors nothing: (0, 0).
std::pair<float, float> world_offsets(const Mat4& world) {
  // For an unrotated, unscaled tile at x = 64 the origin is at local x = -64, giving an offset of
  // 64; its neighbour at x = 128 gets 128.
  Mat4 inverse;
  if (!scene::mat4_inverse(world, inverse)) return {0.0f, 0.0f};
  Vec4 q = transform4(inverse, Vec4{0, 0, 0, 1});
  return {-q.x, -q.z};
}
}  // namespace

void generate_tile_heights(Terrain& terrain, const Mat4& world, std::uint32_t seed) {
  auto [ox, oz] = world_offsets(world);
  gamesys::terrain::terrain_generate(terrain, seed, 6.0f, 0.5f, ox, oz);
}

// Sets the tile's border to its side neighbours' heights and fades the change out towards the
// middle. Returns false, leaving the terrain as it was, on an incomplete grid, a height that is
// not finite or neighbours that disagree at a corner. Diagonal neighbours must be filtered out by
// the caller, as they throw.
bool stitch_tile_edges(Terrain& terrain, std::span<const StitchNeighbour> neighbours) {
  if (!grid_complete(terrain)) return false;
  const std::int64_t c = terrain.resolution;
  std::vector<const StitchNeighbour*> sorted;
  for (const StitchNeighbour& n : neighbours) {
    bool side = (std::abs(n.dx) == 1 && n.dz == 0) || (n.dx == 0 && std::abs(n.dz) == 1);
    if (!side) throw std::logic_error("stitch_tile_edges: a neighbour on no side of the tile");
    if (!grid_complete(n.terrain)) return false;
    sorted.push_back(&n);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const StitchNeighbour* a, const StitchNeighbour* b) {
    return a->dx != b->dx ? a->dx < b->dx : a->dz < b->dz;
  });

  // Worked on a copy, so a failure leaves the terrain as it was.
  std::vector<float> h = terrain.heights;
  std::map<std::int64_t, float> taken;
  const std::int64_t blend = (c + 1) / 2 - 1;  // ceil(c / 2) - 1
  for (const StitchNeighbour* n : sorted) {
    const std::int64_t C = n->terrain.resolution;
    const std::vector<float>& H = n->terrain.heights;
    // Index step from this border towards the tile's middle: 1 from the left, -1 from the right, c
    // from the first row, -c from the last.
    const std::int64_t step = -(static_cast<std::int64_t>(n->dz) * c) - n->dx;
    for (std::int64_t i = 0; i < c; ++i) {
      const std::int64_t k = std::min(i, C - 1);
      // e is the border vertex here and E the one facing it. With both resolutions 5, the left
      // neighbour pairs our index 0 with its 4, and our 5 with its 9.
      std::int64_t e = 0, E = 0;
      if (n->dx == -1) e = i * c, E = k * C + (C - 1);
      else if (n->dx == 1) e = i * c + (c - 1), E = k * C;
      else if (n->dz == -1) e = i, E = (C - 1) * C + k;
      else e = c * (c - 1) + i, E = k;
      const float f = H[static_cast<std::size_t>(E)];
      if (!std::isfinite(f)) return false;
      auto [it, fresh] = taken.emplace(e, f);
      if (!fresh && it->second != f) return false;  // two neighbours disagree at a shared corner
      // At a corner an earlier neighbour already set, g equals f, so the fade adds nothing and
      // that neighbour's edge stays exact.
      const float g = h[static_cast<std::size_t>(e)];
      for (std::int64_t j = 1; j <= blend; ++j) {
        // Smoothstep falloff: at c = 5, j = 1 gives t = 0.5 and half the difference, and j = 2
        // gives t = 1 and none.
        const float t = 2.0f * static_cast<float>(j) / static_cast<float>(c - 1);
        h[static_cast<std::size_t>(e + j * step)] += (1.0f - (3.0f - 2.0f * t) * t * t) * (f - g);
      }
      h[static_cast<std::size_t>(e)] = f;
    }
  }
  terrain.heights = std::move(h);
  return true;
}

// Replaces copy only on success; false leaves it unchanged. A tile without a sound matrix is
// generated alone, with zero offsets and no stitching.
bool regenerate_stitched_tile(const ecs::World& world, ecs::Entity tile, Terrain& copy, std::uint32_t seed,
                              float height, float roughness) {
  std::optional<Mat4> matrix;
  if (auto g = world.get<scene::GlobalTransform>(tile)) matrix = g->matrix;
  if (!matrix || !sound_transform(*matrix)) {
    gamesys::terrain::terrain_generate(copy, seed, height, roughness, 0.0f, 0.0f);
    return true;
  }

  const std::vector<StitchTile> tiles = collect_stitch_group(world, tile);
  Terrain next = copy;
  auto [ox, oz] = world_offsets(*matrix);
  gamesys::terrain::terrain_generate(next, seed, height, roughness, ox, oz);
  if (!grid_complete(next)) return false;

  std::vector<StitchNeighbour> neighbours;
  struct Pin {
    std::size_t index;
    float value;
  };
  std::vector<Pin> pins;
  const std::int64_t p = static_cast<std::int64_t>(next.resolution) - 1;
  for (const StitchTile& other : tiles) {
    if (other.entity == tile) continue;
    const std::int64_t ax = other.gx < 0 ? -other.gx : other.gx, az = other.gz < 0 ? -other.gz : other.gz;
    // One step along a single axis is a side neighbour; one step along both touches only at a
    // corner.
    if (ax + az == 1) {
      neighbours.push_back({static_cast<std::int32_t>(other.gx), static_cast<std::int32_t>(other.gz), other.terrain});
    } else if (ax == 1 && az == 1) {
      const std::int64_t col = other.gx >= 1 ? p : 0, row = other.gz > 0 ? p : 0;
      const std::int64_t C = other.terrain.resolution;
      // The facing corner is mirrored on both axes: for a tile at (1, 1), our last row and column
      // meet its index 0.
      const std::int64_t their = std::min(p - row, C - 1) * C + std::min(p - col, C - 1);
      pins.push_back({static_cast<std::size_t>(row * (p + 1) + col), other.terrain.heights[static_cast<std::size_t>(their)]});
    }
  }
  if (!stitch_tile_edges(next, neighbours)) return false;
  // Set after the edges, so the fade cannot shift them; each pin moves a single vertex.
  for (const Pin& pin : pins) next.heights[pin.index] = pin.value;
  copy = std::move(next);
  return true;
}

}  // namespace zub::editor
