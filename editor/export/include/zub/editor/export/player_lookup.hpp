#pragma once
// Finding the player an export copies: a file of exactly this build (it holds the
// editor's build-id marker), or, when the editor runs from a CMake build folder of
// the engine, the rebuild that makes one.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor {

// "zub-build-id:" and the 16 digits of this editor's build.
std::string_view build_id_marker();

// Whether the file's bytes hold `marker` (the editor's own by default), or the error
// that kept it from being read. The file is read in pieces, so a large one never sits
// in memory whole.
Result<bool> player_marker_found(const std::filesystem::path& file, std::string_view marker = build_id_marker());
// The same, a read failure false.
bool player_matches_editor(const std::filesystem::path& file, std::string_view marker = build_id_marker());

// Whether torvels.lock lists zub.hook-manager enabled and its torvel.toml loads.
bool is_hook_manager_enabled(const std::filesystem::path& project);

PlayerLookup find_export_player(const HookEntry& target, const std::filesystem::path& editor_folder,
                                const std::optional<std::filesystem::path>& project_folder);

std::vector<std::filesystem::path> web_player_candidates(const std::filesystem::path& editor_folder);

// The CMake build folder the editor runs from (the parent of its folder, holding
// CMakeCache.txt and a player folder), or none for an installed editor.
std::optional<std::filesystem::path> source_build_folder(const std::filesystem::path& editor_folder);

// `cmake --build <folder> --target zub-player` with the build tool of the projects'
// rules (ZUB_CMAKE, ~/.local/bin/cmake, cmake); none outside a source build and for
// the web player, which is never rebuilt.
std::optional<platform::Command> build_player_from_source(const std::filesystem::path& editor_folder, bool web);

// Runs the rebuild and checks the rebuilt file's marker; the player path or the error.
Result<std::filesystem::path> rebuild_player(const std::filesystem::path& editor_folder, bool web,
                                             const std::filesystem::path& player);

}  // namespace zub::editor
