#pragma once
// The per-user Hook store (settings_dir()/hook): one folder per installed Hook with its
// install record `.zub-hook.json` and the mark listing what the install wrote. An
// install unpacks into ".<id>.partial", checks it against the release, and swaps it in
// with two renames (the old version aside in ".<id>.old"), holding the store's lock
// `.zub-lock` throughout; a folder without record and mark was placed by hand and is
// never removed, nor one holding a user's edit or file.
//
//   auto store = hook_store_dir();
//   Result<void> ok = install_hook(*store, release, bytes, keys, source, torvel::engine_version(), std::nullopt);
//   for (const InstalledHook& h : list_installed_hooks(*store)) ...

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/hook/manifest.hpp"
#include "zub/hook/releases.hpp"
#include "zub/resource/project_check.hpp"
#include "zub/torvel/registry.hpp"

namespace zub::editor {

struct InstalledHook {
  std::filesystem::path folder;
  hook::HookManifest manifest;
  std::optional<torvel::HookReceipt> receipt;  // none: installed by hand
};

// settings_dir()/hook; none without a settings folder. Nothing is created.
std::optional<std::filesystem::path> hook_store_dir();

// None when the Hook runs here, else the reason ("needs Zub {} (this is {})", ...).
std::optional<std::string> check_hook_requirements(const hook::HookManifest& manifest, const resource::Version& engine,
                                                   const std::optional<resource::Version>& hook_manager);

// Size, digest, the rule that a Hook with an exporter is signed, and the signature
// over "zub-hook/v1\n{id}\n{version}\n{sha256}\n".
Result<void> verify_hook_package(std::span<const std::byte> package, const hook::HookReleaseManifest& release,
                                 std::span<const torvel::PublisherKey> keys);
// The signature rules alone, over the published digest: what can be told before the
// download.
Result<void> verify_hook_signature(const hook::HookReleaseManifest& release, std::span<const torvel::PublisherKey> keys);
// Whether install_hook would take the release the user chose (`chosen_id`,
// `chosen_version`), as far as can be told before its download: the release names
// them, its manifest meets the rules and this computer's requirements, its id is no
// Hook's that comes with Zub, and its signature holds. The Hook Manager asks it
// before it offers Install.
Result<void> check_offered_hook(const hook::HookReleaseManifest& release, std::span<const torvel::PublisherKey> keys,
                                std::string_view chosen_id, std::string_view chosen_version,
                                const resource::Version& engine, const std::optional<resource::Version>& hook_manager);

Result<void> install_hook(const std::filesystem::path& store, const hook::HookReleaseManifest& release,
                          std::span<const std::byte> package, std::span<const torvel::PublisherKey> keys,
                          std::string_view source, const resource::Version& engine,
                          const std::optional<resource::Version>& hook_manager);

// The store's Hook folders whose hook.toml loads and names the folder, by id.
std::vector<InstalledHook> list_installed_hooks(const std::filesystem::path& store);
// The folder's `.zub-hook.json`, or none when it is missing or does not read.
std::optional<torvel::HookReceipt> read_hook_receipt(const std::filesystem::path& folder);
// How long a change of the store waits for another Zub's to end.
inline constexpr std::chrono::milliseconds store_lock_wait{60'000};
// Refuses ids that are no single folder name, Hooks installed by hand and Hooks whose
// folder holds anything its install did not write (named).
Result<void> remove_hook(const std::filesystem::path& store, std::string_view id,
                         std::chrono::milliseconds wait = store_lock_wait);
// What installs and removals that stopped left in the store, put back or removed (one
// line each, for the log); nothing while another Zub holds the store beyond `wait`.
std::vector<std::string> clear_hook_store_leftovers(const std::filesystem::path& store,
                                                    std::chrono::milliseconds wait);

// Whole seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
std::uint64_t unix_time_now();

}  // namespace zub::editor
