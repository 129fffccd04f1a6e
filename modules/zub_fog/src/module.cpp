#include "zub/fog/module.hpp"

#include "zub/fog/fog.hpp"

namespace zub::fog {

void fog_module_build(core::App& app) {
  app.world.insert_resource(FogModeFlags{});
  core::add_system(app, core::Stage::PostUpdate, "fog", fog_system, true);
  // Runs while paused too, so clouds keep moving in the editor's scene view.
  core::add_system(app, core::Stage::PostUpdate, "fog_preview", fog_preview_system, false);
}

core::Module fog_module() {
  return core::Module{.name = "fog", .requires_ = {"scene", "gamesys"}, .build = fog_module_build};
}

}  // namespace zub::fog
