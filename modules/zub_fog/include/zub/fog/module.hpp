#pragma once
// The "fog" module: FogModeFlags and the systems fog and fog_preview in PostUpdate.

#include "zub/core/app.hpp"

namespace zub::fog {

void fog_module_build(core::App& app);
// "fog", requiring "scene" and "gamesys".
core::Module fog_module();

}  // namespace zub::fog
