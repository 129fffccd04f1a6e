#pragma once
// The "xui" module: inserts InterfaceRuntime and registers xui_instances
// (PreUpdate) and xui_update (PostUpdate), both pausable. Needs the modules
// resource, scene, gamesys and script.

#include "zub/core/app.hpp"

namespace zub::xui {

void xui_module_build(core::App& app);
core::Module xui_module();

// The frame with presses running their scripts through the script host.
void xui_update(ecs::World& world);

}  // namespace zub::xui
