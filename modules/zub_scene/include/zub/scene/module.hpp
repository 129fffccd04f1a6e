#pragma once
// The "scene" module: registers propagate_transforms in PostUpdate, not pausable.

#include "zub/core/app.hpp"

namespace zub::scene {

void scene_module_build(core::App& app);
core::Module scene_module();

}  // namespace zub::scene
