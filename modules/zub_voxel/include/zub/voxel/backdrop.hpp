#pragma once
// The fixed space scene around the sandbox: stars, a sun with a halo, a ringed
// gas giant with a band, and a moon, under one root that follows the viewer.

#include <cstdint>

#include "zub/ecs/world.hpp"
#include "zub/core/math.hpp"

namespace zub::voxel {

struct SpaceBackdrop {
  ecs::Entity root, sun, halo;
};

SpaceBackdrop build_space_backdrop(ecs::World& store, std::uint32_t seed, std::uint32_t star_count);
// Moves the root to the eye and puts the sun where the first directional light shines from.
void update_space_backdrop(const SpaceBackdrop& backdrop, ecs::World& store, Vec3 eye);

}  // namespace zub::voxel
