#pragma once
// The Torvel manager's background jobs. Each builds its own registry client (the base
// from ZUB_TORVEL_API, the sign-in token when one is stored), does one piece of work
// and reports over the window's channel; the window drains it on the UI thread.
// Jobs are never joined; an install can be cancelled, and a registry that stops sending
// ends any job after the agent's stall time. A message whose window is gone is dropped.
//
//   auto [tx, rx] = make_channel<TorvelManagerMsg>();
//   start_torvel_listing_job({.q = "shader", .page = 1}, ++generation, tx);
//   start_install_torvel_job(request, tx);
//   start_installed_torvels_job(project, ++installed_generation, tx);
//   while (auto m = rx.try_recv()) if (auto* done = std::get_if<TorvelManagerMsg::Done>(&m->event)) ...

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/registry.hpp"
#include "zub/torvel/registry_client.hpp"
#include "zub/torvel/release.hpp"

namespace zub::editor {

// The one-line outcome of a job or a user action in the Torvel manager.
struct Notice {
  enum class Kind : std::uint8_t { success, error };
  Kind kind = Kind::success;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

struct TorvelManagerMsg {
  // One listing page's Torvels, with the generation the job was started with.
  struct Listing {
    std::expected<std::vector<torvel::Torvel>, torvel::RegistryError> result;
    std::uint64_t generation = 0;
  };
  struct Releases {
    std::string id;
    std::expected<std::vector<torvel::Release>, torvel::RegistryError> result;
  };
  struct Progress {
    std::string text;
    float fraction = 0;
  };
  struct Done {
    Notice notice;
  };
  // The project's installed Torvels as read for the generation asked.
  struct Installed {
    std::filesystem::path project;
    std::uint64_t generation = 0;
    Result<std::vector<torvel::InstalledTorvel>> result;
  };
  std::variant<Listing, Releases, Progress, Done, Installed> event;
};

// What an install needs: the listing entry's id, publisher and name and the version
// the user chose, the release as the registry published it, the publisher's keys and
// the project it goes into. A release whose manifest names another id, version or
// publisher than the entry is refused before anything is downloaded.
struct TorvelInstallRequest {
  std::string id;
  std::string version;
  std::string name;
  torvel::ReleaseManifest release;
  std::vector<torvel::PublisherKey> keys;
  std::filesystem::path project;
  std::string publisher;
  // The window's Cancel: the download ends within about a second, and nothing is
  // installed after it.
  std::stop_token stop{};
};

// settings_dir()/torvels/cache, none without a settings folder; creates nothing.
std::optional<std::filesystem::path> torvel_cache_dir();

// The job bodies: each runs to its end on the calling thread.
void torvel_listing_job(torvel::ListQuery query, std::uint64_t generation, Sender<TorvelManagerMsg> events);
void torvel_releases_job(std::string id, Sender<TorvelManagerMsg> events);
// Progress "Downloading {} {}" 0 (skipped when the cache holds the package),
// "Verifying {} {}…" 0.85, "Installing {} {}" 0.92, then one Done.
void install_torvel_job(TorvelInstallRequest request, Sender<TorvelManagerMsg> events);
// Reads the project's lock and every installed manifest (each may be large).
void installed_torvels_job(std::filesystem::path project, std::uint64_t generation, Sender<TorvelManagerMsg> events);

// The same, each on a detached thread of its own; a thread that cannot start is
// reported as the job's failure on the channel.
void start_torvel_listing_job(torvel::ListQuery query, std::uint64_t generation, Sender<TorvelManagerMsg> events);
void start_torvel_releases_job(std::string id, Sender<TorvelManagerMsg> events);
void start_install_torvel_job(TorvelInstallRequest request, Sender<TorvelManagerMsg> events);
void start_installed_torvels_job(std::filesystem::path project, std::uint64_t generation,
                                 Sender<TorvelManagerMsg> events);

}  // namespace zub::editor
