#include "zub/torvel/install.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "zub/torvel/package.hpp"
#include "file_write.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/resource/export_mark.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::torvel {
namespace fs = std::filesystem;

namespace {

std::unexpected<Error> with_context(Error e, std::string line) { return std::unexpected(std::move(e).context(std::move(line))); }

Result<void> rename_folder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(ec.message());
  return {};
}

// `torvels` and `torvels/.staging` are written into; neither may lead elsewhere, and
// neither may be a link at all.
Result<fs::path> staging_folder(const fs::path& project) {
  const fs::path staging = project / "torvels" / ".staging";
  if (auto inside = real_path_in(staging, project, "writing"); !inside) return std::unexpected(std::move(inside.error()));
  if (auto ok = refuse_linked_folder(project / "torvels"); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = create_real_folder(staging); !ok) return std::unexpected(std::move(ok.error()));
  return staging;
}

void remove_if_empty(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

const Locked* find_entry(const Lock& lock, std::string_view id) {
  for (const Locked& e : lock.torvel)
    if (e.id == id) return &e;
  return nullptr;
}

std::unexpected<Error> version_error(std::string message) { return fail(std::move(message)); }


// Whatever way an operation leaves, an emptied work folder goes with it.
struct StagingCleanup {
  fs::path folder;
  ~StagingCleanup() { remove_if_empty(folder); }
};

// The lock entry an install is about to write, kept in the new folder from before it
// is moved into place until the lock names it: a later install knows the folder by it.
constexpr std::string_view install_marker = ".zub-installing";
constexpr std::uint64_t max_marker_bytes = 64u << 10;

Result<void> write_install_marker(const fs::path& folder, const Locked& entry) {
  // The version and the digest tell the entry; the source is not needed for that.
  const std::string text = lock_toml_text(Lock{1, {Locked{entry.id, entry.version, entry.sha256, "", true}}});
  return write_new_file(folder / install_marker, std::as_bytes(std::span(text)));
}

// The entry in `folder`'s marker when it is one of ours for `id`.
std::optional<Locked> read_install_marker(const fs::path& folder, std::string_view id) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return std::nullopt;
  const fs::path file = folder / install_marker;
  if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return std::nullopt;
  auto bytes = resource::read_regular_file(file, max_marker_bytes);
  if (!bytes) return std::nullopt;
  auto marker = read_lock_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!marker || marker->torvel.size() != 1 || marker->torvel[0].id != id) return std::nullopt;
  return marker->torvel[0];
}

// An install of ours that stopped after moving its folder into place and before the
// lock was written left `torvels/<id>` with its marker. When the lock names the
// marker's entry only the marker is left over; otherwise the install is rolled back:
// its folder goes and the version it had moved aside comes back.
Result<void> recover_interrupted_install(const fs::path& project, std::string_view id, const fs::path& previous) {
  const fs::path target = torvels_dir(project, id);
  const std::optional<Locked> marker = read_install_marker(target, id);
  if (!marker) return {};
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  const Locked* entry = find_entry(*lock, id);
  if (entry && entry->version == marker->version && entry->sha256 == marker->sha256) {
    (void)remove_everything(target / install_marker);
    return {};
  }
  if (auto ok = remove_everything(target); !ok)
    return with_context(std::move(ok.error()), "removing an interrupted install");
  std::error_code ec;
  if (entry && fs::symlink_status(previous, ec).type() == fs::file_type::directory)
    if (auto ok = rename_folder(previous, target); !ok)
      return with_context(std::move(ok.error()), "putting back the version an interrupted install replaced");
  return {};
}

// The work folders an operation makes in `.staging`, by the suffix after the id.
enum class WorkFolder : std::uint8_t { fresh, previous, removed };
constexpr std::pair<std::string_view, WorkFolder> work_suffixes[] = {
    {".new", WorkFolder::fresh}, {".previous", WorkFolder::previous}, {".removed", WorkFolder::removed}};

// With the project's Torvels held: every work folder of ours in `.staging` left by an
// install or uninstall that stopped. A new version goes. A version moved aside (by an
// update or an uninstall) goes back into `torvels/<id>` when the lock still names the
// id and that folder is gone, since the operation never finished; else it goes too.
// Anything of another name, or no real folder, was not made by Zub and stays.
Result<std::vector<std::string>> clear_leftovers_held(const fs::path& project) {
  std::vector<std::string> done;
  const fs::path staging = project / "torvels" / ".staging";
  std::error_code ec;
  if (fs::symlink_status(staging, ec).type() != fs::file_type::directory) return done;
  // Through a linked `torvels` these would be another folder's entries, not our leftovers.
  if (auto inside = real_path_in(staging, project, "clearing"); !inside) return std::unexpected(std::move(inside.error()));
  if (auto ok = refuse_linked_folder(project / "torvels"); !ok) return std::unexpected(std::move(ok.error()));
  struct Found {
    fs::path path;
    std::string id;
    WorkFolder kind;
  };
  std::vector<Found> found;
  fs::directory_iterator it(staging, ec), end;
  if (ec) return fail("reading {}: {}", staging.string(), ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail("reading {}: {}", staging.string(), ec.message());
    std::error_code kind_ec;
    if (it->symlink_status(kind_ec).type() != fs::file_type::directory) continue;
    const std::string name = it->path().filename().string();
    for (const auto& [suffix, kind] : work_suffixes) {
      if (!name.ends_with(suffix)) continue;
      std::string id = name.substr(0, name.size() - suffix.size());
      if (check_torvel_id(id)) found.push_back({it->path(), std::move(id), kind});
      break;
    }
  }
  // New versions first: an interrupted install's own folder is rolled back before its
  // previous version is looked at.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.kind < b.kind; });
  for (const Found& f : found)
    if (f.kind == WorkFolder::previous)
      if (auto ok = recover_interrupted_install(project, f.id, f.path); !ok) return std::unexpected(std::move(ok.error()));
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  for (const Found& f : found) {
    if (!exists_at(f.path)) {
      done.push_back(fmt::format("put back {} from an install that did not finish", f.id));
      continue;
    }
    const fs::path target = torvels_dir(project, f.id);
    if (f.kind != WorkFolder::fresh && find_entry(*lock, f.id) && !exists_at(target)) {
      if (auto ok = rename_folder(f.path, target); !ok)
        return with_context(std::move(ok.error()), fmt::format("putting back {}", target.string()));
      done.push_back(fmt::format("put back {}, left aside by a change that did not finish", f.id));
      continue;
    }
    if (auto ok = remove_everything(f.path); !ok)
      return with_context(std::move(ok.error()), fmt::format("removing {}", f.path.string()));
    done.push_back(fmt::format("removed {}, left by a change that did not finish", f.path.string()));
  }
  remove_if_empty(staging);
  return done;
}

// The shortest chain of needs from `id` back to itself once `manifest` takes its
// place among the installed Torvels, as "a → b → a"; none when there is no loop.
std::optional<std::string> dependency_cycle(const Manifest& manifest, const std::vector<InstalledTorvel>& installed) {
  const std::string& start = manifest.torvel.id;
  std::map<std::string_view, const std::map<std::string, std::string>*> needs;
  for (const InstalledTorvel& t : installed)
    if (t.manifest) needs.emplace(t.entry.id, &t.manifest->dependencies);
  needs[start] = &manifest.dependencies;
  std::map<std::string_view, std::string_view> reached_from;
  std::vector<std::string_view> queue{start};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::string_view at = queue[next];
    auto it = needs.find(at);
    if (it == needs.end()) continue;
    for (const auto& [dep, requirement] : *it->second) {
      if (dep == start) {
        std::vector<std::string_view> chain{start};
        for (std::string_view step = at; step != start; step = reached_from[step]) chain.push_back(step);
        std::string text(start);
        for (auto step = chain.rbegin(); step != chain.rend(); ++step) text += fmt::format(" \u2192 {}", *step);
        return text;
      }
      if (reached_from.emplace(dep, at).second) queue.push_back(dep);
    }
  }
  return std::nullopt;
}

// A version in its written form: M.m.p, and "-" with the pre-release when it has one.
std::string version_text(const resource::Version& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  for (std::size_t i = 0; i < v.pre.identifiers.size(); ++i) out += (i ? "." : "-") + v.pre.identifiers[i];
  return out;
}

// The ids `from` needs, directly or through others, among the installed manifests.
std::set<std::string, std::less<>> needed_by(std::string_view from, const std::vector<InstalledTorvel>& installed) {
  std::map<std::string_view, const std::map<std::string, std::string>*> needs;
  for (const InstalledTorvel& t : installed)
    if (t.manifest) needs.emplace(t.entry.id, &t.manifest->dependencies);
  std::set<std::string, std::less<>> reached;
  std::vector<std::string_view> queue{from};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    auto it = needs.find(queue[next]);
    if (it == needs.end()) continue;
    for (const auto& [dep, requirement] : *it->second)
      if (reached.insert(dep).second) queue.push_back(dep);
  }
  return reached;
}

// Removing `ids` leaves no installed Torvel without what it needs. A dependant that
// goes along is no obstacle, nor is a disabled one in a loop with the Torvel it
// needs: neither of two Torvels that need each other could come off otherwise.
Result<void> check_no_dependants(const std::vector<InstalledTorvel>& installed, std::span<const std::string> ids) {
  const auto removing = [&](std::string_view id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  for (const std::string& id : ids) {
    std::optional<std::set<std::string, std::less<>>> loop;  // what `id` needs, found when first asked
    for (const InstalledTorvel& t : installed) {
      if (!t.manifest || !t.manifest->dependencies.contains(id) || removing(t.entry.id)) continue;
      if (!t.entry.enabled) {
        if (!loop) loop = needed_by(id, installed);
        if (loop->contains(t.entry.id)) continue;
      }
      return fail("{} needs {}. Uninstall {} first.", t.manifest->torvel.name, id, t.manifest->torvel.name);
    }
  }
  return {};
}

}  // namespace

Result<void> check_install_requirements(const fs::path& project, const Manifest& manifest,
                                        const resource::Version& engine, std::string_view platform) {
  const Info& info = manifest.torvel;
  if (auto why = check_engine_requirement(manifest, engine, platform))
    return fail("{} {} {}", info.name, info.version, *why);
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  for (const auto& [dep, text] : manifest.dependencies) {
    auto req = resource::parse_version_req(text);
    if (!req) return version_error(req.error());
    const Locked* entry = find_entry(*lock, dep);
    if (!entry) return fail("{} needs the Torvel {} ({}). Install it first.", info.name, dep, resource::normal_form(*req));
    auto have = resource::parse_version_text(entry->version);
    if (!have) return version_error(have.error());
    if (!resource::version_matches(*req, *have))
      return fail("{} needs {} {}, but the project has {}", info.name, dep, resource::normal_form(*req), entry->version);
  }
  auto mine = resource::parse_version_text(info.version);
  if (!mine) return version_error(mine.error());
  auto installed = installed_torvels(project);
  if (!installed) return std::unexpected(std::move(installed.error()));
  for (const InstalledTorvel& t : *installed) {
    if (!t.manifest) continue;
    auto it = t.manifest->dependencies.find(info.id);
    if (it == t.manifest->dependencies.end()) continue;
    auto req = resource::parse_version_req(it->second);
    if (!req) return version_error(req.error());
    if (!resource::version_matches(*req, *mine))
      return fail("{} needs {} {}; {} would break it", t.manifest->torvel.name, info.id, it->second,
                  version_text(*mine));
  }
  // Torvels in a loop could never be uninstalled again, each needing the other.
  if (auto cycle = dependency_cycle(manifest, *installed))
    return fail("{} {} would make a dependency cycle: {}", info.name, info.version, *cycle);
  return {};
}

Result<void> save_native_receipt(const fs::path& unpacked, const ReleaseManifest& release,
                                 std::span<const PublisherKey> keys, std::span<const std::byte> package) {
  const fs::path folder = unpacked / ".zub-native";
  if (exists_at(folder)) return fail("package contains the reserved native receipt directory");
  std::error_code ec;
  fs::create_directory(folder, ec);
  if (ec) return fail(ec.message());
  auto text = write_receipt_text(release, keys);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto ok = write_new_file(folder / "receipt.json", std::as_bytes(std::span(*text))); !ok) return ok;
  return write_new_file(folder / "package.zubtorvel", package);
}

Result<void> install_torvel(const fs::path& project, const ReleaseManifest& release,
                            std::span<const std::byte> package, std::span<const PublisherKey> keys,
                            std::string_view source, const resource::Version& engine, std::string_view platform) {
  const Manifest& manifest = release.manifest;
  const std::string& id = manifest.torvel.id;
  if (auto ok = validate_manifest(manifest); !ok) return ok;
  if (auto ok = verify_download(package, release, keys); !ok) return ok;
  if (auto inside = real_path_in(project / "torvels", project, "writing"); !inside)
    return std::unexpected(std::move(inside.error()));
  if (auto ok = refuse_linked_folder(project / "torvels"); !ok) return ok;
  // From the requirements to the lock's rewrite no other change of this project's
  // Torvels, in this process or another, may slip in: the staging folder, the folders
  // and the lock are this install's alone.
  auto guard = lock_project_torvels(project);
  if (!guard) return std::unexpected(std::move(guard.error()));
  if (auto ok = check_install_requirements(project, manifest, engine, platform); !ok) return ok;

  // This id's interrupted install first: its previous version may still be needed.
  if (auto ok = recover_interrupted_install(project, id, project / "torvels" / ".staging" / fmt::format("{}.previous", id));
      !ok)
    return ok;
  if (auto cleared = clear_leftovers_held(project); !cleared) return std::unexpected(std::move(cleared.error()));
  auto staging = staging_folder(project);
  if (!staging) return std::unexpected(std::move(staging.error()));
  StagingCleanup cleanup{*staging};
  const fs::path fresh = *staging / fmt::format("{}.new", id);
  const fs::path previous = *staging / fmt::format("{}.previous", id);
  for (const fs::path& leftover : {fresh, previous})
    if (auto ok = remove_everything(leftover); !ok) return ok;

  auto unpacked = unpack_torvel_package(package, fresh);
  if (!unpacked) {
    (void)remove_everything(fresh);
    return std::unexpected(std::move(unpacked.error()));
  }
  if (!manifests_equal(*unpacked, manifest)) {
    (void)remove_everything(fresh);
    return fail("the package's torvel.toml doesn't match the published release");
  }
  if (!unpacked->entry.native.empty())
    if (auto ok = save_native_receipt(fresh, release, keys, package); !ok) {
      (void)remove_everything(fresh);
      return with_context(std::move(ok.error()), "saving native package verification data");
    }
  // The list of what this install wrote: what a later update or uninstall may take away.
  if (auto marked = resource::write_export_mark(fresh); !marked) {
    (void)remove_everything(fresh);
    return with_context(std::move(marked.error()), "marking the new version");
  }
  Locked entry{id, manifest.torvel.version, release.package.sha256, std::string(source), true};
  if (exists_at(fresh / install_marker)) {
    (void)remove_everything(fresh);
    return fail("package contains the reserved install marker {}", install_marker);
  }
  if (auto ok = write_install_marker(fresh, entry); !ok) {
    (void)remove_everything(fresh);
    return with_context(std::move(ok.error()), "marking the new version");
  }

  const fs::path target = torvels_dir(project, id);
  bool moved_aside = false;
  if (exists_at(target)) {
    auto lock = read_lock(project);
    if (!lock) return std::unexpected(std::move(lock.error()));
    if (!find_entry(*lock, id)) {
      (void)remove_everything(fresh);
      return fail("{} exists but Zub didn't install it, so Zub won't replace it. Move that folder first.",
                  target.string());
    }
    // A user's edit or added file in the installed version is never lost unasked.
    if (auto ours = resource::check_zub_wrote_all(target, "replace"); !ours) {
      (void)remove_everything(fresh);
      return ours;
    }
    if (auto ok = rename_folder(target, previous); !ok)
      return with_context(std::move(ok.error()), "moving the installed version aside");
    moved_aside = true;
  }
  auto undo = [&] {
    if (moved_aside) (void)rename_folder(previous, target);
  };
  if (auto ok = rename_folder(fresh, target); !ok) {
    undo();
    return with_context(std::move(ok.error()), "moving the new version into place");
  }

  auto lock = read_lock(project);
  if (!lock) {
    (void)remove_everything(target);
    undo();
    return std::unexpected(std::move(lock.error()));
  }
  if (const Locked* old = find_entry(*lock, id)) entry.enabled = old->enabled;
  lock_upsert(lock->torvel, std::move(entry));
  if (auto ok = write_lock(lock->torvel, project); !ok) {
    (void)remove_everything(target);
    undo();
    return with_context(std::move(ok.error()), "writing torvels.lock");
  }
  (void)remove_everything(target / install_marker);
  if (moved_aside) (void)remove_everything(previous);
  return {};
}

Result<void> install_torvel_checked(const fs::path& project, const ReleaseManifest& release,
                                    std::span<const std::byte> package, std::span<const PublisherKey> keys,
                                    std::string_view source) {
  return install_torvel(project, release, package, keys, source, engine_version(), host_platform);
}

Result<std::vector<std::string>> clear_staging_leftovers(const fs::path& project, std::chrono::milliseconds wait) {
  std::error_code ec;
  // Nothing to clear: no lock is taken, so a project without Torvels gets no folder.
  if (fs::symlink_status(project / "torvels" / ".staging", ec).type() != fs::file_type::directory)
    return std::vector<std::string>{};
  auto guard = lock_project_torvels(project, wait);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return clear_leftovers_held(project);
}

Result<void> set_torvel_enabled(const fs::path& project, std::string_view id, bool enabled,
                                std::chrono::milliseconds wait) {
  auto guard = lock_project_torvels(project, wait);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  for (Locked& e : lock->torvel)
    if (e.id == id) {
      e.enabled = enabled;
      return write_lock(lock->torvel, project);
    }
  return fail("{} isn't installed", id);
}

Result<void> uninstall_torvel(const fs::path& project, std::string_view id, std::chrono::milliseconds wait) {
  const std::string one[] = {std::string(id)};
  return uninstall_torvels(project, one, wait);
}

Result<void> uninstall_torvels(const fs::path& project, std::span<const std::string> ids,
                               std::chrono::milliseconds wait) {
  auto guard = lock_project_torvels(project, wait);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  for (const std::string& id : ids)
    if (!find_entry(*lock, id)) return fail("{} isn't installed", id);
  auto installed = installed_torvels(project);
  if (!installed) return std::unexpected(std::move(installed.error()));
  if (auto ok = check_no_dependants(*installed, ids); !ok) return ok;

  // Nothing of the user's goes with a folder: each is checked before any is moved.
  for (const std::string& id : ids)
    if (check_torvel_id(id) && exists_at(torvels_dir(project, id)))
      if (auto ours = resource::check_zub_wrote_all(torvels_dir(project, id), "remove"); !ours) return ours;
  // Each folder aside first, so a failed lock write can put every one of them back.
  struct Moved {
    fs::path target, removed;
  };
  std::vector<Moved> moved;
  std::optional<StagingCleanup> cleanup;
  const auto put_back = [&] {
    for (const Moved& m : moved) (void)rename_folder(m.removed, m.target);
  };
  for (const std::string& id : ids) {
    // An entry whose id breaks the rule names no folder of ours: only the entry goes,
    // and "../x" never reaches a path.
    if (!check_torvel_id(id)) continue;
    const fs::path target = torvels_dir(project, id);
    if (!exists_at(target)) continue;
    auto folder = staging_folder(project);
    if (!folder) {
      put_back();
      return std::unexpected(std::move(folder.error()));
    }
    if (!cleanup) cleanup.emplace(*folder);
    const fs::path removed = *folder / fmt::format("{}.removed", id);
    Result<void> ok = remove_everything(removed);
    if (ok) ok = rename_folder(target, removed);
    if (!ok) {
      put_back();
      return ok;
    }
    moved.push_back({target, removed});
  }
  std::erase_if(lock->torvel, [&](const Locked& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); });
  if (auto ok = write_lock(lock->torvel, project); !ok) {
    put_back();
    return ok;
  }
  for (const Moved& m : moved) (void)remove_everything(m.removed);
  return {};
}

}  // namespace zub::torvel
