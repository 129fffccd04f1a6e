#pragma once
// What drawing, shadows and picking share: which models and sprites take part, which
// frame of an imported model stands, and the scaling that places a sprite's quad.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::render {

// Calls f(entity, component) for every C that is visible, active in its hierarchy and
// not switched off by its feature name. The storage stays locked for the walk.
template <class C, class F>
void for_each_shown(const ecs::World& world, std::string_view feature, F&& f) {
  auto storage = world.storage_ref<C>();
  if (!storage) return;
  auto entities = storage->dense();
  auto values = storage->values();
  std::size_t n = std::min(entities.size(), values.size());
  // In a world where nothing is inactive every entity is active: no walk up its
  // parents. (A storage borrowed for writing is walked, and reported, as before.)
  const auto* inactive = world.storage<scene::Inactive>();
  const bool walk = inactive && (inactive->state() < 0 || inactive->value_unchecked().len() != 0);
  for (std::size_t k = 0; k < n; ++k) {
    ecs::Entity e = entities[k];
    const C& c = values[k];
    if (!c.visible || (walk && !scene::is_active_in_hierarchy(world, e)) || gamesys::feature_disabled(world, e, feature))
      continue;
    f(e, c);
  }
}

// A model's imported asset when the caches are there and hold it.
inline const LoadedModel* cached_model(const gamesys::Model& m, const resource::Resources* resources,
                                       const ModelCache* models) {
  return resources && models ? find_cached_model(*models, *resources, m.mesh_asset) : nullptr;
}

// An imported model's frame at `elapsed` (the first when the clock points past the
// frames); none while the model is not loaded or has no frames.
struct ShownFrame {
  const LoadedModel* loaded;
  std::size_t frame;
};
inline std::optional<ShownFrame> shown_frame(const gamesys::Model& m, const resource::Resources* resources,
                                             const ModelCache* models, double elapsed) {
  const LoadedModel* loaded = cached_model(m, resources, models);
  if (!loaded || loaded->frames.empty()) return std::nullopt;
  std::size_t frame = model_frame_index(m, *loaded, elapsed);
  if (frame >= loaded->frames.size()) frame = 0;
  return ShownFrame{loaded, frame};
}

// A slot's material, or none for a slot past the model's materials.
inline const Material* slot_material(const LoadedModel* loaded, std::uint64_t slot) {
  if (!loaded || !loaded->asset) return nullptr;
  const auto& materials = loaded->asset->materials;
  return slot < materials.size() ? &materials[slot] : nullptr;
}

// m with its first three columns scaled: the box a sprite or a water plane fills.
inline Mat4 scaled(const Mat4& m, float sx, float sy, float sz) {
  Mat4 out = m;
  for (int r = 0; r < 4; ++r) {
    out.m[r] *= sx;
    out.m[4 + r] *= sy;
    out.m[8 + r] *= sz;
  }
  return out;
}

}  // namespace zub::render
