/*
 * Does the manager's slow work away from the UI thread and answers with messages on the sender it
 * was given. The start_ functions build the failure answer first, then hand the matching job body
 * to spawn_job, so a thread that can't start still produces the answer the window waits for. The
 * install is the longest path: check the release against the request, take the bytes from the
 * cache or the registry, verify, keep, install, and for native code remember the publisher's key.
 * Whichever way it ends, it sends a single Done.
 */
#include "zub/editor/torvel_manager/torvel_jobs.hpp"

#include <fmt/format.h>

#include <system_error>

#include "zub/core/thread.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/quib/token.hpp"
#include "zub/torvel/download.hpp"
#include "zub/torvel/native.hpp"
#include "zub/torvel/native_trust.hpp"
#include "zub/torvel/package.hpp"
#include "zub/torvel/install.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// The sign-in token is asked for when the job runs, so a job started after a sign-in doesn't use
// what an earlier one had.
torvel::RegistryClient job_client() {
  return torvel::torvel_http_agent(torvel::registry_base_url(), quib::read_sign_in_token());
}

void send_progress(Sender<TorvelManagerMsg>& events, std::string text, float fraction) {
  events.send({TorvelManagerMsg::Progress{std::move(text), fraction}});
}

void send_done(Sender<TorvelManagerMsg>& events, Notice::Kind kind, std::string text) {
  events.send({TorvelManagerMsg::Done{Notice{kind, std::move(text)}}});
}

// The file counts only if its digest equals the release's. A missing, unreadable or altered file
// is simply a miss, and the caller downloads instead.
std::optional<std::vector<std::byte>> cached_package(const fs::path& file, const std::string& sha256) {
  auto bytes = torvel::read_file_limited(file, torvel::max_packed_bytes);
  if (!bytes || torvel::sha256_hex(*bytes) != sha256) return std::nullopt;
  return std::move(*bytes);
}

// Failing here is not reported: the install goes on from the bytes in memory, and a later one
// downloads again.
void keep_in_cache(const fs::path& file, std::span<const std::byte> bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Through a fresh sibling, so a reader never takes a half-written file for the package.
  if (!ec) (void)platform::replace_file(file, bytes);
}

// A failure's text followed by what it left, one full stop between them.
std::string nothing_changed(std::string text) {
  // "The install was cancelled" becomes "The install was cancelled. Nothing was changed."; a text
  // that already ends in a full stop gets no second one.
  if (!text.ends_with('.')) text += '.';
  return text + " Nothing was changed.";
}

// The caller passes two copies of the sender, one inside `body` and one here, because the one in
// `body` is out of reach once that is moved away. When the thread starts, `on_failure` is dropped
// unsent.
template <class Fn>
void spawn_job(std::string name, Fn body, Sender<TorvelManagerMsg> events, TorvelManagerMsg on_failure) {
  auto started = core::spawn_named_thread(std::move(name), std::move(body));
  if (!started) events.send(std::move(on_failure));
}

}  // namespace

std::optional<fs::path> torvel_cache_dir() {
  auto settings = platform::settings_dir();
  if (!settings) return std::nullopt;
  return *settings / "torvels" / "cache";
}

void torvel_listing_job(torvel::ListQuery query, std::uint64_t generation, Sender<TorvelManagerMsg> events) {
  torvel::RegistryClient client = job_client();
  auto page = torvel::list_torvels(client, query);
  // The empty error is a placeholder that both branches below replace. The generation goes back
  // unchanged so the window can tell an older search's answer.
  TorvelManagerMsg::Listing listing{std::unexpected(torvel::RegistryError{}), generation};
  if (page) listing.result = std::move(page->torvels);
  else listing.result = std::unexpected(std::move(page.error()));
  events.send({std::move(listing)});
}

void torvel_releases_job(std::string id, Sender<TorvelManagerMsg> events) {
  torvel::RegistryClient client = job_client();
  auto releases = torvel::list_torvel_releases(client, id);
  events.send({TorvelManagerMsg::Releases{std::move(id), std::move(releases)}});
}

void install_torvel_job(TorvelInstallRequest request, Sender<TorvelManagerMsg> events) {
  using Kind = Notice::Kind;
  torvel::RegistryClient client = job_client();
  // Lets a stop reach a transfer that is under way; `cancelled` below covers the gaps between the
  // steps.
  client.agent.stop = request.stop;
  // Sends the Done itself, so a caller that gets true must return without sending another.
  const auto cancelled = [&] {
    if (!request.stop.stop_requested()) return false;
    send_done(events, Kind::error, nothing_changed("The install was cancelled"));
    return true;
  };
  const std::string source = torvel::torvel_download_url(client, request.id, request.version);
  const std::string& sha256 = request.release.package.sha256;
  const std::optional<fs::path> cache = torvel_cache_dir();
  // Without a cache path the package is downloaded on each install and not kept.
  const std::optional<fs::path> cached = cache ? torvel::package_cache_file(*cache, sha256) : std::nullopt;
  // The entry the user clicked decides what is installed, not the name the release gives itself.
  const torvel::Info& named = request.release.manifest.torvel;
  if (auto ok = torvel::check_chosen_release({request.id, request.version, request.publisher}, named.id, named.version,
                                             named.publisher);
      !ok) {
    send_done(events, Kind::error, nothing_changed(ok.error().chain()));
    return;
  }

  std::optional<std::vector<std::byte>> bytes;
  if (cached) bytes = cached_package(*cached, sha256);
  if (!bytes) {
    send_progress(events, fmt::format("Downloading {} {}", request.name, request.version), 0);
    torvel::DownloadProgress progress{
        .report = [&](std::string text, float fraction) { send_progress(events, std::move(text), fraction); },
        .name = request.name,
        .version = request.version};
    auto downloaded = torvel::download_torvel_package(client, request.id, request.version, progress);
    // Asked before the download's result is looked at, so a stop is reported as a cancel and not
    // as whatever error the broken-off transfer gave.
    if (cancelled()) return;
    if (!downloaded) {
      // 401 is HTTP's answer for a missing or refused sign-in, which the user can mend; other
      // failures show the registry's message.
      send_done(events, Kind::error,
                downloaded.error().status == 401 ? "Your Zub sign-in is missing or expired. Sign in and try again."
                                                 : downloaded.error().message);
      return;
    }
    bytes = std::move(*downloaded);
  }

  send_progress(events, fmt::format("Verifying {} {}\u2026", request.name, request.version), 0.85f);
  // Cached bytes pass through here as well: cached_package compared the digest alone, while this
  // check also takes the publisher's keys.
  if (auto ok = torvel::verify_download(*bytes, request.release, request.keys); !ok) {
    send_done(events, Kind::error, nothing_changed(ok.error().chain()));
    return;
  }
  // Comes after the check, so bytes that failed it are not kept.
  if (cached) keep_in_cache(*cached, *bytes);

  // The last look at the stop token; a cancel asked for later doesn't interrupt the install step.
  if (cancelled()) return;
  send_progress(events, fmt::format("Installing {} {}", request.name, request.version), 0.92f);
  auto installed = torvel::install_torvel_checked(request.project, request.release, *bytes, request.keys, source);
  if (!installed) {
    send_done(events, Kind::error, nothing_changed(installed.error().chain()));
    return;
  }
  // The key the registry gave is the user's own reason to run this Torvel's native code;
  // the copy kept in the project proves nothing by itself.
  if (!request.release.manifest.entry.native.empty())
    if (const torvel::PublisherKey* key = torvel::signing_key(request.release.package, request.keys))
      if (auto settings = platform::settings_dir())
        if (auto kept = torvel::remember_publisher_key(*settings, request.id, *key); !kept) {
          // The package is already in the project here, so the text says so and nothing_changed
          // would be wrong.
          send_done(events, Kind::error,
                    fmt::format("{} {} is installed, but Zub couldn't remember its publisher key: {}", request.name,
                                request.version, kept.error().chain()));
          return;
        }
  send_done(events, Kind::success, fmt::format("{} {} is installed in this project.", request.name, request.version));
}

void installed_torvels_job(fs::path project, std::uint64_t generation, Sender<TorvelManagerMsg> events) {
  auto installed = torvel::installed_torvels(project);
  events.send({TorvelManagerMsg::Installed{std::move(project), generation, std::move(installed)}});
}

void start_torvel_listing_job(torvel::ListQuery query, std::uint64_t generation, Sender<TorvelManagerMsg> events) {
  // Status 0 keeps the window from offering the sign-in button, which it shows for 401.
  TorvelManagerMsg failed{TorvelManagerMsg::Listing{
      std::unexpected(torvel::RegistryError{"network", "Zub couldn't start the listing.", 0}), generation}};
  spawn_job(
      "zub-torvel-list", [query, generation, events]() mutable { torvel_listing_job(query, generation, events); },
      events, std::move(failed));
}

void start_torvel_releases_job(std::string id, Sender<TorvelManagerMsg> events) {
  TorvelManagerMsg failed{TorvelManagerMsg::Releases{
      id, std::unexpected(torvel::RegistryError{"network", "Zub couldn't start the listing.", 0})}};
  spawn_job(
      "zub-torvel-rel", [id, events]() mutable { torvel_releases_job(id, events); }, events, std::move(failed));
}

void start_install_torvel_job(TorvelInstallRequest request, Sender<TorvelManagerMsg> events) {
  // A Done, since that is what makes the window drop its progress bar and accept actions again.
  TorvelManagerMsg failed{TorvelManagerMsg::Done{Notice{Notice::Kind::error, "Zub couldn't start the installation."}}};
  spawn_job(
      "zub-torvel-inst", [request = std::move(request), events]() mutable { install_torvel_job(std::move(request), events); },
      events, std::move(failed));
}

void start_installed_torvels_job(fs::path project, std::uint64_t generation, Sender<TorvelManagerMsg> events) {
  // Copies `project` before the lambda below moves it away; the order of the two statements
  // matters.
  TorvelManagerMsg failed{TorvelManagerMsg::Installed{
      project, generation, std::unexpected(Error("Zub couldn't start reading the installed Torvels"))}};
  spawn_job(
      "zub-torvel-read",
      [project = std::move(project), generation, events]() mutable {
        installed_torvels_job(std::move(project), generation, events);
      },
      events, std::move(failed));
}

}  // namespace zub::editor
