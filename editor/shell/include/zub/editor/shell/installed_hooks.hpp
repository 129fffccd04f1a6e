#pragma once
// The export targets (Hooks) the editor knows: the Hook registry's current list.

#include <span>

#include "zub/editor/export_job.hpp"

namespace zub::editor {

using InstalledHook = HookEntry;

std::span<const InstalledHook> installed_hooks();

}  // namespace zub::editor
