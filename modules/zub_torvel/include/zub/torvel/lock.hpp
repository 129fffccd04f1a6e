#pragma once
// torvels.lock: the project's record of its installed Torvels (id, version, package
// digest, source, switched on or off), and the editor's view of each installed
// Torvel built from its entry and its folder.
//
//   Result<Lock> lock = read_lock(project);          // no file: format 1, no entries
//   lock_upsert(lock->torvel, entry);
//   Result<void> ok = write_lock(lock->torvel, project);  // sorted, through a fresh hidden sibling

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/platform/file_lock.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::torvel {

inline constexpr std::string_view lock_header =
    "# Torvels this project uses. Zub writes this file; commit it with the project.";

struct Locked {
  std::string id;
  std::string version;
  std::string sha256;
  std::string source;
  bool enabled = true;
  friend bool operator==(const Locked&, const Locked&) = default;
};

struct Lock {
  std::uint32_t version = 1;
  std::vector<Locked> torvel;
  friend bool operator==(const Lock&, const Lock&) = default;
};

// The record of the lock's TOML text; a failure names the line and column.
Result<Lock> read_lock_text(std::string_view text);
// The TOML text of a lock (without the header line), keys in their fixed order.
std::string lock_toml_text(const Lock& lock);

Result<Lock> read_lock(const std::filesystem::path& project);
// A copy sorted by id (stable); the caller's list is left as it is.
std::vector<Locked> lock_entries_for_write(std::span<const Locked> entries);
Result<void> write_lock(std::span<const Locked> entries, const std::filesystem::path& project);
// Held across every change of one project's Torvels (an install or update from the
// look at the lock to its rewrite, an uninstall, an enable, the recovery of an
// interrupted install, the clearing of staging leftovers): the advisory lock of
// `torvels/.zub-lock` (platform::lock_file), so neither two threads nor two editor
// processes on one project lose each other's change or take the other's work folder
// for a leftover. Waits at most `wait` for another holder, then fails naming it.
using TorvelsGuard = platform::FileLock;
inline constexpr std::chrono::milliseconds torvels_lock_wait{60'000};
Result<TorvelsGuard> lock_project_torvels(const std::filesystem::path& project,
                                          std::chrono::milliseconds wait = torvels_lock_wait);
// The same lock shared with other readers, for what reads the Torvels whole (an export
// copying the project): no change is half done while it is held. Creates nothing: a
// project without a `torvels` folder is only held against this process's changes.
Result<TorvelsGuard> share_project_torvels(const std::filesystem::path& project,
                                           std::chrono::milliseconds wait = torvels_lock_wait);
// Replaces the first entry with the same id in place, else appends.
void lock_upsert(std::vector<Locked>& entries, Locked entry);

struct InstalledTorvel {
  Locked entry;
  std::optional<Manifest> manifest;  // none when it does not load
  std::optional<std::string> problem;
};

std::filesystem::path torvels_dir(const std::filesystem::path& project, std::string_view id);
// The manifest in `torvels/<id>`, read where it really lies, which must be inside the project.
Result<Manifest> installed_manifest(const std::filesystem::path& project, std::string_view id);
// Its version, the manifest read as installed_manifest reads it. The manifest is kept
// for the next installed_manifest of the same file while the file is unchanged (its
// identity and stamp), so a check of versions before a list costs no second read.
Result<std::string> installed_manifest_version(const std::filesystem::path& project, std::string_view id);
// Never fails: a broken folder or manifest is told in `problem`.
InstalledTorvel installed_torvel_entry(const std::filesystem::path& project, const Locked& entry);
// One per lock entry, in lock order.
Result<std::vector<InstalledTorvel>> installed_torvels(const std::filesystem::path& project);
// The manifests of the enabled Torvels without a problem, each after the ones it depends on.
Result<std::vector<Manifest>> installed_torvel_list(const std::filesystem::path& project);
// Repeatedly the first manifest, in the given order, all of whose needs among the ones
// left are taken (the first left when none is: a cycle); in time linear in the
// manifests and their needs, up to a logarithm.
std::vector<Manifest> in_dependency_order(std::vector<Manifest> manifests);

}  // namespace zub::torvel
