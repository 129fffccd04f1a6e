#pragma once
// The export window and its Steam mode: platform cards grouped by kind with their
// badges, the selected platform's explanation, the output folder, the protection
// section with the publisher key row, the export button on the "zub-export" thread,
// the progress line and the last result. Drawn into the current ImGui window once
// per frame on the UI thread; file choosers and links go to the shell as requests.
//
//   open_export_window(export_window_state(), state);
//   ExportWindowRequests r = export_window(export_window_state(), state, ui);

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// The loaded key's fingerprint, or why there is no usable key.
struct PublisherKeyState {
  std::optional<std::string> fingerprint;
  std::string error;  // when there is no fingerprint
};

// What the window reads of the outside world, replaceable by tests.
struct ExportWindowHooks {
  // Empty: the folder of the running editor.
  std::filesystem::path editor_folder;
  std::function<PlayerLookup(const HookEntry&, const std::filesystem::path&,
                             const std::optional<std::filesystem::path>&)>
      find_player;  // empty: find_export_player
  ExportGameFn export_game;  // empty: export_game
  // Empty: the provided Hook list (provide_export_hooks).
  std::function<std::vector<HookEntry>()> hooks;
};

// What the Hook host, which comes after this module, gives the window: the registry
// reloaded from the Hook folders, and the embedded panel of a Hook that speaks the Hook
// job protocol. Set once by the shell at start; without them the window lists no
// platforms and shows a note in place of the panel.
struct ExportHookServices {
  std::function<std::vector<HookEntry>()> reload_hooks;
  std::function<void(const HookEntry&, EditorState&, EditorUi&)> hook_panel;
};
void provide_export_hooks(ExportHookServices services);

struct ExportWindowState {
  bool open = false;
  bool steam_mode = false;
  std::optional<std::string> selected_platform;
  std::vector<std::pair<std::string, PlayerLookup>> platforms;  // registry order
  std::vector<HookEntry> registry;                              // the entries the list was built from
  std::optional<std::filesystem::path> custom_output_folder;
  ProtectionLevel protection = ProtectionLevel::Standard;
  PublisherKeyState key;
  bool export_seen_running = false;  // an export ran in the last frame drawn
  std::optional<float> footer_rows_height;  // the export row and result as last drawn; none since opening
  ExportWindowHooks hooks;
};

// Set during one frame, answered by the shell after the window is drawn.
struct ExportWindowRequests {
  bool choose_output_folder = false;
  bool import_key_file = false;
  bool open_steam = false;
  bool close = false;  // Close or Escape, while no export runs
};

// The two windows of the main window (UI thread only).
ExportWindowState& export_window_state();
ExportWindowState& steam_export_window_state();

// "macos" is "mac", "html5" is "web".
std::string_view normalised_platform_id(std::string_view id);
// The badge text of a lookup ("Ready", "Builds player", ...); none gives "Guide".
std::string_view export_badge_text(const PlayerLookup* lookup);

void open_export_window(ExportWindowState& window, EditorState& state);
// The Steam export window for the "steam" platform; the export window closes.
void open_steam_export_window(ExportWindowState& from, ExportWindowState& steam, EditorState& state);
void refresh_export_platforms(ExportWindowState& window, const EditorState& state);
void refresh_publisher_key_state(ExportWindowState& window);
// Refused (false) while an export runs (as the window saw it in its last frame).
bool close_export_window(ExportWindowState& window);

std::optional<std::filesystem::path> export_output_folder(const ExportWindowState& window, const EditorState& state);
// The export button's action; refusals go to report_error.
void start_export(EditorState& state, EditorUi& ui, const HookEntry& entry, const PlayerLookup& lookup,
                  ExportWindowState& window);

// The window's body for one frame.
ExportWindowRequests export_window(ExportWindowState& window, EditorState& state, EditorUi& ui);

}  // namespace zub::editor
