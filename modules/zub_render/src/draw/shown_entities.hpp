#pragma once
// The one rule for which models and sprites take part in drawing, shadows and picking,
// and the scaling that places a sprite's quad.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/features.hpp"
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
  for (std::size_t k = 0; k < n; ++k) {
    ecs::Entity e = entities[k];
    const C& c = values[k];
    if (!c.visible || !scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, feature))
      continue;
    f(e, c);
  }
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
