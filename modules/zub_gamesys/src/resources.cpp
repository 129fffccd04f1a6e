#include "zub/gamesys/resources.hpp"

#include <algorithm>
#include <span>

#include "zub/core/app.hpp"
#include "zub/core/parts.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::gamesys {

void InterfaceOverrides::set_property(const std::string& element, std::string property, std::string value) {
  auto& pairs = properties[element];
  std::erase_if(pairs, [&](const auto& p) { return p.first == property; });
  pairs.emplace_back(std::move(property), std::move(value));
}

void clear_scene_events(ecs::World& world) {
  if (auto events = world.get_resource_mut<SceneEvents>()) events->events.clear();
}

void debug_draw_expire(ecs::World& world) {
  double now = world.resource<core::Time>()->elapsed;
  auto lines = world.get_resource_mut<DebugLines>();
  if (!lines) return;
  // `until >= now` is false for a NaN time, so such a line goes too.
  std::erase_if(lines->lines, [now](const DebugLine& l) { return !(l.until >= now); });
}

void animation_clocks(ecs::World& world) {
  double delta = world.resource<core::Time>()->delta;
  auto models = world.storage_mut<Model>();
  if (!models) return;
  const std::span<Model> values = models->values();
  // The walk reads a word of every model and is bound by memory, which several cores
  // fetch sooner than one: a large scene's models are advanced in parts side by side,
  // each model on its own as before.
  core::walk_in_parts(values.size(), [delta, values](std::size_t from, std::size_t to) {
    for (Model& m : values.subspan(from, to - from)) {
      if (!m.animation_time || !m.animation_enabled) continue;
      // Below zero or NaN counts as standing still.
      float speed = m.animation_speed > 0.0f ? m.animation_speed : 0.0f;
      *m.animation_time += static_cast<double>(speed) * delta;
    }
  });
}

}  // namespace zub::gamesys
