#include "zub/editor/shell/installed_hooks.hpp"

namespace zub::editor {

// Stand-in until Hooks can be installed: the targets built into the editor.
std::span<const InstalledHook> installed_hooks() {
  static const InstalledHook hooks[] = {
      {.id = "windows", .name = "Windows"},
      {.id = "linux", .name = "Linux"},
      {.id = "mac", .name = "macOS"},
      {.id = "web", .name = "Web"},
  };
  return hooks;
}

}  // namespace zub::editor
