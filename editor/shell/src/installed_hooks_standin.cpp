#include "zub/editor/shell/installed_hooks.hpp"

namespace zub::editor {

// Stand-in until Hooks can be installed: the targets built into the editor.
std::span<const InstalledHook> installed_hooks() {
  static const InstalledHook hooks[] = {
      {"windows", "Windows", HookAccess::open},
      {"linux", "Linux", HookAccess::open},
      {"mac", "macOS", HookAccess::open},
      {"web", "Web", HookAccess::open},
  };
  return hooks;
}

}  // namespace zub::editor
