#include "zub/gamesys/resources.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/core/thread.hpp"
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
  auto advance = [delta, values](std::size_t from, std::size_t to) {
    for (Model& m : values.subspan(from, to - from)) {
      if (!m.animation_time || !m.animation_enabled) continue;
      // Below zero or NaN counts as standing still.
      float speed = m.animation_speed > 0.0f ? m.animation_speed : 0.0f;
      *m.animation_time += static_cast<double>(speed) * delta;
    }
  };
  // The walk reads a word of every model and is bound by memory, which several cores
  // fetch sooner than one: a large scene's models are advanced in fixed parts side by
  // side, each model on its own as before.
  constexpr std::size_t split_minimum = 65536, parts = 8;
  const std::size_t n = values.size();
  const std::size_t helpers = std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u) - 1, parts - 1);
  if (n < split_minimum || helpers == 0) {
    advance(0, n);
    return;
  }
  std::vector<std::function<void()>> tasks;
  const std::size_t length = (n + parts - 1) / parts;
  for (std::size_t from = 0; from < n; from += length)
    tasks.push_back([&advance, from, to = std::min(n, from + length)] { advance(from, to); });
  core::run_side_by_side(tasks, helpers);
}

}  // namespace zub::gamesys
