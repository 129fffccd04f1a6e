#include "zub/editor/shell/installed_torvels.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "zub/core/thread.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor {

TorvelInfo torvel_info_of(const torvel::Manifest& m) {
  TorvelInfo info;
  info.id = m.torvel.id;
  info.name = m.torvel.name;
  for (const auto& [key, field] : m.config) info.config_fields.push_back(key);
  info.dashboard = m.torvel.dashboard;
  info.permissions = m.torvel.permissions;
  info.tags = m.torvel.tags;
  auto holds = [&](std::string_view p) {
    return std::find(info.permissions.begin(), info.permissions.end(), p) != info.permissions.end();
  };
  info.native = holds("native");
  info.editor_ui = holds("editor.ui");
  for (const auto& [target, path] : m.entry.native) info.native_targets.push_back(target);
  info.manifest = m;
  return info;
}

std::vector<hierarchy::TorvelEntry> palette_torvel_entries(std::span<const torvel::Manifest> manifests) {
  std::vector<hierarchy::TorvelEntry> out;
  out.reserve(manifests.size());
  for (const torvel::Manifest& m : manifests) out.push_back({m.torvel.id, m.torvel.name});
  return out;
}

namespace {

void follow_the_cache() {
  std::vector<TorvelInfo>& active = active_torvels();
  active.clear();
  for (const torvel::Manifest& m : installed_torvel_manifests()) active.push_back(torvel_info_of(m));
}

// A list being built on a worker thread for the cache key it was started for.
struct ListJob {
  std::mutex mutex;
  std::optional<std::vector<torvel::Manifest>> list;  // set once, by the worker
};
struct PendingList {
  InstalledTorvelsCacheKey key;
  std::shared_ptr<ListJob> job;
};

std::optional<PendingList>& pending_list() {
  thread_local std::optional<PendingList> pending;
  return pending;
}

}  // namespace

void refresh_installed_torvels(EditorState& state) {
  if (refresh_installed_torvels_cache(state)) follow_the_cache();
}

void refresh_installed_torvels_in_background(EditorState& state) {
  InstalledTorvelsCache& cache = installed_torvels_cache();
  std::optional<PendingList>& pending = pending_list();
  if (pending) {
    std::optional<std::vector<torvel::Manifest>> built;
    {
      std::lock_guard hold(pending->job->mutex);
      built.swap(pending->job->list);
    }
    if (built) {
      // A list started for an older key is dropped; the newer one follows.
      if (cache.key && *cache.key == pending->key) {
        cache.manifests = std::move(*built);
        follow_the_cache();
      }
      pending.reset();
    }
  }
  std::optional<std::filesystem::path> project;
  if (state.project) project = state.project->resources.root;
  InstalledTorvelsCacheKey key = installed_torvels_cache_key(project);
  ui::UiContext* ui = ui::current_ui();
  if (cache.key && *cache.key == key) {
    if (pending && ui) ui::request_repaint_after(*ui, 0.1);
    return;
  }
  if (!project) {
    pending.reset();
    refresh_installed_torvels(state);
    return;
  }
  // A project just opened shows no Torvels until its list comes: the last project's
  // must not stand in for them, and its manifests may take seconds to read.
  if (!cache.key || cache.key->project != key.project) {
    pending.reset();
    if (!cache.manifests.empty()) {
      cache.manifests.clear();
      follow_the_cache();
    }
  }
  cache.key = key;  // nothing on this thread builds the list again meanwhile
  auto job = std::make_shared<ListJob>();
  auto started = core::spawn_named_thread("zub-torvel-list", [job, folder = *project] {
    auto list = torvel::installed_torvel_list(folder);
    std::lock_guard hold(job->mutex);
    job->list = list ? std::move(*list) : std::vector<torvel::Manifest>{};
  });
  if (!started) {
    cache.key.reset();
    refresh_installed_torvels(state);
    return;
  }
  pending = PendingList{std::move(key), std::move(job)};
  if (ui) ui::request_repaint_after(*ui, 0.1);
}

}  // namespace zub::editor
