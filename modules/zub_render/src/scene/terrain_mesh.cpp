// Terrain meshes, terrain grass grids, ray casts and picking.
#include "zub/render/terrain_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "../draw/shown_entities.hpp"

namespace zub::render {
namespace {

using gamesys::terrain::Terrain;

// Builds terrain surfaces, whole or in patches, sizes their grass grids and finds what a ray hits.
// TerrainVertices holds the rule for a vertex, so a patch that terrain_mesh_vertices makes for the
// rectangle from changed_terrain_rect agrees with the full mesh. For picking, objects are tested
// as spheres, boxes or terrain, hits are measured in world units, and Best keeps the nearest. Rays
// need a unit direction for the sphere distances to be right.
float ramp(float a, float b, float x) { return std::clamp((x - a) / (b - a), 0.0f, 1.0f); }
// Gives exactly 0 at 0 and 1 at 1, which the pure test in TerrainVertices relies on; 0.25 becomes
// 0.15625.
float smooth(float t) { return t * t * (3 - 2 * t); }
Vec3 mix(Vec3 a, Vec3 b, float w) { return a * (1 - w) + b * w; }
Vec3 rgb(Vec4 c) { return {c.x, c.y, c.z}; }

Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

// Nearest non-negative root along a unit direction (the far one from inside).
std::optional<float> ray_sphere(const Ray& ray, Vec3 centre, float radius_sq) {
  Vec3 oc = ray.origin - centre;
  // A unit direction reduces the quadratic to t*t + 2*b*t + c = 0. From 5 units in front of a
  // sphere of radius 1, b = -5, c = 24, disc = 1 and t0 = 4.
  float b = dot(oc, ray.direction);
  float c = dot(oc, oc) - radius_sq;
  float disc = b * b - c;
  if (disc < 0) return std::nullopt;
  float s = std::sqrt(disc);
  float t0 = -b - s, t1 = -b + s;
  if (t0 >= 0) return t0;
  if (t1 >= 0) return t1;
  return std::nullopt;
}

struct Best {
  std::optional<Entity> entity;
  float distance = std::numeric_limits<float>::infinity();
  // An empty distance is a miss. The comparison is strict, so at equal distances the entity
  // offered first stays, and the order of calls in pick_entity matters.
  void offer(Entity e, std::optional<float> d) {
    if (d && (!entity || *d < distance)) {
      entity = e;
      distance = *d;
    }
  }
};

// Half sizes before the entity's own scale; the flat shapes get 0.01 so that their box has some
// thickness.
Vec3 half_extents_of(gamesys::MeshShape s) {
  switch (s) {
    case gamesys::MeshShape::Plane: return {0.5f, 0.01f, 0.5f};
    case gamesys::MeshShape::Quad: return {0.5f, 0.5f, 0.01f};
    case gamesys::MeshShape::Torus: return {0.5f, 0.15f, 0.5f};
    default: return {0.5f, 0.5f, 0.5f};
  }
}

template <class C>
void markers(const ecs::World& world, const Ray& ray, Best& best) {
  for (Entity e : world.entities_with<C>()) {
    if (world.has<gamesys::Model>(e) || world.has<gamesys::Sprite>(e)) continue;
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) continue;
    // The last argument is a squared radius: 0.45 in world units, whatever the entity's scale.
    best.offer(e, ray_sphere(ray, translation_of(placed->matrix), 0.2025f));
  }
}

}  // namespace

namespace {

// The vertex rules of one terrain, shared by the whole mesh and by a patch of it.
class TerrainVertices {
 public:
  // Keeps a reference, so the terrain must outlive this object. Size 100 at resolution 101 gives a
  // step d_ of 1, a first vertex at o_ = -50 and an inv_span_ of 0.01.
  explicit TerrainVertices(const Terrain& t)
      : t_(t),
        n_(t.resolution),
        d_(n_ > 1 ? t.size / static_cast<float>(n_ - 1) : 0.0f),
        o_(-0.5f * t.size),
        inv_span_(n_ > 1 ? 1.0f / static_cast<float>(n_ - 1) : 0.0f),
        sand_(rgb(t.sand)),
        grass_(rgb(t.grass)),
        rock_(rgb(t.rock)),
        snow_(rgb(t.snow)),
        linear_{srgb_to_linear(sand_), srgb_to_linear(grass_), srgb_to_linear(rock_), srgb_to_linear(snow_)} {}

  TerrainVertex at(std::int64_t i, std::int64_t j) const {
    float height = h(i, j);
    // Central differences, lower index minus higher, so the normal leans away from rising ground:
    // a climb of 1 per unit along x gives gx = -1. Columns j run along x, rows i along z.
    float gx = (h(i, j - 1) - h(i, j + 1)) / (2 * d_);
    float gz = (h(i - 1, j) - h(i + 1, j)) / (2 * d_);
    Vec3 normal = normalize(Vec3{gx, 1, gz});
    float y = normal.y;
    float sand_to_grass = smooth(ramp(t_.sand_height, t_.sand_height + 0.5f, height));
    // This ramp runs downwards, as a smaller y means a steeper slope: 0.82 gives no rock, 0.72
    // half and 0.62 all rock.
    float rock_w = smooth(ramp(0.82f, 0.62f, y));
    float snow_w = smooth(ramp(0.55f, 0.75f, y)) * smooth(ramp(t_.snow_height, t_.snow_height + 1.0f, height));
    Vec3 c;
    auto pure = [](float w) { return w == 0.0f || w == 1.0f; };
    if (pure(sand_to_grass) && pure(rock_w) && pure(snow_w)) {
      // Weights of 0 and 1 pick one colour exactly; its conversion is done once.
      c = snow_w == 1 ? linear_[3] : rock_w == 1 ? linear_[2] : sand_to_grass == 1 ? linear_[1] : linear_[0];
    } else {
      c = srgb_to_linear(mix(mix(mix(sand_, grass_, sand_to_grass), rock_, rock_w), snow_, snow_w));
    }
    return {{o_ + d_ * static_cast<float>(j), height, o_ + d_ * static_cast<float>(i)},
            {normal.x, normal.y, normal.z},
            {static_cast<float>(j) * inv_span_, static_cast<float>(i) * inv_span_},
            {c.x, c.y, c.z}};
  }

 private:
  float h(std::int64_t i, std::int64_t j) const {
    // Neighbours off the grid repeat the border height, so at() needs no edge cases. The index
    // below relies on has_grid having been checked by the caller.
    i = std::clamp<std::int64_t>(i, 0, n_ - 1);
    j = std::clamp<std::int64_t>(j, 0, n_ - 1);
    return t_.heights[static_cast<std::size_t>(i) * n_ + static_cast<std::size_t>(j)];
  }

  // Members are initialised in this order: d_ and inv_span_ read n_, and linear_ reads the four
  // colours, so those must stay declared first.
  const Terrain& t_;
  std::int64_t n_;
  float d_, o_, inv_span_;
  Vec3 sand_, grass_, rock_, snow_;
  Vec3 linear_[4];
};

bool has_grid(const Terrain& t) {
  return t.resolution != 0 && t.heights.size() >= static_cast<std::size_t>(t.resolution) * t.resolution;
}

}  // namespace

TerrainMesh terrain_mesh(const Terrain& t) {
  TerrainMesh out;
  const std::uint32_t n = t.resolution;
  const std::size_t count = static_cast<std::size_t>(n) * n;
  // Too few heights (or none): no mesh, rather than guessing the missing ground.
  if (!has_grid(t)) return out;
  const TerrainVertices vertices(t);
  out.vertices.reserve(count);
  if (n > 1) out.indices.reserve(static_cast<std::size_t>(n - 1) * (n - 1) * 6);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) out.vertices.push_back(vertices.at(i, j));
  for (std::uint32_t i = 0; i + 1 < n; ++i)
    for (std::uint32_t j = 0; j + 1 < n; ++j) {
      std::uint32_t a = i * n + j;
      // Two triangles per cell, wound so that their cross product points up. With n = 3 the first
      // cell gives 0, 3, 1 and 1, 3, 4.
      out.indices.insert(out.indices.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
    }
  return out;
}

// Returns nothing when the grids cannot be compared, a default rectangle when no height differs,
// and otherwise half-open ranges of vertices to rebuild. Changes to size, colours or the sand and
// snow heights are not looked at, so a caller has to detect those itself.
std::optional<GridRect> changed_terrain_rect(const Terrain& before, const Terrain& after) {
  const std::uint32_t n = after.resolution;
  if (!has_grid(before) || !has_grid(after) || before.resolution != n) return std::nullopt;
  std::uint32_t row0 = n, row1 = 0, column0 = n, column1 = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float* a = before.heights.data() + static_cast<std::size_t>(i) * n;
    const float* b = after.heights.data() + static_cast<std::size_t>(i) * n;
    // Bit patterns, so a NaN left in place counts as unchanged and -0 as a change.
    if (std::memcmp(a, b, sizeof(float) * n) == 0) continue;
    row0 = std::min(row0, i);
    row1 = i + 1;
    // The loops need no bound because this row is known to differ. With n = 10 and one change at
    // row 4, column 7, first is 7 and last is 8; widening gives rows 3 to 6 and columns 6 to 9,
    // ends excluded.
    std::uint32_t first = 0, last = n;
    while (std::memcmp(a + first, b + first, sizeof(float)) == 0) ++first;
    while (std::memcmp(a + last - 1, b + last - 1, sizeof(float)) == 0) --last;
    column0 = std::min(column0, first);
    column1 = std::max(column1, last);
  }
  if (row0 >= row1) return GridRect{};
  // A height moves the normals of its four neighbours too.
  return GridRect{row0 == 0 ? 0 : row0 - 1, std::min(row1 + 1, n), column0 == 0 ? 0 : column0 - 1,
                  std::min(column1 + 1, n)};
}

// Vertices come row by row within the rectangle, so their stride is its width, not the resolution.
// t must be the whole terrain, as normals at the rim read heights outside rect.
std::vector<TerrainVertex> terrain_mesh_vertices(const Terrain& t, const GridRect& rect) {
  std::vector<TerrainVertex> out;
  if (!has_grid(t) || rect.row_end > t.resolution || rect.column_end > t.resolution || rect.empty()) return out;
  const TerrainVertices vertices(t);
  out.reserve(static_cast<std::size_t>(rect.row_end - rect.row_begin) * (rect.column_end - rect.column_begin));
  for (std::int64_t i = rect.row_begin; i < rect.row_end; ++i)
    for (std::int64_t j = rect.column_begin; j < rect.column_end; ++j) out.push_back(vertices.at(i, j));
  return out;
}

std::optional<TerrainGrassGrid> terrain_grass_grid(const Terrain& t, const Mat4& world, float spacing) {
  if (!(t.size > 0) || !std::isfinite(t.size) || t.resolution < 2) return std::nullopt;
  if (!(spacing > 0) || !std::isfinite(spacing) || !is_finite(world) || !(std::fabs(determinant(world)) > 1e-10f))
    return std::nullopt;
  double ex = t.size * length(column(world, 0));
  double ez = t.size * length(column(world, 2));
  double cx = std::max(std::ceil(ex / spacing), 1.0);
  double cz = std::max(std::ceil(ez / spacing), 1.0);
  if (std::isinf(cx) || std::isinf(cz)) return std::nullopt;
  // Shrinks both counts by one factor to keep their proportions within 16384 cells. Size 100
  // unscaled at spacing 0.5 gives cx = cz = 200, m = 1.5625 and a grid of 128 by 128.
  double m = std::max(std::sqrt(cx * cz / 16384.0), 1.0);
  auto to_u32 = [](double v) -> std::uint32_t {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
  };
  std::uint32_t columns = std::min<std::uint32_t>(to_u32(std::floor(cx / m)), 16384);
  if (columns == 0) columns = 1;
  // For a long strip the floor of one cell can break the proportions, so rows are also held to
  // what columns leave of the limit.
  std::uint32_t rows = std::min<std::uint32_t>(to_u32(std::floor(cz / m)), 16384 / columns);
  if (rows == 0) rows = 1;
  return TerrainGrassGrid{columns, rows};
}

std::optional<float> ray_box_distance(const Ray& ray, const Mat4& box, Vec3 half) {
  Mat4 inv;
  if (!scene::mat4_inverse(box, inv)) return std::nullopt;
  Vec3 o = transform_point(inv, ray.origin);
  // Left unnormalised, so t means the same along the local and the world ray; the distance is then
  // measured in world space.
  Vec3 d = transform_vector(inv, ray.direction);
  float t_near = -std::numeric_limits<float>::infinity();
  float t_far = std::numeric_limits<float>::infinity();
  for (int k = 0; k < 3; ++k) {
    float e = half[k];
    // A ray parallel to this pair of faces is not divided by its tiny component: it misses when
    // outside them and is otherwise unconstrained by this axis.
    if (std::fabs(d[k]) < 1e-8f) {
      if (o[k] < -e || o[k] > e) return std::nullopt;
      continue;
    }
    float t1 = (-e - o[k]) / d[k];
    float t2 = (e - o[k]) / d[k];
    if (t1 > t2) std::swap(t1, t2);
    if (!std::isnan(t1)) t_near = std::max(t_near, t1);
    if (!std::isnan(t2)) t_far = std::min(t_far, t2);
  }
  if (t_far < std::max(t_near, 0.0f)) return std::nullopt;
  // A negative t_near means the ray starts inside the box, so the exit point is taken.
  float t = t_near >= 0 ? t_near : t_far;
  Vec3 hit = transform_point(box, o + d * t);
  return length(hit - ray.origin);
}

std::optional<TerrainHit> terrain_entity_raycast(const ecs::World& world, Entity entity, const Terrain& terrain,
                                                 const Ray& ray) {
  auto placed = world.get<scene::GlobalTransform>(entity);
  if (!placed) return std::nullopt;
  Mat4 inv;
  if (!scene::mat4_inverse(placed->matrix, inv)) return std::nullopt;
  Vec3 o = transform_point(inv, ray.origin);
  Vec3 d = transform_vector(inv, ray.direction);
  auto t = gamesys::terrain::terrain_raycast(terrain, o, d, 10000.0f);
  if (!t) return std::nullopt;
  // t is used as a length in the terrain's own units. Under a scale of 2, 5 local units are 10 in
  // the world, hence the new measurement from hit.
  Vec3 local = o + normalize(d) * *t;
  Vec3 hit = transform_point(placed->matrix, local);
  return TerrainHit{length(hit - ray.origin), hit};
}

std::optional<Entity> pick_entity(const ecs::World& world, const Ray& ray, const ModelCache* models) {
  Best best;
  // The keys view the models' own strings, so those must stay unchanged during the pick. A failed
  // lookup is remembered too and not repeated for the next model of that name.
  std::unordered_map<std::string_view, std::optional<ModelBox>> boxes;  // by mesh_asset
  auto box_of = [&](std::string_view path) {
    auto [at, added] = boxes.try_emplace(path);
    if (!added) return at->second;
    if (models)
      if (auto res = world.get_resource<resource::Resources>()) at->second = cached_model_bounds(*models, *res, path);
    if (!at->second) at->second = model_bounds(world, path);
    return at->second;
  };
  for_each_shown<gamesys::Model>(world, "Model", [&](Entity e, const gamesys::Model& m) {
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) return;
    const Mat4& g = placed->matrix;
    if (!m.mesh_asset.empty()) {
      auto bounds = box_of(m.mesh_asset);
      if (!bounds) return;
      Vec3 half, centre;
      for (int a = 0; a < 3; ++a) {
        half[a] = std::max(((*bounds)[1][a] - (*bounds)[0][a]) / 2, 0.001f);
        centre[a] = ((*bounds)[0][a] + (*bounds)[1][a]) / 2;
      }
      // Keeps rotation and scale but moves the origin to the centre of the bounds, where
      // ray_box_distance expects it. Bounds of 0 to 2 in y give half 1 and centre 1.
      Mat4 box = g;
      Vec3 c = transform_point(g, centre);
      box.m[12] = c.x;
      box.m[13] = c.y;
      box.m[14] = c.z;
      best.offer(e, ray_box_distance(ray, box, half));
    } else if (m.mesh == gamesys::MeshShape::Sphere) {
      Vec3 x = column(g, 0), y = column(g, 1), z = column(g, 2);
      float sx = length(x) * (dot(x, cross(y, z)) < 0 ? -1.0f : 1.0f);
      // A stretched sphere is tested as a round one: scale (1, 2, 1) gives r = 1.
      float r = 0.5f * std::max({sx, length(y), length(z)});
      best.offer(e, ray_sphere(ray, translation_of(g), r * r));
    } else {
      best.offer(e, ray_box_distance(ray, g, half_extents_of(m.mesh)));
    }
  });
  for_each_shown<gamesys::Sprite>(world, "Sprite", [&](Entity e, const gamesys::Sprite& s) {
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) return;
    best.offer(e, ray_box_distance(ray, scaled(placed->matrix, s.size.x, s.size.y, 1), {0.5f, 0.5f, 0.01f}));
  });
  markers<gamesys::Camera>(world, ray, best);
  markers<gamesys::Light>(world, ray, best);
  markers<gamesys::audio::AudioSource>(world, ray, best);
  markers<gamesys::post::PostVolume>(world, ray, best);
  if (auto terrains = world.storage_ref<gamesys::terrain::Terrain>()) {
    auto entities = terrains->dense();
    auto values = terrains->values();
    std::size_t n = std::min(entities.size(), values.size());
    for (std::size_t k = 0; k < n; ++k) {
      Entity e = entities[k];
      // This loop walks the storage directly, so hidden and disabled terrains have to be skipped
      // here.
      if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Terrain")) continue;
      auto hit = terrain_entity_raycast(world, e, values[k], ray);
      best.offer(e, hit ? std::optional<float>(hit->distance) : std::nullopt);
    }
  }
  return best.entity;
}

}  // namespace zub::render
