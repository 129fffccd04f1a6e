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
#include <span>

#include <imgui.h>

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

// --- the job, readiness and history views ---

// The name of an action wherever a view shows it ("Check readiness", "Upload", ...).
std::string_view hook_action_text(HookAction action);
// Every channel, opacity included, times the factor and rounded.
ImU32 hook_scaled_colour(ImU32 colour, float factor);
struct HookBadge {
  std::string text;
  ImU32 colour = 0;
};
HookBadge hook_job_badge(JobStatus status);
// "Requires {hook name}" for a check that needs the platform itself.
std::string check_status_text(hook::CheckStatus status, std::string_view hook_name);
HookBadge hook_check_badge(hook::CheckStatus status, std::string_view hook_name);
// The newest job's symbol: "⏸" waiting, "✔" done, "■" cancelled, "✖" otherwise.
struct JobSymbol {
  std::string_view text;
  ImU32 colour = 0;
};
JobSymbol hook_job_symbol(JobStatus status);
// The sections in the order they first occur.
std::vector<std::string> hook_check_sections(std::span<const CheckRecord> checks);
// Whole seconds since `started`, 0 when the clock reads earlier.
std::uint64_t hook_elapsed_seconds(std::chrono::steady_clock::time_point started,
                                   std::chrono::steady_clock::time_point now);

void hook_status_badge(std::string_view text, ImU32 colour);
void hook_running_header(const RunningHookJob& job, std::chrono::steady_clock::time_point now);
void hook_cancel_row(HookPanelState& panel);
void hook_log_lines(const RunningHookJob& job);
void hook_last_job_box(EditorState& state, HookPanelState& panel, EditorUi& ui, const JobRecord& record);
void hook_last_job_buttons(EditorState& state, HookPanelState& panel, EditorUi& ui, const JobRecord& record);
void hook_check_row(HookPanelState& panel, EditorUi& ui, const HookEntry& entry, const CheckRecord& check);
void hook_history_row(const JobRecord& record);

// The panel of the export windows (UI thread only).
HookPanelState& hook_panel_state();

void show_hook_panel(EditorState& state, EditorUi& ui, HookPanelState& panel, const HookEntry& entry,
                     const StartHookJobFn& start = {});

}  // namespace zub::editor
