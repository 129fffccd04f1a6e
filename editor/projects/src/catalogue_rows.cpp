/*
 * Draws the Hook list and busy rows, merges an installed Torvel with its registry record, and
 * chooses which CMake program to run. A Hook's status comes from finding its id among the
 * installed records and comparing the two versions. Nothing is kept between calls: records and
 * selections belong to the caller.
 */
#include "zub/editor/projects/catalogue_rows.hpp"

#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <system_error>

#include "zub/editor/semver.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::projects {
namespace {

// The pointer leads into the caller's records and lasts no longer than they do; the first of
// several equal ids wins.
const InstalledHookRecord* find_installed(std::span<const InstalledHookRecord> installed, std::string_view id) {
  for (const InstalledHookRecord& h : installed)
    if (h.id == id) return &h;
  return nullptr;
}

std::string installed_text(const InstalledHookRecord& h) {
  return h.version + (h.receipt ? " \xC2\xB7 installed" : " \xC2\xB7 installed manually");
}

}  // namespace

std::string hook_status(const HookCatalogueEntry& entry, std::span<const InstalledHookRecord> installed) {
  const InstalledHookRecord* h = find_installed(installed, entry.id);
  if (!entry.latest) return h ? installed_text(*h) : std::string("No releases yet");
  if (!h) return *entry.latest;
  // With 1.9.0 installed and 1.10.0 as latest this gives "Update 1.10.0"; an equal or higher
  // installed version falls through to the installed text.
  if (hook_version_newer(*entry.latest, h->version)) return fmt::format("Update {}", *entry.latest);
  return installed_text(*h);
}

bool hook_version_newer(std::string_view offered, std::string_view installed) {
  const std::optional<SemVer> a = parse_semver(offered), b = parse_semver(installed);
  // When `offered` does not parse the result is false whatever is installed, so two unparsable
  // texts never count as an update.
  return a && (!b || *a > *b);
}

void hook_catalogue_list(std::span<const HookCatalogueEntry> catalogue, std::span<const InstalledHookRecord> installed,
                         std::optional<std::string>& selected, std::optional<std::string>& second_selection) {
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const HookCatalogueEntry& entry = catalogue[i];
    const std::string text = fmt::format("{}   {}", entry.name, hook_status(entry, installed));
    // The index keeps rows apart for ImGui even when two entries have the same name and status.
    ImGui::PushID(static_cast<int>(i));
    if (ui::selectable(text, selected == entry.id)) {
      selected = entry.id;
      second_selection.reset();
    }
    ImGui::PopID();
  }
}

InstalledTorvelRow installed_torvel_row(std::span<const torvel::Torvel> registry, const torvel::InstalledTorvel& installed) {
  InstalledTorvelRow row;
  row.id = installed.entry.id;
  row.version = installed.entry.version;
  row.enabled = installed.entry.enabled;
  row.problem = installed.problem;
  row.name = installed.entry.id;
  if (installed.manifest) {
    const torvel::Info& info = installed.manifest->torvel;
    if (!info.name.empty()) row.name = info.name;
    row.description = info.description;
    row.publisher = info.publisher;
    row.tags = info.tags;
    row.permissions = info.permissions;
  }
  // The search stops at the first matching id even when that record has no release, so a later
  // duplicate is not consulted.
  for (const torvel::Torvel& record : registry)
    if (record.id == row.id) {
      if (record.latest) row.registry_version = record.latest->version;
      break;
    }
  return row;
}

void hook_busy_row(std::string_view message) {
  ui::spinner();
  ImGui::SameLine();
  ui::label(message, {12, ui::light_theme() ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255)});
}

void hook_loading_row() {
  ui::spinner();
  ImGui::SameLine();
  ui::label("Loading Hooks\xE2\x80\xA6", {13, ui::light_theme() ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255)});
}

std::filesystem::path find_build_tool(std::string home) {
  return std::filesystem::path(std::move(home)) / ".local/bin/cmake";
}

std::filesystem::path build_tool_program() {
  // A variable set to an empty text counts as unset; a named program is returned without checking
  // that it exists.
  if (const char* named = std::getenv("ZUB_CMAKE"); named && *named) return named;
  if (const char* home = std::getenv("HOME")) {
    std::filesystem::path tool = find_build_tool(home);
    // With an error code, a lookup that fails counts as "not a file" instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(tool, ec)) return tool;
  }
  return "cmake";
}

}  // namespace zub::editor::projects
