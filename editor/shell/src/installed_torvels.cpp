#include "zub/editor/shell/installed_torvels.hpp"

#include <algorithm>

#include "zub/editor/installed_torvels_cache.hpp"

namespace zub::editor {

TorvelInfo torvel_info_of(const torvel::Manifest& m) {
  TorvelInfo info;
  info.id = m.torvel.id;
  info.name = m.torvel.name;
  for (const auto& [key, field] : m.config) info.config_fields.push_back(key);
  info.dashboard = m.torvel.dashboard;
  info.permissions = m.torvel.permissions;
  info.tags = m.torvel.tags;
  auto holds = [&](std::string_view p) {
    return std::find(info.permissions.begin(), info.permissions.end(), p) != info.permissions.end();
  };
  info.native = holds("native");
  info.editor_ui = holds("editor.ui");
  for (const auto& [target, path] : m.entry.native) info.native_targets.push_back(target);
  info.manifest = m;
  return info;
}

std::vector<hierarchy::TorvelEntry> palette_torvel_entries(std::span<const torvel::Manifest> manifests) {
  std::vector<hierarchy::TorvelEntry> out;
  out.reserve(manifests.size());
  for (const torvel::Manifest& m : manifests) out.push_back({m.torvel.id, m.torvel.name});
  return out;
}

void refresh_installed_torvels(EditorState& state) {
  if (!refresh_installed_torvels_cache(state)) return;
  std::vector<TorvelInfo>& active = active_torvels();
  active.clear();
  for (const torvel::Manifest& m : installed_torvel_manifests()) active.push_back(torvel_info_of(m));
}

}  // namespace zub::editor
