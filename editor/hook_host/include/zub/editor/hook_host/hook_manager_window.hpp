#pragma once
// The Hook Manager window: the registry's Hooks beside the ones in the per-user Hook
// store, a Hook's details (what it runs on, asks for, can do and needs from you) and
// its install, update and remove buttons. Fetches run in the Hook Manager workers; the
// window drains their channel once per frame without waiting, and asks for each Hook's
// versions once while an answer is pending.
//
//   open_hook_manager(hook_manager_window_state(), state);
//   show_hook_manager(hook_manager_window_state(), state, ui);  // every frame, in its tool window

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/hook_host/hook_manager_jobs.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

using HookVersionsAnswer = std::expected<std::vector<hook::HookRelease>, torvel::RegistryError>;

struct HookManagerWindow {
  HookManagerState jobs;  // catalogue, search, busy, outcome, installed Hooks, channel
  bool open = false;
  std::optional<std::string> selected;
  std::optional<std::string> confirm_removal;
  std::map<std::string, HookVersionsAnswer, std::less<>> versions;
  std::set<std::string, std::less<>> versions_asked;  // a versions worker runs for these ids
  bool catalogue_asked = false;  // a refresh ran since the window opened
  // How the window starts its workers; empty members start the real ones.
  std::function<void(HookManagerState&)> refresh;
  std::function<void(HookManagerState&, std::string)> start_versions;
};

// The window of the main window (UI thread only).
HookManagerWindow& hook_manager_window_state();

void open_hook_manager(HookManagerWindow& window, EditorState& state);
// The version of the project's first zub.hook-manager entry; none without one.
std::optional<resource::Version> hook_manager_version(const EditorState& state);
// The newest release that is not withdrawn and passes the requirements; of equal
// versions the later one; none when no release does.
const hook::HookRelease* offered_hook_release(const std::vector<hook::HookRelease>& releases,
                                              const std::optional<resource::Version>& hook_manager);

void show_hook_manager(HookManagerWindow& window, EditorState& state, EditorUi& ui);

}  // namespace zub::editor
