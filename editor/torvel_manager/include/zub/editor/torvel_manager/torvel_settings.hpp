#pragma once
// The Torvel settings window: one installed Torvel's settings for the open project,
// edited row by row and saved into torvels.settings.toml and, for the secret fields,
// the per-machine secret file only. At most one is open; choosing another Torvel
// replaces it and drops its edits.
//
//   choose_torvel_settings(state, torvel_settings_slot(), manifest);
//   torvel_settings_window(state, ui, torvel_settings_slot());  // every frame, in its tool window

#include <optional>
#include <span>
#include <string>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor {

struct TorvelSettingsWindow {
  torvel::Manifest manifest;
  json::Object values;  // by setting key
  std::optional<std::string> error;  // of the last failed save
};

// The window of the main window (UI thread only); none while closed.
std::optional<TorvelSettingsWindow>& torvel_settings_slot();

// A new window with the values read for the Torvel; a read failure goes to the status
// line and leaves the slot as it was.
void choose_torvel_settings(EditorState& state, std::optional<TorvelSettingsWindow>& slot,
                            const torvel::Manifest& manifest);

// The window's content; Save writes both files and, when that worked, closes it.
void torvel_settings_window(EditorState& state, EditorUi& ui, std::optional<TorvelSettingsWindow>& slot);

// The Project menu's entry per active Torvel but the publishing one, "{name}…".
void torvel_settings_entries(EditorState& state, std::optional<TorvelSettingsWindow>& slot,
                             std::span<const torvel::Manifest> manifests);

}  // namespace zub::editor
