#pragma once
// The "script" module: the ScriptRuntime and the systems x_scripts (Update) and
// x_late_update (PostUpdate), both pausable.

#include "zub/core/app.hpp"

namespace zub::script {

void script_module_build(core::App& app);
core::Module script_module();

}  // namespace zub::script
