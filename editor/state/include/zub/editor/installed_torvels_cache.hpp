#pragma once
// The editor's copy of the open project's usable installed Torvels (manifests in
// dependency order), one per UI thread. It is rebuilt only when the project or the
// lock file's last-write time or size changes, so a refresh per frame costs one
// metadata query of torvels.lock.
//
//   if (refresh_installed_torvels_cache(state)) ...;  // the list changed
//   for (const torvel::Manifest& m : installed_torvel_manifests()) ...

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor {

struct InstalledTorvelsCacheKey {
  std::optional<std::filesystem::path> project;  // none: no project open
  std::optional<std::filesystem::file_time_type> lock_time;
  std::optional<std::uintmax_t> lock_size;
  friend bool operator==(const InstalledTorvelsCacheKey&, const InstalledTorvelsCacheKey&) = default;
};

struct InstalledTorvelsCache {
  std::optional<InstalledTorvelsCacheKey> key;  // none until the first refresh
  std::vector<torvel::Manifest> manifests;
};

// This thread's cache.
InstalledTorvelsCache& installed_torvels_cache();
// The key for a project folder (none: no project) as the file system reports it now.
InstalledTorvelsCacheKey installed_torvels_cache_key(const std::optional<std::filesystem::path>& project);
// Brings this thread's cache up to date; true when the list was rebuilt.
bool refresh_installed_torvels_cache(const EditorState& state);
// The cached list (the active Torvels of the open project).
std::span<const torvel::Manifest> installed_torvel_manifests();
// The ids the open project's torvels.lock switches on, installed or not, in file
// order, by the one rule of zub/resource/torvel_lock.hpp that the game's runtimes
// follow too; empty without a project or a lock that reads as TOML. Read again only
// when the lock file changes (this thread's copy).
std::span<const std::string> lock_enabled_torvel_ids(const EditorState& state);

}  // namespace zub::editor
