// The per-frame system and the reset used by the editor.
#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/scene/hierarchy.hpp"

#include <utility>

namespace zub::collider {

void collision_step_run(ecs::World& world) {
  float delta = world.resource<core::Time>()->delta;
  scene::propagate_transforms(world);
  {
    // Out of the world while it works, so that the state and the store can be used together.
    auto physics = world.take_resource<Physics>();
    if (!physics) return;
    PhysicsState* state = physics->service ? physics->service->as_physics_state() : nullptr;
    if (!state) return;
    sync_physics(*state, world);
    std::vector<CollisionEvent> events = step_physics(*state, delta);
    write_back_poses(*state, world);
    physics.restore();
    if (!world.has_resource<CollisionEvents>()) world.insert_resource(CollisionEvents{});
    std::vector<CollisionEvent>& held = world.resource_mut<CollisionEvents>()->events;
    keep_spare_events(std::exchange(held, std::move(events)));
  }
}

void reset_physics(ecs::World& world) {
  if (auto physics = world.take_resource<Physics>()) {
    if (PhysicsState* state = physics->service ? physics->service->as_physics_state() : nullptr) {
      const std::vector<ecs::Entity> all(state->entries.dense().begin(), state->entries.dense().end());
      for (ecs::Entity e : all) remove_physics_objects(*state, e);
      state->pending.clear();
      state->accumulator = 0.0f;
    }
  }
  if (auto events = world.get_resource_mut<CollisionEvents>()) events->events.clear();
}

}  // namespace zub::collider
