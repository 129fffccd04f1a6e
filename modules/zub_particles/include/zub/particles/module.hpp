#pragma once
// The "particles" module: ParticleRunState and the systems particles and
// particles_preview in PostUpdate.

#include "zub/core/app.hpp"

namespace zub::particles {

void particles_module_build(core::App& app);
// "particles", requiring "scene" and "gamesys".
core::Module particles_module();

}  // namespace zub::particles
