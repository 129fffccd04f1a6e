#pragma once
// Row pieces of the package windows: the Hook list with its status rule, the busy
// rows, the Torvel Manager's installed rows, and where the player rebuild finds its
// build tool (CMake).
//
//   hook_status(entry, installed);  // "1.2.0", "Update 1.10.0", "No releases yet", ...

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/torvel/lock.hpp"
#include "zub/torvel/registry.hpp"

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

// True when `offered` parses as a semantic version above `installed`: a version text
// that does not parse is below every one that does, and two such texts are equal.
bool hook_version_newer(std::string_view offered, std::string_view installed);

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

// One installed Torvel as the Torvel Manager lists it, beside the version the
// registry offers for the same id (none when the registry does not list it).
struct InstalledTorvelRow {
  std::string id;
  std::string name;         // the manifest's, else the id
  std::string version;      // as locked
  std::string description;  // the manifest's, else empty
  std::string publisher;    // the manifest's, else empty
  std::vector<std::string> tags;
  std::vector<std::string> permissions;
  std::optional<std::string> problem;
  bool enabled = false;
  std::optional<std::string> registry_version;  // the first listed record's latest release
};
// The row of `installed`; the registry is searched in order for the first record with
// the same id (byte for byte).
InstalledTorvelRow installed_torvel_row(std::span<const torvel::Torvel> registry, const torvel::InstalledTorvel& installed);

// `home` joined with ".local/bin/cmake"; one separator at the join, none added when
// `home` ends with one; no file system access.
std::filesystem::path find_build_tool(std::string home);
// ZUB_CMAKE when set, then $HOME/.local/bin/cmake when that is a file, then "cmake"
// for the search path.
std::filesystem::path build_tool_program();

}  // namespace zub::editor::projects
