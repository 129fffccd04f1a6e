#pragma once
// The Hook Manager's workers and the state they report into: the catalogue page, a
// Hook's versions and an installation into the per-user Hook store, each on a detached
// thread with its own registry client, reporting over the window's channel. The
// window (UI thread only) drains the channel once per frame.
//
//   HookManagerState state;                   // catalogue loading, channel made
//   refresh_hook_catalogue(state);            // a CatalogueLoaded follows
//   start_hook_install(state, hook, release, std::nullopt);
//   while (auto m = state.events.try_recv()) ...

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "zub/editor/channel.hpp"
#include "zub/editor/hook_host/hook_store.hpp"
#include "zub/hook/releases.hpp"
#include "zub/resource/project_check.hpp"
#include "zub/torvel/registry.hpp"
#include "zub/torvel/registry_client.hpp"

namespace zub::editor {

struct HookManagerMessage {
  struct CatalogueLoaded {
    std::expected<torvel::HookPage, torvel::RegistryError> page;
  };
  struct VersionsLoaded {
    std::string id;
    std::expected<std::vector<hook::HookRelease>, torvel::RegistryError> versions;
  };
  struct InstallProgress {
    std::string text;
    float fraction = 0;
  };
  struct InstallFinished {
    bool failed = false;
    std::string text;
  };
  std::variant<CatalogueLoaded, VersionsLoaded, InstallProgress, InstallFinished> event;
};

struct HookCatalogueLoading {};
using HookCatalogue = std::variant<HookCatalogueLoading, torvel::HookPage, torvel::RegistryError>;

struct HookBusy {
  std::string text;
  float fraction = 0;
};
struct HookOutcome {
  bool failed = false;
  std::string text;
};

// The parts of the Hook Manager window's state that the workers touch.
struct HookManagerState {
  HookCatalogue catalogue = HookCatalogueLoading{};
  std::string search;
  std::optional<HookBusy> busy;       // an installation is running
  std::optional<std::stop_source> install_stop;  // its Cancel
  std::optional<HookOutcome> outcome;  // how the last installation ended
  std::vector<InstalledHook> installed;
  Receiver<HookManagerMessage> events;
  Sender<HookManagerMessage> sender;  // each worker gets a copy

  HookManagerState();
};

// What an installation needs: the release, its publisher's keys and the store.
struct HookInstallRequest {
  std::string id;
  std::string version;
  std::string name;
  hook::HookReleaseManifest release;
  std::vector<torvel::PublisherKey> keys;
  std::filesystem::path store;
  std::optional<resource::Version> hook_manager;
  // The window's Cancel: the download ends within about a second, and nothing is
  // installed after it.
  std::stop_token stop{};
};

// The Hook Manager's text for a registry failure: the oversized package's own message
// first, then by status (0, 404, 401, any other).
std::string registry_error_text(const torvel::RegistryError& error);

// The worker bodies, each to its end on the calling thread.
void hook_catalogue_job(torvel::ListQuery query, Sender<HookManagerMessage> events);
void hook_versions_job(std::string id, Sender<HookManagerMessage> events);
// "Downloading {} {}…" reports while the package arrives, "Verifying {} {}…" 0.9, then
// one InstallFinished.
void install_hook_job(HookInstallRequest request, Sender<HookManagerMessage> events);

// The catalogue becomes loading and a worker asks for page 1 of the search text.
void refresh_hook_catalogue(HookManagerState& state);
// A versions worker for one Hook.
void start_hook_versions(HookManagerState& state, std::string id);
// Busy "Installing {} Hook…" and an installation worker; without a store the outcome
// is "This computer has no Zub settings folder." and nothing starts.
void start_hook_install(HookManagerState& state, const torvel::Hook& hook, const hook::HookRelease& release,
                        const std::optional<resource::Version>& hook_manager);
// The store's installed Hooks, read now (empty without a store).
void reload_installed_hook_list(HookManagerState& state);

}  // namespace zub::editor
