#pragma once
// The "gamedata" module: puts the project's game data into the world as `GameData`.

#include "zub/core/app.hpp"

namespace zub::gamedata {

// Build step: loads `game.zdata` through `Resources` (empty data of version 0 when
// there is no `Resources` or the file is broken; the failure is logged).
void gamedata_module_build(core::App& app);

// The module value for the engine's module list: name "gamedata", requires "resource".
core::Module gamedata_module();

}  // namespace zub::gamedata
