#pragma once
// The per-user Hook store (settings_dir()/hook): one folder per installed Hook with its
// install record `.zub-hook.json`. An install unpacks into ".<id>.partial", checks it
// against the release, and swaps it in with one rename (the old version aside in
// ".<id>.old"); a folder without a record was placed by hand and is never removed.
//
//   auto store = hook_store_dir();
//   Result<void> ok = install_hook(*store, release, bytes, keys, source, torvel::engine_version(), std::nullopt);
//   for (const InstalledHook& h : list_installed_hooks(*store)) ...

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

Result<void> install_hook(const std::filesystem::path& store, const hook::HookReleaseManifest& release,
                          std::span<const std::byte> package, std::span<const torvel::PublisherKey> keys,
                          std::string_view source, const resource::Version& engine,
                          const std::optional<resource::Version>& hook_manager);

// The store's Hook folders whose hook.toml loads and names the folder, by id.
std::vector<InstalledHook> list_installed_hooks(const std::filesystem::path& store);
// The folder's `.zub-hook.json`, or none when it is missing or does not read.
std::optional<torvel::HookReceipt> read_hook_receipt(const std::filesystem::path& folder);
// Refuses ids that are no single folder name and Hooks installed by hand.
Result<void> remove_hook(const std::filesystem::path& store, std::string_view id);

// Whole seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
std::uint64_t unix_time_now();

}  // namespace zub::editor
