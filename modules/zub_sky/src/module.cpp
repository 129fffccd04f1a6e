#include "zub/sky/module.hpp"

#include "zub/sky/sky.hpp"

namespace zub::sky {

void sky_module_build(core::App& app) {
  app.world.insert_resource(SkyState{});
  app.world.insert_resource(SkyFrame{});
  core::add_system(app, core::Stage::PostUpdate, "sky_update", sky_update, true);
  // Not pausable: it is what turns the sky off while the app is paused.
  core::add_system(app, core::Stage::Last, "sky_disable", sky_disable, false);
}

core::Module sky_module() { return core::Module{.name = "sky", .requires_ = {"gamesys"}, .build = sky_module_build}; }

}  // namespace zub::sky
