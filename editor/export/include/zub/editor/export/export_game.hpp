#pragma once
// The export pipeline: one project into one finished game folder for one target,
// written in a hidden staging folder beside the destination and swapped into place.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/editor/export/export_mark.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/resource/game_pack.hpp"

namespace zub::editor {

// Letters and digits of any script and "-" kept, the rest "_", outer "_" trimmed; "Game" when empty.
std::string safe_file_name(std::string_view title);

// The companion libraries of a player: files beside it and in ../Frameworks whose
// names end in the target's library suffix.
std::vector<std::filesystem::path> copy_vulkan_icd(std::string_view target_id, const std::filesystem::path& player);

// The key named by --key, else the default key file.
Result<export_security::PublisherKey> load_export_publisher_key(const std::optional<std::filesystem::path>& key_file);

// USERPROFILE/ZubBuilds/<project name made safe>.
std::filesystem::path default_export_root(std::string_view project_name);

// "&", "<" and ">" as entities.
std::string escape_markup(std::string_view text);

// Copies the project folder leaving out hidden names, build, target, export and the
// excluded paths. A symbolic link is followed only when its target lies inside the
// source folder; other links are left out with one log line each.
Result<void> copy_project_folder(const std::filesystem::path& source, const std::filesystem::path& destination,
                                 std::span<const std::filesystem::path> excluded);
Result<void> copy_folder_filtered(const std::filesystem::path& source, const std::filesystem::path& destination,
                                  std::span<const std::filesystem::path> excluded);

void warn_mac_resign(const std::filesystem::path& app);

// The MIT licence text with CR LF line ends.
std::string_view licence_text();

// The seal of this export's game: a web export's package is held to what web play serves.
export_security::SealOptions seal_options(const ExportOptions& options);

// Seals the project into `file` (game.zubseal), from the pack planned before when
// there is one; the content key of the encrypted level.
Result<std::optional<export_security::ContentKey>> seal_game_into(const ExportOptions& options,
                                                                   std::span<const std::filesystem::path> excluded,
                                                                   const resource::PackPlan* pack,
                                                                   const export_security::PublisherKey& key,
                                                                   const std::filesystem::path& file);

// The folders of one export beside each other in the output folder: the destination
// (the name), the hidden staging folder it is built in (".name" + staging suffix) and the
// place the previous export waits during the swap (".name" + previous suffix).
struct ExportFolders {
  std::filesystem::path destination;
  std::filesystem::path staging;
  std::filesystem::path previous;
};
ExportFolders export_folders(const std::filesystem::path& output_folder, std::string_view name,
                             std::string_view staging_suffix, std::string_view previous_suffix);

// Refuses, before anything is written, an export whose folders are the project, lie
// inside it or hold it (naming both), and a destination or waiting previous export
// that no export wrote (naming it).
Result<void> check_export_folders(const ExportFolders& folders, const std::filesystem::path& project);

// Refuses, before anything is written, an export a reader could not take whole: a
// player over its limit, and a sealed package or a web export's game pack over the
// limit of its reader (the player, web play), from the files' sizes. Each refusal
// names the file and the limit. The pack the export writes, when it writes one, so
// that the project is walked once.
Result<std::optional<resource::PackPlan>> plan_export(const ExportOptions& options, const std::filesystem::path& player,
                                                      std::span<const std::filesystem::path> excluded);

// Removes what a stopped export left (the previous export, the staging folder) and
// creates the staging folder empty; a folder that cannot be removed is named. The
// folders made on the way (the output folder and its missing parents, deepest first).
// With `mark_partial` the new folder gets a partial mark at once, so a run stopped
// before its list is written leaves a folder the next run knows as Zub's; a Hook's
// program is handed its folder empty.
Result<std::vector<std::filesystem::path>> fresh_staging_folder(const ExportFolders& folders, bool mark_partial = true);
// Of the folders `fresh_staging_folder` made, those left empty.
void remove_made_folders(std::span<const std::filesystem::path> made);
// After a failed export: the staging folder and the made folders it leaves empty.
void discard_staging(const ExportFolders& folders, std::span<const std::filesystem::path> made);

// Moves the staging folder to the destination, keeping the previous export until the
// move has succeeded and moving it back when it fails. On failure the staging folder
// is removed.
Result<void> replace_into_place(const ExportFolders& folders);

// The writers; `pack` is the planned pack (planned here when it is missing).
Result<void> write_mac_bundle(const ExportOptions& options, const std::filesystem::path& player,
                              const std::filesystem::path& bundle, std::span<const std::filesystem::path> excluded,
                              const export_security::PublisherKey* key, const resource::PackPlan* pack = nullptr);

// The stored web page (about 4 kB) with "<title>Zub game</title>" in its head.
std::string_view stored_web_page();
std::string web_readme_text(std::string_view title);

// Where a Standard web export's game pack goes: `game.pack`, which web play serves.
resource::PackInto web_game_pack_into();

Result<void> write_web_export(const ExportOptions& options, const std::filesystem::path& module,
                              const std::filesystem::path& staging, std::span<const std::filesystem::path> excluded,
                              const export_security::PublisherKey* key, const resource::PackPlan* pack = nullptr);

// Each placeholder of the Hook command's templates replaced, in the fixed order.
std::string fill_hook_argument(std::string argument, const ExportOptions& options,
                               const std::filesystem::path& staging);

Result<std::filesystem::path> run_hook_export(const ExportOptions& options, const ExportCommand& command);

// The whole export; the destination folder or the error.
Result<std::filesystem::path> export_game(const ExportOptions& options);

}  // namespace zub::editor
