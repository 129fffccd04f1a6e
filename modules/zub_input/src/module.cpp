#include "zub/input/module.hpp"

namespace zub::input {

ecs::ExclusiveGuard<Input> input_resource_mut(ecs::World& world) { return world.get_resource_mut<Input>(); }

void input_end_frame(ecs::World& world) { input_end_frame_state(*world.resource_mut<Input>()); }

void input_module_build(core::App& app) {
  app.world.insert_resource(Input{});
  // Not pausable: edges must clear also while the game is paused.
  core::add_system(app, core::Stage::Last, "input_end_frame", input_end_frame, false);
}

core::Module input_module() { return core::Module{"input", {}, input_module_build}; }

}  // namespace zub::input
