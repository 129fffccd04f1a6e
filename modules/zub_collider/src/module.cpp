/*
 * Puts the physics state and the collision events into the app's world and registers the collision
 * step in the Update stage; a second module, which requires the first, applies a settings section
 * to that state.
 */
#include "zub/collider/module.hpp"

#include "zub/collider/state.hpp"

namespace zub::collider {

void collider_module_build(core::App& app) {
  app.world.insert_resource(Physics{new_physics_state()});
  app.world.insert_resource(CollisionEvents{});
  core::add_system(app, core::Stage::Update, "collision_step", collision_step_run, true);
}

void physics_module_build(core::App& app, const resource::PhysicsSection& section) {
  auto physics = app.world.take_resource<Physics>();
  // With no resource, no service, or a service that yields no PhysicsState, the section is
  // silently ignored.
  if (!physics || !physics->service) return;
  if (PhysicsState* state = physics->service->as_physics_state()) apply_physics_settings(*state, section);
}

core::Module collider_module() {
  return core::Module{.name = "collider", .requires_ = {"scene", "gamesys"}, .build = collider_module_build};
}

core::Module physics_module(resource::PhysicsSection section) {
  // The lambda holds its own copy of the section, so it can run after this function returns.
  return core::Module{.name = "physics",
                      .requires_ = {"collider"},
                      .build = [section](core::App& app) { physics_module_build(app, section); }};
}

}  // namespace zub::collider
