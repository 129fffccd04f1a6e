// Grass clumps over a model's surface: triangles weighed by world area, clumps
// placed by a low-discrepancy sequence, turned about the surface normal.
#include "zub/engine/grass_surface.hpp"

#include <cmath>
#include <limits>

#include "zub/gamesys/scene_file.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/model/obj.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::engine {
namespace {

// Corners and normal are in model space, while cumulative_area is the running sum of world areas
// up to and including this triangle. The sums never decrease, which the placement loop's forward
// scan relies on.
struct SurfaceTriangle {
  double cumulative_area = 0;
  Vec3 a, b, c;
  Vec3 normal;
};

struct M3 {
  Vec3 col[3];
  Vec3 operator*(Vec3 v) const { return col[0] * v.x + col[1] * v.y + col[2] * v.z; }
  M3 transposed() const {
    return {{{col[0].x, col[1].x, col[2].x}, {col[0].y, col[1].y, col[2].y}, {col[0].z, col[1].z, col[2].z}}};
  }
};

// Takes the three basis columns of the column-major matrix and leaves out translation.
M3 upper(const Mat4& m) {
  return {{{m.m[0], m.m[1], m.m[2]}, {m.m[4], m.m[5], m.m[6]}, {m.m[8], m.m[9], m.m[10]}}};
}

// normalize, or zero when 1 / length is not a positive finite number.
Vec3 unit_or_zero(Vec3 v) {
  float r = 1.0f / length(v);
  return r > 0 && std::isfinite(r) ? v * r : Vec3{};
}

// Mirrors the digits of j in the given base behind the point, giving a value from 0 up to 1. For j
// = 6 in base 2 the digits 110 become 0.011, which is 0 + 0.25 + 0.125 = 0.375. The loop ends
// after the leading digit.
float radical_inverse(std::uint32_t j, std::uint32_t base) {
  float factor = 1, h = 0;
  while (true) {
    std::uint32_t before = j;
    factor = base == 2 ? factor * 0.5f : factor / static_cast<float>(base);
    h += static_cast<float>(j % base) * factor;
    j /= base;
    if (before < base) break;
  }
  return h;
}

// NaN, zero and negative values give 0, and values from 2^64 up give the maximum, since casting an
// out-of-range double to an integer is undefined.
std::uint64_t saturate_u64(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

Result<std::vector<SurfaceCorners>> asset_triangles(const resource::Resources& res, const gamesys::Model& model) {
  auto asset = render::read_model_manifest(res, model.mesh_asset);
  if (!asset) return std::unexpected(std::move(asset.error()));
  std::uint64_t frame = 0;
  if (model.animation_enabled) {
    const render::Clip* clip = nullptr;
    // An empty animation name takes the first clip. A name that matches none leaves clip null, and
    // frame 0 is used.
    for (const render::Clip& c : asset->clips)
      if (model.animation.empty() || c.name == model.animation) {
        clip = &c;
        break;
      }
    if (clip) {
      double time = model.animation_time.value_or(0.0);
      double speed = std::isnan(model.animation_speed) ? 0.0 : std::max<double>(model.animation_speed, 0.0);
      std::uint64_t n = saturate_u64(time * speed * clip->fps);
      // With time 2.5, speed 1 and 10 fps, n is 25. In a clip of 8 frames that starts at frame 4,
      // looping gives 25 % 8 = 1 and so frame 5; without looping it stops at 7, frame 11.
      std::uint64_t q = model.animation_loop ? n % clip->count : std::min(n, clip->count - 1);
      frame = clip->first + q;
    }
  }
  if (frame >= asset->frames.size()) return fail("missing model frame");
  std::vector<SurfaceCorners> out;
  for (const auto& name : asset->frames[frame]) {
    if (!name) continue;
    auto part = render::load_mesh_part(res, model.mesh_asset, *name);
    if (!part) return std::unexpected(std::move(part.error()));
    // Each three vertices in a row form a triangle; one or two left over are dropped.
    for (std::size_t i = 0; i + 2 < part->size(); i += 3) {
      const auto& v = *part;
      out.push_back({Vec3{v[i].position[0], v[i].position[1], v[i].position[2]},
                     Vec3{v[i + 1].position[0], v[i + 1].position[1], v[i + 1].position[2]},
                     Vec3{v[i + 2].position[0], v[i + 2].position[1], v[i + 2].position[2]}});
    }
  }
  return out;
}

// An empty mesh_asset means a built-in shape picked by model.mesh. Otherwise the path decides
// between a manifest with frames and a plain model file.
Result<std::vector<SurfaceCorners>> model_triangles(const resource::Resources& res, const gamesys::Model& model) {
  if (model.mesh_asset.empty()) {
    render::ShapeMesh mesh = render::shape_mesh(model.mesh);
    return surface_triangles(mesh.vertices, mesh.indices);
  }
  if (render::is_model_asset_path(model.mesh_asset)) return asset_triangles(res, model);
  auto mesh = render::load_plain_model(res, model.mesh_asset);
  if (!mesh) return std::unexpected(std::move(mesh.error()));
  return surface_triangles(mesh->vertices, mesh->indices);
}

struct Placement {
  Quat rotation;
  Vec3 translation;
  Vec3 scale;
};

}  // namespace

// A triangle with an index past the vertices is skipped whole, and leftover indices at the end are
// ignored.
std::vector<SurfaceCorners> surface_triangles(std::span<const render::ModelVertex> vertices,
                                              std::span<const std::uint32_t> indices) {
  std::vector<SurfaceCorners> out;
  auto at = [&](std::uint32_t i) {
    const auto& p = vertices[i].position;
    return Vec3{p[0], p[1], p[2]};
  };
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    out.push_back({at(a), at(b), at(c)});
  }
  return out;
}

// Everything that can be checked is checked before spawn_scene, so an earlier error leaves the
// world unchanged.
Result<void> cover_model_surface(ecs::World& world, ecs::Entity source, ecs::Entity runtime,
                                 const GrassSettings& settings) {
  // 1. Inputs.
  std::optional<resource::Resources> res;
  // Resources and model are copied out, so no handle into the world is held when the clumps are
  // spawned.
  if (auto r = world.get_resource<resource::Resources>()) res = *r;
  if (!res) return fail("no project resources");
  Mat4 world_matrix;
  if (auto g = world.get<scene::GlobalTransform>(source)) world_matrix = g->matrix;
  std::optional<gamesys::Model> model;
  if (auto m = world.get<gamesys::Model>(source)) model = *m;
  if (!model) return fail("no model");
  // The matrix is inverted in step 6, so a flattened one has to be turned away here. The negated
  // comparison also catches a NaN determinant.
  if (!render::is_finite(world_matrix) || !(std::fabs(render::determinant(world_matrix)) > 1e-10f))
    return fail("model transform has zero or invalid scale");
  const M3 m3 = upper(world_matrix);

  // 2. Triangles in model space.
  auto corners = model_triangles(*res, *model);
  if (!corners) return std::unexpected(std::move(corners.error()));

  // 3. Usable triangles, weighed by world area.
  std::vector<SurfaceTriangle> triangles;
  double total = 0;
  for (const SurfaceCorners& t : *corners) {
    Vec3 e1 = t[1] - t[0], e2 = t[2] - t[0];
    Vec3 normal = unit_or_zero(cross(e1, e2));
    // Half the cross product of the edges after the source's matrix, so a stretched part of the
    // model gets its fair share of clumps.
    double area = 0.5 * static_cast<double>(length(cross(m3 * e1, m3 * e2)));
    if (!std::isfinite(area) || !(area > 1e-10) || normal == Vec3{}) continue;
    total += area;
    triangles.push_back({total, t[0], t[1], t[2], normal});
  }
  if (!std::isfinite(total) || !(total > 0)) return fail("model has no usable surface triangles");

  // 4. Clump count; 5. clump size.
  float s = static_cast<float>(settings.spacing);
  double ratio = total / static_cast<double>(s * s);
  // A total of 100 at spacing 0.8 gives 100 / 0.64 = 156.25, so 157 clumps. With 8 rows and 8
  // columns the minimum is 8 * 8 * 3 = 192, which wins; the limit is 256.
  std::uint64_t count = saturate_u64(std::ceil(ratio));
  std::int64_t grid = settings.rows * settings.columns * 3;
  count = std::max<std::uint64_t>(count, grid > 0 ? static_cast<std::uint64_t>(grid) : 0);
  count = std::min<std::uint64_t>(count, 256);
  if (count == 0) count = 1;
  // Small surfaces get smaller clumps: an area of 16 gives sqrt(0.25) / 0.8 = 0.625, and from
  // about 41 upward the factor stays 1.
  float f = std::min(static_cast<float>(std::sqrt(total * 0.015625)) / 0.8f, 1.0f);

  // 6. The inverse's upper block and the normal matrix.
  const M3 inv = upper(render::inverse_of(world_matrix));
  // Normals go through the inverse transpose, which keeps them perpendicular to the surface under
  // uneven scale.
  const M3 normal_matrix = inv.transposed();

  // 7. Placements.
  std::vector<Placement> placements;
  placements.reserve(count);
  std::size_t cursor = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The middle of the i-th of count equal slices of area: a total of 10 and 5 clumps give 1, 3,
    // 5, 7 and 9. Targets only rise, so cursor never has to go back.
    double target = (static_cast<double>(i) + 0.5) * total / static_cast<double>(count);
    while (cursor + 1 < triangles.size() && triangles[cursor].cumulative_area < target) ++cursor;
    const SurfaceTriangle& t = triangles[cursor];
    // Counting starts at 1 because radical_inverse(0) is 0 in every base, which would put the
    // first clump exactly on corner a.
    auto j = static_cast<std::uint32_t>(i + 1);
    float h2 = radical_inverse(j, 2), h3 = radical_inverse(j, 3), h5 = radical_inverse(j, 5);
    float r = std::sqrt(h2);
    // The three weights add up to 1, and the square root keeps points from crowding at corner a.
    // With h2 = 0.25 and h3 = 0.5 the weights are 0.5, 0.25 and 0.25.
    Vec3 p = t.a * (1 - r) + t.b * (r * (1 - h3)) + t.c * (r * h3);
    Vec3 w = unit_or_zero(normal_matrix * t.normal);
    // The world normal is carried back to model space, so that a clump standing along u points
    // along w once the source's matrix is applied.
    Vec3 u = unit_or_zero(inv * w);
    Quat align;
    // Near straight down, 1 + u.y goes to zero and the general formula would divide by almost
    // nothing, so a fixed half turn about z is used there.
    constexpr float tolerance = 0.99999976f;
    if (u.y > tolerance) align = Quat::identity();
    else if (u.y < -tolerance) align = {0, 0, -1, std::cos(3.14159265f / 2)};
    else {
      // The unnormalised rotation that takes +Y to u: the vector part is their cross product and w
      // is 1 plus their dot product.
      Quat q{u.z, 0, -u.x, 1 + u.y};
      float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      align = {q.x / n, q.y / n, q.z / n, q.w / n};
    }
    float angle = h5 * 2.0f * 3.14159265f;
    Quat turn{0, std::sin(angle / 2), 0, std::cos(angle / 2)};
    // The turn is applied first, about the clump's own Y, and then tilted with it, so it spins the
    // clump about the surface normal.
    Quat rotation = align * turn;
    Vec3 scale;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Divides out the source's scale along each clump axis: under a uniform scale of 4 with f = 1
    // each becomes 0.25. The lower bound prevents a division by zero.
    for (int k = 0; k < 3; ++k) scale[k] = f / std::max(length(m3 * rotate(rotation, axes[k])), 1e-6f);
    placements.push_back({rotation, p, scale});
  }

  // 8. Clump records.
  auto text = resource::read_resource_text(*res, kGrassClumpPrefab);
  if (!text) return std::unexpected(std::move(text.error()));
  auto prefab = gamesys::read_scene_file(*text);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  const auto& records = prefab->entities;
  std::size_t root = records.size();
  std::size_t roots = 0;
  std::uint32_t largest = 0;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (!records[k].parent) {
      ++roots;
      root = k;
    }
    largest = std::max(largest, records[k].id);
  }
  if (roots != 1) return fail("grass clump needs exactly one root");
  if (largest == UINT32_MAX) return fail("grass clump id overflow");
  // Each copy of the prefab gets its own id range. With a largest id of 7 the stride is 8, so
  // record 3 in copy 2 becomes 3 + 16 = 19.
  const std::uint32_t stride = largest + 1;
  gamesys::SceneFile doc;
  doc.entities.reserve(records.size() * placements.size());
  for (std::size_t q = 0; q < placements.size(); ++q) {
    std::uint64_t offset = static_cast<std::uint64_t>(stride) * q;
    if (offset > UINT32_MAX) return fail("grass clump ids overflow");
    for (std::size_t k = 0; k < records.size(); ++k) {
      gamesys::EntityData copy = records[k];
      // The sums are 64-bit, so an id too large for 32 bits is seen here and does not wrap onto
      // another clump's id.
      if (copy.id + offset > UINT32_MAX) return fail("grass clump id overflow");
      copy.id = static_cast<std::uint32_t>(copy.id + offset);
      if (copy.parent) {
        if (*copy.parent + offset > UINT32_MAX) return fail("grass parent id overflow");
        copy.parent = static_cast<std::uint32_t>(*copy.parent + offset);
      }
      // Only the root takes the placement; its children keep their transforms relative to it.
      // Length stretches y alone, the axis that stands on the surface.
      if (k == root) {
        copy.transform.rotation = placements[q].rotation;
        copy.transform.translation = placements[q].translation;
        copy.transform.scale = placements[q].scale;
        copy.transform.scale.y *= static_cast<float>(settings.length);
      }
      doc.entities.push_back(std::move(copy));
    }
  }

  // 9. Spawn and hang every clump's root under the runtime entity.
  auto spawned = gamesys::spawn_scene(world, doc);
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  for (std::size_t q = 0; q * records.size() < spawned->size(); ++q) {
    // The indexing relies on spawned entities coming in the order of doc.entities, with one block
    // of records.size() per clump.
    ecs::Entity clump = (*spawned)[q * records.size() + root];
    scene::set_parent(world, clump, runtime, scene::append_position);
    // The clump now has a parent, so it must not keep its place among the scene's roots.
    world.remove<scene::RootOrder>(clump);
  }
  return {};
}

}  // namespace zub::engine
