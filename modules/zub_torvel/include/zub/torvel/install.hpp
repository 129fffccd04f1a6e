#pragma once
// Putting a verified Torvel release into a project, switching it on or off and
// removing it. An install unpacks into `torvels/.staging/<id>.new`, compares the
// package's manifest with the published one, swaps it into `torvels/<id>` (the old
// version aside in `.staging/<id>.previous`) and writes `torvels.lock` last; a failed
// lock write puts the old version back. The installed folder carries the mark that
// lists what the install wrote (resource::write_export_mark): an update or uninstall
// takes a folder away only when all of it is still as listed, and names what is not.
// A folder Zub did not install is never replaced.
//
//   Result<void> ok = install_torvel_checked(project, release, bytes, keys, torvel_download_url(...));
//   ok = set_torvel_enabled(project, "acme.weather", false);
//   ok = uninstall_torvel(project, "acme.weather");

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/resource/project_check.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

// install_torvel with engine_version() and host_platform.
Result<void> install_torvel_checked(const std::filesystem::path& project, const ReleaseManifest& release,
                                    std::span<const std::byte> package, std::span<const PublisherKey> keys,
                                    std::string_view source);
Result<void> install_torvel(const std::filesystem::path& project, const ReleaseManifest& release,
                            std::span<const std::byte> package, std::span<const PublisherKey> keys,
                            std::string_view source, const resource::Version& engine, std::string_view platform);

// The engine and platform, the release's dependencies against the lock, and the
// installed Torvels that depend on this id against the new version.
Result<void> check_install_requirements(const std::filesystem::path& project, const Manifest& manifest,
                                        const resource::Version& engine, std::string_view platform);

// `.zub-native/receipt.json` (the release and the keys) and `package.zubtorvel` (the
// package as downloaded) in the unpacked folder.
Result<void> save_native_receipt(const std::filesystem::path& unpacked, const ReleaseManifest& release,
                                 std::span<const PublisherKey> keys, std::span<const std::byte> package);

// Zub's own leftovers in `torvels/.staging` of an install or uninstall that stopped (a
// crash, a kill): `<id>.new` goes; `<id>.previous` and `<id>.removed` go back into
// `torvels/<id>` when the lock still names the id and that folder is gone, else they
// go. Other entries, and anything not a real folder, are left alone. Holds the
// project's Torvels (waiting at most `wait`); the lines say what was done. Every
// install does the same first.
Result<std::vector<std::string>> clear_staging_leftovers(const std::filesystem::path& project,
                                                         std::chrono::milliseconds wait = torvels_lock_wait);

// These wait at most `wait` for another change of the project's Torvels (another
// editor's install, say); the window's thread passes a short one.
Result<void> set_torvel_enabled(const std::filesystem::path& project, std::string_view id, bool enabled,
                                std::chrono::milliseconds wait = torvels_lock_wait);
// Refused while another installed Torvel depends on it, unless that one is disabled
// and needs this one back (a loop already in the project); a folder already gone, or
// an id that breaks the id rule and so names no folder of ours, only loses its entry.
Result<void> uninstall_torvel(const std::filesystem::path& project, std::string_view id,
                              std::chrono::milliseconds wait = torvels_lock_wait);
// Several at once, with one rewrite of the lock: a dependant among them is no obstacle.
Result<void> uninstall_torvels(const std::filesystem::path& project, std::span<const std::string> ids,
                               std::chrono::milliseconds wait = torvels_lock_wait);

}  // namespace zub::torvel
