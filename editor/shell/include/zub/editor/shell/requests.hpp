#pragma once
// Dialog windows in step with the open tool windows, and the queued requests
// the frame carries out after painting (native dialogs, project switch, key import,
// theme save, links).

#include <filesystem>

#include "zub/core/error.hpp"
#include "zub/editor/shell/editor_app.hpp"

namespace zub::editor {

// Creates a window for every newly opened tool window and releases the closed ones.
Result<void> sync_dialog_windows(EditorApp& app);
// One frame of one dialog window.
Result<void> dialog_window_frame(EditorApp& app, std::size_t index);
void release_dialog_windows(EditorApp& app);
void release_dialog_window(DialogWindow& window, const graphics::Gfx& gfx);

// Carries out and empties the request queue, in order.
void drain_editor_requests(EditorApp& app);

// Saves the scene and changed script tabs first; a failed save, or unsaved
// interface edits, keep the old project open. Reports through the status line.
bool switch_project(EditorApp& app, const std::filesystem::path& folder);

// Copies a publisher key file into `folder` with owner-only permissions (0600);
// the path written.
Result<std::filesystem::path> import_publisher_key(const std::filesystem::path& source,
                                                   const std::filesystem::path& folder);

}  // namespace zub::editor
