#pragma once
// The export targets (Hooks) the editor knows: the Hook registry's current list.

#include "zub/editor/hook_host/hook_registry.hpp"

namespace zub::editor {

using InstalledHook = HookEntry;

}  // namespace zub::editor
