#pragma once
// The "path" module: follow_paths in Update, no resource.

#include "zub/core/app.hpp"

namespace zub::path {

void path_module_build(core::App& app);
// "path", requiring "scene" and "gamesys".
core::Module path_module();

}  // namespace zub::path
