#pragma once
// The Hook panel of the export window: the Hook line, the message line, the settings,
// readiness and history tabs, the running job or the newest job's outcome, the action
// buttons and the upload box. The same call keeps the panel's loaded state in step
// with the Hook and the project, fills missing settings from the schema's defaults,
// saves edits 0.6 s after the last one and drains the running job's channel.
//
//   show_hook_panel(state, ui, panel, entry);  // every frame the export window shows it

#include <chrono>
#include <functional>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// How the panel starts a job; empty: prepare_hook_job with the default services.
using StartHookJobFn = std::function<void(EditorState&, HookPanelState&, const HookEntry&, HookAction)>;

// Step 1: reloads schema, settings (with defaults) and history when the Hook or the
// project changed, saving a pending edit of the one shown before.
void reload_hook_panel(HookPanelState& panel, const EditorState& state, const HookEntry& entry);
// Step 2: takes every waiting job message; true while a job still runs after.
bool drain_hook_job(HookPanelState& panel, EditorState& state, const HookEntry& entry);
// Step 3: saves once more than 0.6 s passed since the last edit.
void save_hook_settings_when_quiet(HookPanelState& panel, std::chrono::steady_clock::time_point now);

// The panel of the export windows (UI thread only).
HookPanelState& hook_panel_state();

void show_hook_panel(EditorState& state, EditorUi& ui, HookPanelState& panel, const HookEntry& entry,
                     const StartHookJobFn& start = {});

}  // namespace zub::editor
