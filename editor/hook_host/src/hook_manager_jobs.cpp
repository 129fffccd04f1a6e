/*
 * Runs the Hook manager's slow work on named background threads: listing the catalogue, listing a
 * Hook's versions and installing a release. Each start function copies what its job needs out of
 * the state and gives it a copy of the state's sender; the job reports back only through messages,
 * which are read from the receiver kept beside that sender. An install checks the chosen release,
 * downloads the package, then verifies and installs it, and ends with one finished message whether
 * it worked or not.
 */
#include "zub/editor/hook_host/hook_manager_jobs.hpp"

#include <fmt/format.h>

#include "zub/core/thread.hpp"
#include "zub/hook/registry_client.hpp"
#include "zub/quib/token.hpp"
#include "zub/torvel/download.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {

namespace {

// The token is loaded anew for each job, so signing in takes effect with the next one.
torvel::RegistryClient job_client() {
  return torvel::torvel_http_agent(torvel::registry_base_url(), quib::load_account_token());
}

void finish(Sender<HookManagerMessage>& events, bool failed, std::string text) {
  events.send({HookManagerMessage::InstallFinished{failed, std::move(text)}});
}

}  // namespace

HookManagerState::HookManagerState() {
  auto [tx, rx] = make_channel<HookManagerMessage>();
  sender = std::move(tx);
  events = std::move(rx);
}

// "too_large" is checked before the status, because its own message tells the user more than the
// general texts. Status 0 stands for no connection; a status without a case, such as 500, gets the
// last text.
std::string registry_error_text(const torvel::RegistryError& error) {
  if (error.code == "too_large") return error.message;
  switch (error.status) {
    case 0: return "Zub couldn't connect. Check your internet connection and try again.";
    case 404: return "That Hook isn't available right now.";
    case 401: return "Your Zub sign-in is missing or expired. Sign in and try again.";
    default: return "Something went wrong on Zub's side. Try again in a moment.";
  }
}

void hook_catalogue_job(torvel::ListQuery query, Sender<HookManagerMessage> events) {
  torvel::RegistryClient client = job_client();
  events.send({HookManagerMessage::CatalogueLoaded{torvel::list_hooks(client, query)}});
}

void hook_versions_job(std::string id, Sender<HookManagerMessage> events) {
  torvel::RegistryClient client = job_client();
  auto versions = hook::list_hook_versions(client, id);
  // The id travels back with the answer, so the receiver can tell which Hook these versions belong
  // to.
  events.send({HookManagerMessage::VersionsLoaded{std::move(id), std::move(versions)}});
}

void install_hook_job(HookInstallRequest request, Sender<HookManagerMessage> events) {
  // The entry the user clicked decides which Hook is installed, not the id its release names.
  const hook::HookManifest& named = request.release.manifest;
  if (auto ok = torvel::check_chosen_release({request.id, request.version, std::nullopt}, named.id, named.version);
      !ok) {
    finish(events, true, ok.error().chain() + ". Nothing was changed.");
    return;
  }
  torvel::RegistryClient client = job_client();
  // Gives the stop token to the client too, so a cancel can reach a download in progress.
  client.agent.stop = request.stop;
  // Sends the finished message itself when a stop was requested, so the caller only has to return.
  const auto cancelled = [&] {
    if (!request.stop.stop_requested()) return false;
    finish(events, true, "The install was cancelled. Nothing was changed.");
    return true;
  };
  torvel::DownloadProgress progress{
      .report = [&](std::string text, float fraction) {
        events.send({HookManagerMessage::InstallProgress{std::move(text), fraction}});
      },
      .name = request.name,
      .version = request.version};
  auto bytes = torvel::download_hook_package(client, request.id, request.version, progress);
  // Checked before the download's error, since a stopped download may also look like a failed
  // connection. A stop requested later isn't looked at here, and the install runs to its end.
  if (cancelled()) return;
  if (!bytes) {
    finish(events, true, registry_error_text(bytes.error()));
    return;
  }
  events.send({HookManagerMessage::InstallProgress{
      fmt::format("Verifying {} {}\u2026", request.name, request.version), 0.9f}});
  const std::string source = torvel::hook_download_url(client, request.id, request.version);
  // The package is checked against the publisher keys carried in the request; the address is
  // passed along as its source.
  auto installed = install_hook(request.store, request.release, *bytes, request.keys, source, torvel::engine_version(),
                                request.hook_manager);
  if (!installed) {
    finish(events, true, installed.error().chain() + ". Nothing was changed.");
    return;
  }
  finish(events, false, fmt::format("{} {} is installed. Its platform now appears in Export.", request.name,
                                    request.version));
}

// Asks for the first page with the current search text. The query is a copy, so typing on doesn't
// change a request already under way.
void refresh_hook_catalogue(HookManagerState& state) {
  state.catalogue = HookCatalogueLoading{};
  torvel::ListQuery query{.q = state.search, .platform = std::nullopt, .page = 1};
  // A thread that cannot start leaves the catalogue loading; the user refreshes again.
  (void)core::spawn_named_thread("zub-hook-list", [query, events = state.sender]() mutable {
    hook_catalogue_job(std::move(query), std::move(events));
  });
}

void start_hook_versions(HookManagerState& state, std::string id) {
  (void)core::spawn_named_thread("zub-hook-vers", [id = std::move(id), events = state.sender]() mutable {
    hook_versions_job(std::move(id), std::move(events));
  });
}

// Puts the panel into its busy state before the thread starts, so the first progress message can't
// arrive ahead of it. Without a settings folder it only sets the outcome.
void start_hook_install(HookManagerState& state, const torvel::Hook& hook, const hook::HookRelease& release,
                        const std::optional<resource::Version>& hook_manager) {
  auto store = hook_store_dir();
  if (!store) {
    state.outcome = HookOutcome{true, "This computer has no Zub settings folder."};
    return;
  }
  state.outcome.reset();
  state.busy = HookBusy{fmt::format("Installing {} Hook\u2026", hook.name), 0};
  // A stop that was requested can't be taken back, so each install gets a fresh source; an earlier
  // cancel would otherwise end this one too.
  state.install_stop.emplace();
  HookInstallRequest request{hook.id,      release.summary.version, hook.name, release.release,
                             hook.publisher.keys, *store, hook_manager, state.install_stop->get_token()};
  (void)core::spawn_named_thread("zub-hook-inst", [request = std::move(request), events = state.sender]() mutable {
    install_hook_job(std::move(request), std::move(events));
  });
}

// Without a settings folder the list is simply empty; no error is shown.
void reload_installed_hook_list(HookManagerState& state) {
  auto store = hook_store_dir();
  state.installed = store ? list_installed_hooks(*store) : std::vector<InstalledHook>{};
}

}  // namespace zub::editor
