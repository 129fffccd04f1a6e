#include "zub/scene/module.hpp"

#include "zub/scene/hierarchy.hpp"

namespace zub::scene {

void scene_module_build(core::App& app) {
  // Not pausable: the editor's edit mode runs paused and still needs world matrices.
  core::add_system(app, core::Stage::PostUpdate, "propagate_transforms",
                   [](ecs::World& world) { propagate_transforms(world); }, false);
}

core::Module scene_module() { return core::Module{"scene", {}, scene_module_build}; }

}  // namespace zub::scene
