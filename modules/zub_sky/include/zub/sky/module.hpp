#pragma once
// The "sky" module: SkyState and SkyFrame, sky_update in PostUpdate and sky_disable
// in Last. The engine's module list adds it only when torvels.lock enables zub_sky.

#include "zub/core/app.hpp"

namespace zub::sky {

void sky_module_build(core::App& app);
// "sky", requiring "gamesys".
core::Module sky_module();

}  // namespace zub::sky
