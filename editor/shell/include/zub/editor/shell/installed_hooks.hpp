#pragma once
// The export targets (Hooks) the editor knows. Until Hooks can be installed this is
// the fixed list of the built-in desktop and web targets.

#include <cstdint>
#include <span>
#include <string>

namespace zub::editor {

enum class HookAccess : std::uint8_t { open, request, planned };

struct InstalledHook {
  std::string id;    // "windows"
  std::string name;  // "Windows"
  HookAccess access = HookAccess::open;
};

std::span<const InstalledHook> installed_hooks();

}  // namespace zub::editor
