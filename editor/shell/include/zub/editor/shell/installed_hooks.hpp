#pragma once
// The export targets (Hooks) the editor knows: the Hook registry's current list of
// HookEntry records. (An InstalledHook is one Hook of the per-user store.)

#include "zub/editor/hook_host/hook_registry.hpp"
