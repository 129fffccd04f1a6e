#pragma once
// The "gamesys" module: the hand-over resources and the module's four systems.

#include "zub/core/app.hpp"

namespace zub::gamesys {

// Inserts the ten resources (resetting any already there), then registers
// clear_scene_events, debug_draw_expire, animation_clocks and scene_requests.
void gamesys_module_build(core::App& app);
core::Module gamesys_module();

}  // namespace zub::gamesys
