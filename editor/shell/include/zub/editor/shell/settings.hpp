#pragma once
// The per-user settings folder and the small files the editor keeps in it:
// theme.txt ("light" or "dark") and recent.txt (recent project folders, newest
// first, one a line). None of them ever reports a read error; a missing folder
// or file gives the defaults, and write failures are dropped.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::editor {

// "Zub" in the user's settings location; nothing without one. Not created here.
std::optional<std::filesystem::path> settings_folder();

// True when `folder`/zub.project is a regular file (links followed).
bool is_project_folder(const std::filesystem::path& folder);

// True only when theme.txt, trimmed at both ends, is exactly "light".
bool read_theme_setting(const std::optional<std::filesystem::path>& folder = settings_folder());
// Writes "light" or "dark"; a failure is ignored.
void save_theme_setting(bool light, const std::optional<std::filesystem::path>& folder = settings_folder());

inline constexpr std::size_t recent_projects_limit = 10;

// The lines of recent.txt (a carriage return before a line feed dropped, nothing
// else trimmed) that are UTF-8 and name project folders, in file order.
std::vector<std::filesystem::path> project_folders_from_lines(std::string_view text);
std::vector<std::filesystem::path> read_recent_projects(
    const std::optional<std::filesystem::path>& folder = settings_folder());
// Puts the folder (resolved when it can be) at the front of the list, once, keeps
// the newest ten and rewrites recent.txt when there is a settings folder. A folder
// whose name holds a line break is left out of the list.
void remember_recent_project(std::vector<std::filesystem::path>& list, const std::filesystem::path& project,
                             const std::optional<std::filesystem::path>& folder = settings_folder());

// Where a new project is first offered: "Zub Projects" in the documents folder,
// or in the user's home when there is no documents folder.
std::filesystem::path default_projects_folder();

// Writes `text` to folder/name through a temporary sibling renamed into place, so a
// reader never sees half a file. Creates the folder with its parents.
Result<void> write_settings_file(const std::filesystem::path& folder, std::string_view name, std::string_view text);

}  // namespace zub::editor
