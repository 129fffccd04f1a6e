#pragma once
// The built-in humanoid rig: 27 volumes fitted to a model's bounding box.

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"

namespace zub::rigg {

// Adds a group "Rig Volumes" as the owner's last child and the 27 volumes under it,
// placed in the owner's model space for the box [min, max]; gives the group. The
// volumes have no rest yet (bind_rig_rest records it). The owner must be alive.
ecs::Entity build_humanoid_rig(ecs::World& world, ecs::Entity owner, Vec3 min, Vec3 max);

}  // namespace zub::rigg
