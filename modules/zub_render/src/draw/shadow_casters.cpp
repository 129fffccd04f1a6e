// The opaque model parts and terrains that throw shadow volumes.
#include "zub/render/draw/shadow_casters.hpp"

#include <cmath>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::render {
namespace {

// Walks the Model components, then the Terrain components, and lists those that can throw shadow
// volumes. A model must pass the visibility, activity, feature, caster and transform tests before
// its mesh is chosen: a deformed mesh first, else a built-in shape, else the current frame of a
// cached asset. Its parts go through push_model_caster, which either appends a caster or raises
// one of two fallback counters. The context bundles what the parts of one entity share; it holds
// references, so it must not outlive the loop pass that built it.
struct CasterContext {
  const gamesys::Model& model;
  Entity entity;
  const Mat4& world;
  std::uint32_t layers;
  ShadowCasters& out;
};

void push_model_caster(const CasterContext& c, MeshKey mesh, std::uint32_t first, std::optional<std::uint32_t> count,
                       const Material* material, bool dynamic, std::uint64_t variant, bool vertex_colored) {
  float a = c.model.color.w;
  bool double_sided = false;
  if (material) {
    if (a * material->color.w < 0.999f || material->blended) {
      ++c.out.fallback_transparent;
      return;
    }
    if (material->cutoff > 0) {
      ++c.out.fallback_alpha_tested;
      return;
    }
    double_sided = material->double_sided;
  } else if (a < 0.999f) {
    ++c.out.fallback_transparent;
    return;
  }
  c.out.models.push_back(
      {c.world, c.entity, variant, count, std::move(mesh), first, c.layers, double_sided, dynamic, vertex_colored});
}

// Null for a plain model, which load_plain leaves without an asset; the part is then judged by the
// model's own alpha and taken as one-sided.
const Material* slot_material(const LoadedModel* loaded, std::uint64_t slot) {
  if (!loaded || !loaded->asset) return nullptr;
  const auto& materials = loaded->asset->materials;
  return slot < materials.size() ? &materials[slot] : nullptr;
}

}  // namespace

ShadowCasters gather_shadow_casters(const ecs::World& world, const ModelCache* models,
                                    const resource::Resources* resources) {
  ShadowCasters out;
  double elapsed = 0;
  if (auto time = world.get_resource<core::Time>()) elapsed = time->elapsed;
  auto deformed = world.get_resource<draw::Deformed>();

  if (auto storage = world.storage_ref<gamesys::Model>()) {
    auto entities = storage->dense();
    auto values = storage->values();
    std::size_t n = std::min(entities.size(), values.size());
    for (std::size_t k = 0; k < n; ++k) {
      Entity e = entities[k];
      const gamesys::Model& m = values[k];
      if (!m.visible || !scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Model"))
        continue;
      auto caster = gamesys::effective_shadow_caster(world, e);
      // Just the low 16 layer bits count, so a mask of 0x10000 becomes 0 and the entity is
      // skipped.
      std::uint32_t layers = caster.layers & 0xffffu;
      if (!caster.cast || layers == 0) continue;
      auto placed = world.get<scene::GlobalTransform>(e);
      // Written as a negated greater-than so that a NaN determinant is rejected too. A uniform
      // scale of 0.001 gives 1e-9 and passes, a flattened axis gives 0 and does not; fabs lets
      // mirrored transforms through.
      if (!placed || !is_finite(placed->matrix) || !(std::fabs(determinant(placed->matrix)) > 1e-12f)) continue;
      CasterContext c{m, e, placed->matrix, layers, out};

      if (deformed)
        if (auto found = deformed->meshes.find(e); found != deformed->meshes.end()) {
          const draw::DeformedMesh& mesh = found->second;
          if (!mesh.colors) {
            const LoadedModel* loaded =
                resources && models ? find_cached_model(*models, *resources, m.mesh_asset) : nullptr;
            for (const FramePart& part : mesh.parts)
              push_model_caster(c, MeshKey::of_deformed(e), part.first, part.count, slot_material(loaded, part.slot),
                                true, mesh.revision, false);
          } else {
            // A vertex-coloured mesh goes out whole and without a material, so the model's alpha
            // alone decides.
            push_model_caster(c, MeshKey::of_deformed(e), 0, std::nullopt, nullptr, true, mesh.revision, true);
          }
          continue;
        }
      if (m.mesh_asset.empty()) {
        push_model_caster(c, MeshKey::of_shape(m.mesh), 0, std::nullopt, nullptr, false, 0, false);
        continue;
      }
      if (!resources || !models) continue;
      const LoadedModel* loaded = find_cached_model(*models, *resources, m.mesh_asset);
      if (!loaded || loaded->frames.empty()) continue;
      std::size_t frame = model_frame_index(m, *loaded, elapsed);
      if (frame >= loaded->frames.size()) frame = 0;
      bool dynamic = m.animation_enabled && loaded->frames.size() > 1;
      // The mesh key is the same for all frames of an asset, so the frame index goes along as the
      // variant.
      for (const FramePart& part : loaded->frames[frame])
        push_model_caster(c, MeshKey::of_asset(m.mesh_asset), part.first, part.count, slot_material(loaded, part.slot),
                          dynamic, frame, false);
    }
  }

  if (auto storage = world.storage_ref<gamesys::terrain::Terrain>()) {
    for (Entity e : storage->dense()) {
      if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Terrain")) continue;
      auto caster = gamesys::effective_shadow_caster(world, e);
      std::uint32_t layers = caster.layers & 0xffffu;
      if (!caster.cast || layers == 0) continue;
      auto placed = world.get<scene::GlobalTransform>(e);
      // Unlike models, terrains get no determinant test: one with a flattened axis is still
      // listed.
      if (!placed || !is_finite(placed->matrix)) continue;
      out.terrains.push_back({placed->matrix, e, layers});
    }
  }
  return out;
}

}  // namespace zub::render
