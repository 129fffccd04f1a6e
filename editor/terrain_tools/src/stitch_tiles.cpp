/*
 * Finds a free place beside an existing terrain tile, plans a tile that joins its neighbours, and
 * then creates it or shows it as a ghost. A ray enters find_stitch_slot, which ranks the sides of
 * active tiles and passes them to plan_stitch_tile until one is accepted. The resulting StitchPlan
 * feeds both create_stitched_tile and the ghost drawing. Planning and drawing only read the world,
 * while creation changes it. Creation does not test the slot again, so a plan should be used
 * before the tiles it was made from change.
 */
#include "zub/editor/terrain_tools/stitch_tiles.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "zub/editor/stitched_terrain.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::terrain_tools {
namespace {

using gamesys::scene_file::ExtraData;
using gamesys::terrain::Terrain;

// Largest allowed length of the difference between two matching axis columns. It is absolute,
// unlike the position tolerance eps, which grows with the tile size.
constexpr float kColumnTolerance = 0.0001f;

// Matrices hold four floats per column, so c = 1 reads m[4] to m[6]: the local y axis in world
// space, scale included.
Vec3 column3(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

bool positive_finite(float v) { return std::isfinite(v) && v > 0; }

bool all_finite(const Mat4& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// One side of one tile. Exactly one of dx and dz is 1 or -1, counted along the tile's own axes.
// Closeness is a ratio so that tiles of different sizes can be ranked together.
struct Candidate {
  ecs::Entity tile;
  float closeness;  // distance to the neighbour centre over the tile size
  int dx, dz;
};

}  // namespace

// Meets the ray with each active tile's flat local y = 0 plane, ignoring its heights, and measures
// how far the hit is from the four neighbouring centres. For size 8, a hit at local (8.5, 0.3) is
// 0.58 from the centre (8, 0), well inside the limit of 6.4. The tile's own middle is 8 from all
// four, so pointing there offers nothing.
std::optional<StitchPlan> find_stitch_slot(const ecs::World& world, const render::Ray& ray) {
  std::vector<Candidate> candidates;
  std::vector<ecs::Entity> tiles;
  {
    auto terrains = world.storage_ref<Terrain>();
    if (!terrains) return std::nullopt;
    auto dense = terrains->dense();
    // The entities are copied so that the storage reference ends with this block, before the loop
    // reads the world again.
    tiles.assign(dense.begin(), dense.end());
  }
  for (ecs::Entity tile : tiles) {
    if (!scene::is_active_in_hierarchy(world, tile)) continue;
    auto terrain = world.get<Terrain>(tile);
    auto global = world.get<scene::GlobalTransform>(tile);
    if (!terrain || !global) continue;
    const Mat4 m = global->matrix;
    const float size = terrain->size;
    if (!sound_transform(m) || !positive_finite(size)) continue;
    Vec3 up = column3(m, 1);
    const float up_len = length(up);
    // A zero or non-finite axis becomes the zero vector, which makes facing 0 and drops the tile
    // two lines down.
    up = up_len > 0 && std::isfinite(up_len) ? up * (1.0f / up_len) : Vec3{};
    const float facing = dot(up, ray.direction);
    if (std::fabs(facing) < 1e-5f) continue;
    const float t = dot(up, translation_of(m) - ray.origin) / facing;
    // Written as a negation so that a NaN distance is refused along with hits behind the origin.
    if (!(t > 0 && t < 10000)) continue;
    Mat4 inverse;
    if (!scene::mat4_inverse(m, inverse)) continue;
    // In tile space the hit compares directly with the unscaled size, whatever the tile's rotation
    // or scale.
    const Vec3 p = transform_point(inverse, ray.origin + ray.direction * t);
    constexpr int sides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto [dx, dz] : sides) {
      const float ex = p.x - static_cast<float>(dx) * size, ez = p.z - static_cast<float>(dz) * size;
      const float d = std::sqrt(ex * ex + ez * ez);
      if (d <= 0.8f * size) candidates.push_back({tile, d / size, dx, dz});
    }
  }
  // Equal closeness keeps the order of tiles and sides, so ties resolve the same way for the same
  // tile order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.closeness < b.closeness; });
  // A refused side, such as a taken slot, falls through to the next closest.
  for (const Candidate& c : candidates)
    if (auto plan = plan_stitch_tile(world, c.tile, c.dx, c.dz, 1)) return plan;
  return std::nullopt;
}

// Moves the source's transform one tile along its own axes, then tests every terrain against that
// slot. Inactive tiles count too. An overlap or a badly aligned edge refuses the whole plan;
// distant tiles and those touching at a corner are passed over. A step of (0, 0) fails because the
// source overlaps itself, and (1, 1) because it touches only at a corner.
std::optional<StitchPlan> plan_stitch_tile(const ecs::World& world, ecs::Entity source, int dx, int dz,
                                           std::uint32_t seed) {
  Terrain base;
  Mat4 m;
  {
    auto terrain = world.get<Terrain>(source);
    auto global = world.get<scene::GlobalTransform>(source);
    if (!terrain || !global) return std::nullopt;
    base = *terrain;
    m = global->matrix;
  }
  // The cast widens the product before it is formed, so a huge resolution cannot wrap in 32 bits
  // and match a small height array.
  const std::size_t count = static_cast<std::size_t>(base.resolution) * base.resolution;
  if (base.resolution < 2 || base.heights.size() != count) return std::nullopt;
  if (!sound_transform(m)) return std::nullopt;
  const float s = base.size;
  if (!positive_finite(s)) return std::nullopt;

  Mat4 slot = m;
  // The columns carry the scale, so size 8 at scale 2 moves the slot 16 world units.
  const Vec3 move = column3(m, 0) * (static_cast<float>(dx) * s) + column3(m, 2) * (static_cast<float>(dz) * s);
  slot.m[12] += move.x;
  slot.m[13] += move.y;
  slot.m[14] += move.z;
  Mat4 slot_inverse;
  if (!scene::mat4_inverse(slot, slot_inverse)) return std::nullopt;
  const float eps = s * 0.0001f + 0.0001f;

  StitchPlan plan;
  std::vector<StitchNeighbour> stitches;
  bool source_touches = false;
  for (ecs::Entity u : world.query2<Terrain, scene::GlobalTransform>()) {
    auto terrain = world.get<Terrain>(u);
    auto global = world.get<scene::GlobalTransform>(u);
    // Maps the tile's local space into the slot's, where the slot spans -s/2 to s/2 in x and z.
    const Mat4 r = slot_inverse * global->matrix;
    if (!all_finite(r) || !positive_finite(terrain->size)) continue;
    const float half = terrain->size / 2;
    // Bounding box of the tile's four corners. A turned tile gets a box larger than itself, and y
    // plays no part, so a tile above or below the slot blocks it too.
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    for (float cx : {-half, half})
      for (float cz : {-half, half}) {
        const Vec3 c = transform_point(r, Vec3{cx, 0, cz});
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        z0 = std::min(z0, c.z), z1 = std::max(z1, c.z);
      }
    // Overlap lengths, negative for a gap. With s = 8, a tile centred at x = 8 covers 4 to 12: ox
    // = 4 - 4 = 0 and oz = 8, a shared edge.
    const float ox = std::min(s / 2, x1) - std::max(-s / 2, x0);
    const float oz = std::min(s / 2, z1) - std::max(-s / 2, z0);
    if (ox > eps && oz > eps) return std::nullopt;  // the slot is taken
    if ((ox <= eps && oz <= eps) || ox < -eps || oz < -eps) continue;
    const Vec3 j = translation_of(r);
    auto near = [&](float v, float to) { return std::fabs(v - to) <= eps; };
    int side_x = 0, side_z = 0;
    // The centre must lie one tile size along a single axis at the slot's height; an edge shifted
    // halfway along refuses the plan.
    if (near(j.y, 0) && near(j.z, 0) && near(j.x, s)) side_x = 1;
    else if (near(j.y, 0) && near(j.z, 0) && near(j.x, -s)) side_x = -1;
    else if (near(j.y, 0) && near(j.x, 0) && near(j.z, s)) side_z = 1;
    else if (near(j.y, 0) && near(j.x, 0) && near(j.z, -s)) side_z = -1;
    else return std::nullopt;
    for (int c = 0; c < 3; ++c)
      if (!(length(column3(global->matrix, c) - column3(slot, c)) <= kColumnTolerance)) return std::nullopt;
    if (!(std::fabs(terrain->size - s) <= eps) || terrain->resolution != base.resolution ||
        terrain->heights.size() != base.heights.size())
      return std::nullopt;
    plan.neighbours.push_back(u);
    stitches.push_back(StitchNeighbour{side_x, side_z, *terrain});
    if (u == source) source_touches = true;
  }
  if (plan.neighbours.empty() || !source_touches) return std::nullopt;

  plan.terrain = base;  // colours, size, resolution, levels and collide
  // Heights come first and stitching second, since generating afterwards would overwrite the
  // joined edges.
  generate_tile_heights(plan.terrain, slot, seed);
  if (!stitch_tile_edges(plan.terrain, stitches)) return std::nullopt;
  const scene::Transform t = scene::transform_from_matrix(slot);
  plan.translation = t.translation;
  plan.rotation = t.rotation;
  plan.scale = t.scale;
  return plan;
}

// Puts the new tile and its neighbours in one stitch group. Existing groups merge under the
// smallest name, so "west" and "east" become "east"; with none, the first unused "terrain-N" is
// taken.
ecs::Entity create_stitched_tile(EditorState& state, const StitchPlan& plan) {
  ecs::World& world = state.world();
  std::set<std::string> groups;
  collect_stitch_groups(world, plan.neighbours, groups);
  std::string name;
  if (!groups.empty()) {
    name = *groups.begin();  // std::string orders bytes, a proper prefix first
  } else {
    std::set<std::string> taken;
    collect_stitch_groups(world, world.query1<ExtraData>(), taken);
    for (std::uint64_t n = 1;; ++n) {
      name = "terrain-" + std::to_string(n);
      if (!taken.contains(name)) break;
    }
  }
  if (!groups.empty())
    for (ecs::Entity e : world.query1<ExtraData>()) {
      auto group = terrain_stitch_group_of(world, e);
      if (group && groups.contains(*group)) set_stitch_group(world, e, name);
    }
  for (ecs::Entity e : plan.neighbours) set_stitch_group(world, e, name);

  ecs::Entity tile = state.add_object(7, std::nullopt);
  world.insert(tile, scene::Name{"Stitched Terrain"});
  scene::Transform transform;
  transform.translation = plan.translation;
  transform.rotation = plan.rotation;
  transform.scale = plan.scale;
  world.insert(tile, transform);
  world.insert(tile, plan.terrain);
  set_stitch_group(world, tile, name);
  // Gives the tile its GlobalTransform before returning, which the next slot search or plan needs.
  scene::propagate_transforms(world);
  return tile;
}

// Projects the planned surface as a coarse grid of at most 12 by 12 quads. A quad is left out when
// one of its corners cannot be projected.
std::vector<std::array<Vec2, 4>> stitch_ghost_quads(const StitchPlan& plan, const ScreenRect& view,
                                                    const Mat4& view_matrix, const Mat4& projection) {
  std::vector<std::array<Vec2, 4>> quads;
  const Terrain& t = plan.terrain;
  const std::uint32_t m = t.resolution;
  if (m < 2 || t.heights.size() < static_cast<std::size_t>(m) * m) return quads;
  const std::uint32_t n = std::min<std::uint32_t>(m - 1, 12);
  const float g = t.size / static_cast<float>(m - 1);
  scene::Transform transform;
  transform.translation = plan.translation;
  transform.rotation = plan.rotation;
  transform.scale = plan.scale;
  const Mat4 full = projection * view_matrix * scene::transform_matrix(transform);
  auto corner = [&](std::uint32_t row, std::uint32_t col) {
    const Vec3 local{static_cast<float>(col) * g - t.size / 2, t.heights[std::size_t(row) * m + col],
                     static_cast<float>(row) * g - t.size / 2};
    return project_to_view(full, view, local);
  };
  for (std::uint32_t a = 0; a < n; ++a)
    for (std::uint32_t b = 0; b < n; ++b) {
      // Integer division spreads the samples over the bands. For m = 129 the first band is rows 0
      // to 10, and the last ends exactly on row 128, so the ghost reaches the tile's edge.
      const std::uint32_t r0 = (m - 1) * a / n, r1 = (m - 1) * (a + 1) / n;
      const std::uint32_t c0 = (m - 1) * b / n, c1 = (m - 1) * (b + 1) / n;
      // The corners run round the quad, so the closed outline follows its sides and not its
      // diagonals.
      auto p0 = corner(r0, c0), p1 = corner(r0, c1), p2 = corner(r1, c1), p3 = corner(r1, c0);
      if (p0 && p1 && p2 && p3) quads.push_back({*p0, *p1, *p2, *p3});
    }
  return quads;
}

void draw_stitch_ghost(const StitchPlan& plan, ImDrawList* painter, const ScreenRect& view, const Mat4& view_matrix,
                       const Mat4& projection) {
  for (const auto& q : stitch_ghost_quads(plan, view, view_matrix, projection)) {
    const ImVec2 points[4] = {{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}};
    painter->AddConvexPolyFilled(points, 4, IM_COL32(33, 29, 45, 45));
    painter->AddPolyline(points, 4, IM_COL32(103, 89, 140, 140), ImDrawFlags_Closed, 1.0f);
  }
}

}  // namespace zub::editor::terrain_tools
