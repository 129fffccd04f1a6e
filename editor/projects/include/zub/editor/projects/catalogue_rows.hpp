#pragma once
// Row pieces of the package windows: the Hook list with its status rule, the busy
// rows, and where the player rebuild finds its build tool (CMake).
//
//   hook_status(entry, installed);  // "1.2.0", "Update 1.10.0", "No releases yet", ...

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zub::editor::projects {

struct HookCatalogueEntry {
  std::string id;
  std::string name;
  std::optional<std::string> latest;  // the latest release's version text
};

struct InstalledHookRecord {
  std::string id;
  std::string version;
  std::optional<std::string> receipt;  // none for a Hook installed by hand
};

// The latest version, "Update {latest}", "{version} · installed", "{version} · installed
// manually" or "No releases yet"; versions are compared as semantic versions.
std::string hook_status(const HookCatalogueEntry& entry, std::span<const InstalledHookRecord> installed);

// One selectable row "{name}   {status}" per entry; a click selects the entry's id and
// clears `second_selection`.
void hook_catalogue_list(std::span<const HookCatalogueEntry> catalogue, std::span<const InstalledHookRecord> installed,
                         std::optional<std::string>& selected, std::optional<std::string>& second_selection);
// The spinner and the message at 12 points.
void hook_busy_row(std::string_view message);
// The spinner and "Loading Hooks…".
void hook_loading_row();

// `home` joined with ".local/bin/cmake"; one separator at the join, none added when
// `home` ends with one; no file system access.
std::filesystem::path find_build_tool(std::string home);
// ZUB_CMAKE when set, then $HOME/.local/bin/cmake when that is a file, then "cmake"
// for the search path.
std::filesystem::path build_tool_program();

}  // namespace zub::editor::projects
