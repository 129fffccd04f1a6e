#pragma once
// The "rigg" module: RigRuntime, Deformed and RigPreview, animate_rigs in Update
// (pausable) and deform_rigs in PostUpdate (also while paused).

#include "zub/core/app.hpp"

namespace zub::rigg {

void rigg_module_build(core::App& app);
// "rigg", requiring "scene" and "gamesys".
core::Module rigg_module();

}  // namespace zub::rigg
