#include "zub/voxel/backdrop.hpp"

#include <cmath>

#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/voxel/noise.hpp"

namespace zub::voxel {

namespace {

using gamesys::MeshShape;

ecs::Entity body(ecs::World& store, ecs::Entity root, const char* name, MeshShape mesh, Vec3 at, Quat rotation,
                 Vec3 scale, Vec4 color, bool unlit) {
  scene::Transform t;
  t.translation = at;
  t.rotation = rotation;
  t.scale = scale;
  ecs::Entity e = scene::spawn_with_transform(store, name, t);
  gamesys::Model model;
  model.mesh = mesh;
  model.color = color;
  model.unlit = unlit;
  store.insert(e, model);
  store.insert(e, gamesys::shadow::ShadowCaster{false, false, 1});
  scene::set_parent(store, e, root, scene::append_position);
  return e;
}

}  // namespace

SpaceBackdrop build_space_backdrop(ecs::World& store, std::uint32_t seed, std::uint32_t star_count) {
  SpaceBackdrop out;
  out.root = scene::spawn_with_transform(store, "Space backdrop", {});
  static constexpr Vec4 tints[4] = {{0.72f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.86f, 0.7f, 1.0f}, {0.86f, 0.78f, 1.0f, 1.0f},
                                    {1.0f, 1.0f, 1.0f, 1.0f}};
  if (star_count > 0) {
    HashRng g{mix32(seed ^ 0x9E372E1Bu)};
    for (std::uint32_t i = 0; i < star_count; ++i) {
      float y = 2.0f * g.next_unit() - 1.0f;
      float angle = g.next_unit() * 6.2831855f;
      float s = g.next_unit();
      float size = s * s * s * 9.0f + 2.0f;
      float t = std::sqrt(1.0f - y * y);
      Vec3 direction{det_cos(angle) * t, y, det_sin(angle) * t};
      std::uint32_t tint_class = mix32(seed ^ i) % 6u;
      Vec4 tint = tints[tint_class < 3 ? tint_class : 3];
      float v = unit_float(mix32(seed ^ (i * 7919u))) * 0.55f + 0.45f;
      body(store, out.root, "Star", MeshShape::Sphere, direction, Quat::identity(), {size, size, size},
           {v * tint.x, v * tint.y, v * tint.z, tint.w}, true);
    }
    for (ecs::Entity star : scene::children_of(store, out.root))
      if (auto tr = store.get_mut<scene::Transform>(star)) tr->translation = tr->translation * 2600.0f;
  }
  const Quat none = Quat::identity();
  out.sun = body(store, out.root, "Sun", MeshShape::Sphere, {}, none, {150, 150, 150}, {1.0f, 0.93f, 0.78f, 1.0f}, true);
  out.halo = body(store, out.root, "Sun halo", MeshShape::Sphere, {}, none, {330, 330, 330}, {1.0f, 0.75f, 0.45f, 0.16f}, true);
  body(store, out.root, "Gas giant", MeshShape::Sphere, {-1539.3843f, 483.8065f, -1495.4020f}, none, {560, 560, 560},
       {0.86f, 0.62f, 0.52f, 1.0f}, false);
  body(store, out.root, "Gas giant band", MeshShape::Sphere, {-1539.3843f, 513.8065f, -1495.4020f}, none, {564, 80, 564},
       {0.62f, 0.42f, 0.5f, 1.0f}, false);
  body(store, out.root, "Gas giant rings", MeshShape::Torus, {-1539.3843f, 483.8065f, -1495.4020f},
       {0.1078028f, 0.0207326f, 0.1877175f, 0.9760691f}, {1450, 12, 1450}, {0.88f, 0.8f, 0.7f, 0.5f}, false);
  body(store, out.root, "Moon", MeshShape::Sphere, {1607.7507f, 964.6504f, -1332.1362f}, none, {110, 110, 110},
       {0.7f, 0.72f, 0.78f, 1.0f}, false);
  return out;
}

void update_space_backdrop(const SpaceBackdrop& backdrop, ecs::World& store, Vec3 eye) {
  Vec3 direction{0.4f, 0.6f, 0.3f};
  if (auto lights = store.storage_ref<gamesys::Light>()) {
    const auto& set = *lights;
    for (std::size_t i = 0; i < set.dense().size(); ++i) {
      ecs::Entity e = set.dense()[i];
      const gamesys::Light* light = set.get(e);
      if (!light || light->kind != gamesys::LightKind::Directional) continue;
      if (auto g = store.get<scene::GlobalTransform>(e))
        direction = rotate(scene::transform_from_matrix(g->matrix).rotation, Vec3{0, 0, 1});
      break;
    }
  }
  direction = normalize(direction);
  if (auto t = store.get_mut<scene::Transform>(backdrop.root)) t->translation = eye;
  if (auto t = store.get_mut<scene::Transform>(backdrop.sun)) t->translation = direction * 2300.0f;
  if (auto t = store.get_mut<scene::Transform>(backdrop.halo)) t->translation = direction * 2300.0f;
}

}  // namespace zub::voxel
