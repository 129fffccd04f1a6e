#pragma once
// The modules "collider" (the physics state, CollisionEvents and collision_step) and
// "physics" (the project's physics settings applied to that state).

#include "zub/core/app.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::collider {

// Inserts the Physics resource and an empty CollisionEvents; registers
// "collision_step" in Update, pausable.
void collider_module_build(core::App& app);

// Applies the section to the state the collider module inserted; without that
// state, or with a foreign service, nothing changes.
void physics_module_build(core::App& app, const resource::PhysicsSection& section);

// "collider", requiring "scene" and "gamesys".
core::Module collider_module();
// "physics", requiring "collider", created with the project's section.
core::Module physics_module(resource::PhysicsSection section);

}  // namespace zub::collider
