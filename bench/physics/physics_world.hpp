#pragma once
// A world with physics on, a frame of 1/60 s and collision events, for the physics
// benchmarks.

#include <memory>
#include <vector>

#include "zub/collider/state.hpp"
#include "zub/core/app.hpp"
#include "zub/ecs/world.hpp"

namespace zub::bench {

struct PhysicsWorld {
  ecs::World world;
  collider::PhysicsState* state = nullptr;
  std::vector<ecs::Entity> entities;
};

inline std::unique_ptr<PhysicsWorld> physics_world() {
  auto w = std::make_unique<PhysicsWorld>();
  w->world.insert_resource(core::Time{.delta = 1.0f / 60.0f});
  auto state = collider::new_physics_state();
  state->enabled = true;
  w->state = state.get();
  w->world.insert_resource(collider::Physics{std::move(state)});
  w->world.insert_resource(collider::CollisionEvents{});
  return w;
}

}  // namespace zub::bench
