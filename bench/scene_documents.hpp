#pragma once
// The scene document the scene benchmarks load, save and convert.

#include <cstdint>
#include <string>

#include "zub/gamesys/scene_file.hpp"

namespace zub::bench {

// Groups of a root with nine children; every entity has a model, every third a
// collider, every tenth a script with values.
inline gamesys::SceneFile make_bench_scene(std::uint32_t entity_count) {
  using namespace zub::gamesys;
  SceneFile file;
  file.entities.reserve(entity_count);
  for (std::uint32_t i = 0; i < entity_count; ++i) {
    EntityData& e = file.entities.emplace_back();
    e.id = i;
    e.name = "Entity " + std::to_string(i);
    if (i % 10 != 0) e.parent = i - i % 10;
    e.transform.translation = {static_cast<float>(i % 100) * 0.5f, 1.25f, static_cast<float>(i / 100) * 0.75f};
    e.model = Model{};
    e.model->texture = "textures/crate.png";
    if (i % 3 == 0) e.collider = physics::Collider{};
    if (i % 10 == 0) {
      e.script = Script{"scripts/mover.zx", {{"speed", 2.5}, {"count", std::int64_t{3}}}};
      e.tags = {"crate"};
    }
  }
  return file;
}

}  // namespace zub::bench
