/*
 * Registers the interface module, which inserts the shared InterfaceRuntime first and then the
 * systems that use it: xui_instances syncs per-entity state in PreUpdate, and xui_update runs in
 * PostUpdate.
 */
#include "zub/xui/module.hpp"

#include "zub/script/editor.hpp"
#include "zub/xui/frame.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::xui {

void xui_update(ecs::World& world) { xui_update_with(world, script::run_script_function_once); }

void xui_module_build(core::App& app) {
  app.world.insert_resource(InterfaceRuntime{});
  core::add_system(app, core::Stage::PreUpdate, "xui_instances", xui_instances, true);
  core::add_system(app, core::Stage::PostUpdate, "xui_update", xui_update, true);
}

core::Module xui_module() { return core::Module{"xui", {"resource", "scene", "gamesys", "script"}, xui_module_build}; }

}  // namespace zub::xui
