#include "zub/editor/installed_torvels_cache.hpp"

#include <system_error>

namespace zub::editor {
namespace fs = std::filesystem;

InstalledTorvelsCache& installed_torvels_cache() {
  thread_local InstalledTorvelsCache cache;
  return cache;
}

InstalledTorvelsCacheKey installed_torvels_cache_key(const std::optional<fs::path>& project) {
  InstalledTorvelsCacheKey key;
  key.project = project;
  if (!project) return key;
  const fs::path lock = *project / "torvels.lock";
  std::error_code ec;
  fs::file_time_type time = fs::last_write_time(lock, ec);
  if (ec) return key;
  std::uintmax_t size = fs::file_size(lock, ec);
  if (ec) return key;
  key.lock_time = time;
  key.lock_size = size;
  return key;
}

bool refresh_installed_torvels_cache(const EditorState& state) {
  std::optional<fs::path> project;
  if (state.project) project = state.project->resources.root;
  InstalledTorvelsCacheKey key = installed_torvels_cache_key(project);
  InstalledTorvelsCache& cache = installed_torvels_cache();
  if (cache.key && *cache.key == key) return false;
  std::vector<torvel::Manifest> list;
  if (project)
    if (auto found = torvel::installed_torvel_list(*project)) list = std::move(*found);
  cache.manifests = std::move(list);
  cache.key = std::move(key);
  return true;
}

std::span<const torvel::Manifest> installed_torvel_manifests() { return installed_torvels_cache().manifests; }

}  // namespace zub::editor
