/*
 * Inserts the script runtime resource into the app's world and registers one system for the Update
 * stage and one for PostUpdate, under the module name "script".
 */
#include "zub/script/module.hpp"

#include "zub/script/runtime.hpp"
#include "zub/script/systems.hpp"

namespace zub::script {

void script_module_build(core::App& app) {
  app.world.insert_resource(ScriptRuntime{});
  core::add_system(app, core::Stage::Update, "x_scripts", run_x_scripts, true);
  core::add_system(app, core::Stage::PostUpdate, "x_late_update", run_x_late_update, true);
}

core::Module script_module() { return core::Module{"script", {"scene", "input", "gamesys"}, script_module_build}; }

}  // namespace zub::script
