#pragma once
// The kinds of tool window that open in a native window of their own, and which
// of the wanted ones still lack one.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zub::editor {

enum class ToolWindowKind : std::uint8_t {
  NamePrompt = 0,
  RenameAsset = 1,
  DeleteAsset = 2,
  ProjectSettings = 3,
  TorvelManager = 4,
  HookManager = 5,
  TorvelSettings = 6,
  StorePublishing = 7,
  Export = 8,
  SteamExport = 9,
  NewProjectWizard = 10,
  Shortcuts = 11,
};

// The wanted kinds, in wanted order, that no existing window (anything with a
// `kind` member) carries.
template <class Window>
std::vector<ToolWindowKind> tool_windows_to_open(const std::vector<ToolWindowKind>& wanted,
                                                 const std::vector<Window>& existing) {
  std::vector<ToolWindowKind> out;
  for (ToolWindowKind kind : wanted)
    if (std::none_of(existing.begin(), existing.end(), [&](const Window& w) { return w.kind == kind; }))
      out.push_back(kind);
  return out;
}

}  // namespace zub::editor
