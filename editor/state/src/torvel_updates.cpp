/*
 * Tells which installed torvels have a newer release by matching their ids against the catalogue.
 * The returned ids keep the order of the installed list.
 */
#include "zub/editor/torvel_updates.hpp"

#include "zub/editor/semver.hpp"

namespace zub::editor {

bool update_available(const torvel::InstalledTorvel& installed, const std::vector<torvel::Torvel>& catalogue) {
  for (const torvel::Torvel& record : catalogue) {
    if (record.id != installed.entry.id || !record.latest) continue;
    const torvel::ReleaseSummary& latest = *record.latest;
    // Just the latest release is looked at, so when it is yanked or not stable, an older stable
    // one in between is not offered.
    if (latest.channel != "stable" || latest.yanked) continue;
    if (semver_or_zero(latest.version) > semver_or_zero(installed.entry.version)) return true;
  }
  return false;
}

std::vector<std::string> torvels_with_updates(const std::vector<torvel::InstalledTorvel>& installed,
                                              const std::vector<torvel::Torvel>& catalogue) {
  std::vector<std::string> out;
  for (const torvel::InstalledTorvel& t : installed)
    if (update_available(t, catalogue)) out.push_back(t.entry.id);
  return out;
}

}  // namespace zub::editor
