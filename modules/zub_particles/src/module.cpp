#include "zub/particles/module.hpp"

#include "zub/particles/particles.hpp"

namespace zub::particles {

void particles_module_build(core::App& app) {
  app.world.insert_resource(ParticleRunState{});
  core::add_system(app, core::Stage::PostUpdate, "particles", particles_system, true);
  // Runs while paused too, so emitters animate in the editor's scene view.
  core::add_system(app, core::Stage::PostUpdate, "particles_preview", particles_preview_system, false);
}

core::Module particles_module() {
  return core::Module{.name = "particles", .requires_ = {"scene", "gamesys"}, .build = particles_module_build};
}

}  // namespace zub::particles
