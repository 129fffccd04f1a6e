#pragma once
// Dialog windows in step with the open tool windows, and the queued requests
// the frame carries out after painting (native dialogs, project switch, key import,
// theme save, links).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/projects/wizard.hpp"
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

// The one routine of every path that ends the open documents (closing the window,
// another project): commits fields being typed, stops play (the world before Play comes
// back, with its edits), then saves the scene when it changed, the open diagram when its
// last save failed, and every changed script tab, each checked against its file as read.
// A line for each document that could not be saved, with the reason; empty when all of
// it is on disk. A file changed on disk also sets the state's question for it.
std::vector<std::string> save_open_work(EditorState& state, EditorUi& ui);
// Where fields still being typed become edits of their document.
void commit_typed_fields(EditorState& state, EditorUi& ui);
// True while any open document differs from its file (the title's dot); without `ui`,
// those the state holds.
bool open_documents_differ(const EditorState& state, const EditorUi* ui);

// Saves the open work first (save_open_work); unsaved interface edits, or work that could
// not be saved, keep the old project open. The status line says why; for unsaved work
// the close's card asks too (Keep editing, or open the project without saving).
bool switch_project(EditorApp& app, const std::filesystem::path& folder);
// The same saves and checks, then the template written into the request's folder and
// opened there; the error of what stopped it.
Result<void> create_new_project(EditorApp& app, const projects::NewProjectRequest& request);

inline constexpr std::string_view open_project_title = "Open a Zub project folder";
inline constexpr std::string_view import_files_title = "Import files";
inline constexpr std::string_view import_key_title = "Import a Zub publisher key";
inline constexpr std::string_view export_folder_title = "Export the game into\xE2\x80\xA6";
inline constexpr std::size_t publisher_key_file_limit = 64 * 1024;

// The filters of the import dialog: everything usable first, then each group.
const std::vector<FileFilter>& import_file_filters();

// Reads a publisher key file and stores the key as keys/publisher.key in the settings
// folder (owner-only, never over an existing file); the key id.
Result<std::string> import_publisher_key(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& settings);

}  // namespace zub::editor
