/*
 * Keeps two per-thread caches about a project's Torvels, the manifest list and the ids enabled in
 * its lock, and rebuilds them when the project root or the time or size of torvels.lock changes.
 * The manifests change only through refresh_installed_torvels_cache, and
 * installed_torvel_manifests shows what that left, while lock_enabled_torvel_ids compares its own
 * key at every call. Both hand out spans into the cache, so a later rebuild on the same thread
 * invalidates them.
 */
#include "zub/editor/installed_torvels_cache.hpp"

#include <system_error>

#include "zub/editor/bounded_read.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/resource/toml_parse.hpp"
#include "zub/resource/torvel_lock.hpp"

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
  // Time and size are stored together or not at all, so a missing lock has a key of its own and a
  // lock that appears later counts as a change.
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
  // Taken before the list is read: a lock changed during the read then differs from the stored key
  // at the next call.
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

std::span<const std::string> lock_enabled_torvel_ids(const EditorState& state) {
  struct Listed {
    std::optional<InstalledTorvelsCacheKey> key;
    std::vector<std::string> ids;
  };
  thread_local Listed listed;
  std::optional<fs::path> project;
  if (state.project) project = state.project->resources.root;
  InstalledTorvelsCacheKey key = installed_torvels_cache_key(project);
  if (listed.key && *listed.key == key) return listed.ids;
  listed.ids.clear();
  // Stored before the lock is read, so an unreadable or malformed one yields an empty list that
  // stays until the key changes.
  listed.key = key;
  if (!project || !key.lock_time) return listed.ids;
  // Read where it really lies, inside the project, as every read of the Torvels is.
  auto real = platform::real_path_inside(*project / "torvels.lock", *project);
  if (!real) return listed.ids;
  // A lock is a few lines per Torvel; anything near this size is not one.
  auto text = read_bounded_file(*real, std::size_t{16} << 20);
  if (!text) return listed.ids;
  toml::table lock;
  try {
    lock = resource::parse_toml(*text);
  } catch (const toml::parse_error&) {
    return listed.ids;
  }
  if (const toml::array* entries = lock["torvel"].as_array())
    for (const toml::node& entry : *entries)
      if (const toml::table* t = entry.as_table(); t && resource::lock_entry_enabled(*t))
        if (const toml::value<std::string>* id = (*t)["id"].as_string()) listed.ids.push_back(id->get());
  return listed.ids;
}

}  // namespace zub::editor
