#include "zub/editor/torvel_updates.hpp"

#include "zub/editor/semver.hpp"

namespace zub::editor {

bool update_available(const InstalledTorvel& installed, const std::vector<RegistryTorvel>& catalogue) {
  for (const RegistryTorvel& record : catalogue) {
    if (record.id != installed.id || !record.latest) continue;
    const ReleaseSummary& latest = *record.latest;
    if (latest.channel != "stable" || latest.yanked) continue;
    if (semver_or_zero(latest.version) > semver_or_zero(installed.version)) return true;
  }
  return false;
}

std::vector<std::string> torvels_with_updates(const std::vector<InstalledTorvel>& installed,
                                              const std::vector<RegistryTorvel>& catalogue) {
  std::vector<std::string> out;
  for (const InstalledTorvel& t : installed)
    if (update_available(t, catalogue)) out.push_back(t.id);
  return out;
}

}  // namespace zub::editor
