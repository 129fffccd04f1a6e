#include "zub/editor/hook_host/hook_store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/platform/file_lock.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/export_mark.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/torvel/package.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view receipt_file = ".zub-hook.json";
// An install record is seven short lines.
constexpr std::uint64_t max_receipt_bytes = 1u << 20;

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}

bool holds(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::unexpected<Error> system_error(const std::error_code& ec) { return fail(ec.message()); }

std::unexpected<Error> context_over(std::string line, const std::error_code& ec) {
  return std::unexpected(Error(ec.message()).context(std::move(line)));
}

bool exists_at(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The store's dot-folders are removed and written into: a link there would lead the
// install, or the removal of a leftover, somewhere else.
Result<void> clear_dot_folder(const fs::path& p) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(p, ec);
  if (st.type() == fs::file_type::not_found) return {};
  if (ec) return system_error(ec);
  if (st.type() == fs::file_type::symlink) return fail("{} is a symbolic link", p.string());
  fs::remove_all(p, ec);
  if (ec) return system_error(ec);
  return {};
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  if (fs::symlink_status(p, ec).type() == fs::file_type::symlink) return;
  fs::remove_all(p, ec);
}

// A Hook folder is replaced or removed only when an install of ours made it and all of
// it is still as that install wrote it: a real folder with a readable install record
// whose mark lists every entry unchanged. A record alone can be copied; a folder without
// the mark was put by hand, and a user's edit or added file is never lost unasked.
Result<void> check_installed_by_zub(const fs::path& folder, std::string_view id, std::string_view doing) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory || !read_hook_receipt(folder) ||
      fs::symlink_status(folder / resource::export_mark_file, ec).type() != fs::file_type::regular)
    return fail("{} was installed by hand; remove {} yourself", id, folder.string());
  return resource::check_zub_wrote_all(folder, doing);
}

constexpr std::string_view store_busy = "another Zub is changing the Hook store";

// Held from the first look at a Hook's folders to the last move: neither two threads
// nor two editors take each other's work folder for a leftover.
Result<platform::FileLock> lock_store(const fs::path& store, std::chrono::milliseconds wait) {
  return platform::lock_file(store / ".zub-lock", platform::LockMode::exclusive, wait, store_busy);
}

// The work folders an install or removal makes in the store, by the suffix after the
// id: ".<id>.partial", ".<id>.old" and ".<id>.removing".
enum class HookWork : std::uint8_t { partial, old, removing };
constexpr std::pair<std::string_view, HookWork> hook_work_suffixes[] = {
    {".partial", HookWork::partial}, {".old", HookWork::old}, {".removing", HookWork::removing}};

bool plain_hook_id(std::string_view id) {
  return !id.empty() && id.front() != '.' && id.find('/') == std::string_view::npos &&
         torvel::check_relative_path(id).has_value();
}

// With the store held: what an install or removal that stopped left. A previous version
// moved aside goes back when its Hook's folder is gone (the install stopped between its
// two moves), else it goes; a new version that was never moved in goes, and so does a
// Hook that was being removed (it had been found Zub's before it was moved aside).
// Anything of another shape, or no real folder, stays.
std::vector<std::string> clear_store_leftovers_held(const fs::path& store) {
  std::vector<std::string> done;
  struct Found {
    fs::path path;
    std::string id;
    HookWork kind;
  };
  std::vector<Found> found;
  std::error_code ec;
  for (fs::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->symlink_status(kind_ec).type() != fs::file_type::directory) continue;
    const std::string name = it->path().filename().string();
    if (!name.starts_with('.')) continue;
    for (const auto& [suffix, kind] : hook_work_suffixes) {
      if (!name.ends_with(suffix) || name.size() <= suffix.size() + 1) continue;
      std::string id = name.substr(1, name.size() - 1 - suffix.size());
      if (plain_hook_id(id)) found.push_back({it->path(), std::move(id), kind});
      break;
    }
  }
  for (const Found& f : found) {
    const fs::path hook = store / f.id;
    if (f.kind == HookWork::old && !exists_at(hook)) {
      fs::rename(f.path, hook, ec);
      if (ec) {
        done.push_back(fmt::format("couldn't put back {}: {}", hook.string(), ec.message()));
        continue;
      }
      done.push_back(fmt::format("put back the {} Hook, left aside by an update that did not finish", f.id));
      continue;
    }
    fs::remove_all(f.path, ec);
    if (ec) done.push_back(fmt::format("couldn't remove {}: {}", f.path.string(), ec.message()));
    else done.push_back(fmt::format("removed {}, left by a change that did not finish", f.path.string()));
  }
  return done;
}

// The unpacker writes plain files. The exporter, and the programs beside it for this
// computer in bin/<target>/, are what this computer runs; no other file of the
// package becomes a program. Each gets the execute bits of whoever may read it.
Result<void> make_programs_executable(const fs::path& hook_folder, const fs::path& exporter) {
  std::vector<fs::path> programs{exporter};
  const fs::path bin = hook_folder / "bin" / std::string(hook::host_target());
  std::error_code ec;
  if (fs::symlink_status(bin, ec).type() == fs::file_type::directory) {
    fs::recursive_directory_iterator it(bin, ec), end;
    for (; !ec && it != end; it.increment(ec))
      if (it->symlink_status(ec).type() == fs::file_type::regular) programs.push_back(it->path());
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("reading {}", bin.string())));
  }
  for (const fs::path& p : programs) {
    const fs::perms mode = fs::symlink_status(p, ec).permissions();
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("reading {}", p.string())));
    fs::perms add = fs::perms::owner_exec;
    if ((mode & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
    if ((mode & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
    fs::permissions(p, add, fs::perm_options::add, ec);
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("making {} executable", p.string())));
  }
  return {};
}

}  // namespace

std::uint64_t unix_time_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::optional<fs::path> hook_store_dir() {
  auto settings = platform::settings_dir();
  if (!settings) return std::nullopt;
  return *settings / "hook";
}

std::optional<std::string> check_hook_requirements(const hook::HookManifest& m, const resource::Version& engine,
                                                   const std::optional<resource::Version>& hook_manager) {
  auto zub = resource::parse_version_req(m.zub);
  if (!zub) return fmt::format("has an unreadable Zub requirement `{}`", m.zub);
  if (!resource::version_matches(*zub, engine))
    return fmt::format("needs Zub {} (this is {})", m.zub, resource::engine_version_text);
  if (!m.hook_manager.empty()) {
    auto req = resource::parse_version_req(m.hook_manager);
    if (!req) return fmt::format("has an unreadable Hook Manager requirement `{}`", m.hook_manager);
    if (hook_manager && !resource::version_matches(*req, *hook_manager))
      return fmt::format("needs Hook Manager {} (installed: {}.{}.{})", m.hook_manager, hook_manager->major,
                         hook_manager->minor, hook_manager->patch);
  }
  if (!holds(m.platforms, torvel::host_platform))
    return fmt::format("doesn't run on {} (supports {})", torvel::host_platform, joined(m.platforms));
  if (!m.architectures.empty() && !holds(m.architectures, torvel::host_architecture))
    return fmt::format("doesn't run on {} (supports {})", torvel::host_architecture, joined(m.architectures));
  return std::nullopt;
}

Result<void> verify_hook_package(std::span<const std::byte> package, const hook::HookReleaseManifest& release,
                                 std::span<const torvel::PublisherKey> keys) {
  const torvel::PackageInfo& info = release.package;
  if (package.size() != info.size)
    return fail("the download is {} bytes but the release says {}", package.size(), info.size);
  const std::string digest = torvel::sha256_hex(package);
  std::string published = info.sha256;
  for (char& c : published)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (digest != published)
    return fail("checksum mismatch: expected {}, got {}. The download is damaged or was changed.", info.sha256, digest);
  return verify_hook_signature(release, keys);
}

Result<void> verify_hook_signature(const hook::HookReleaseManifest& release, std::span<const torvel::PublisherKey> keys) {
  const torvel::PackageInfo& info = release.package;
  if (release.manifest.export_) {
    if (!info.signature) return fail("Hooks with an exporter must be signed by their publisher");
    if (keys.empty()) return fail("the registry has no signing key for this Hook's publisher");
  }
  std::string digest = info.sha256;
  for (char& c : digest)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // verify_signature refuses an unsigned release too, even from a publisher without keys.
  const std::string message = torvel::hook_signed_message(release.manifest.id, release.manifest.version, digest);
  return torvel::verify_signature(std::as_bytes(std::span(message.data(), message.size())), info, keys);
}

namespace {

// The rules a release's manifest meets before anything of it is written: the manifest
// rules, this computer's requirements, an id that is one plain folder name and no id
// of a Hook that comes with Zub.
Result<void> check_hook_manifest_rules(const hook::HookManifest& m, const resource::Version& engine,
                                       const std::optional<resource::Version>& hook_manager) {
  if (auto ok = hook::validate_hook_manifest(m); !ok) return ok;
  if (auto why = check_hook_requirements(m, engine, hook_manager)) return fail("{} {} {}", m.name, m.version, *why);
  // The id names three folders below; it must be one plain folder name.
  if (!plain_hook_id(m.id)) return fail("not a Hook id: {}", m.id);
  return check_store_hook_id(m.id);
}

}  // namespace

Result<void> check_offered_hook(const hook::HookReleaseManifest& release, std::span<const torvel::PublisherKey> keys,
                                std::string_view chosen_id, std::string_view chosen_version,
                                const resource::Version& engine, const std::optional<resource::Version>& hook_manager) {
  const hook::HookManifest& m = release.manifest;
  if (auto same = torvel::check_chosen_release({std::string(chosen_id), std::string(chosen_version), std::nullopt},
                                               m.id, m.version);
      !same)
    return same;
  if (auto ok = check_hook_manifest_rules(m, engine, hook_manager); !ok) return ok;
  return verify_hook_signature(release, keys);
}

Result<void> install_hook(const fs::path& store, const hook::HookReleaseManifest& release,
                          std::span<const std::byte> package, std::span<const torvel::PublisherKey> keys,
                          std::string_view source, const resource::Version& engine,
                          const std::optional<resource::Version>& hook_manager) {
  const hook::HookManifest& m = release.manifest;
  if (auto ok = verify_hook_package(package, release, keys); !ok) return ok;
  if (auto ok = check_hook_manifest_rules(m, engine, hook_manager); !ok) return ok;

  const fs::path final_dir = store / m.id;
  std::error_code ec;
  fs::create_directories(store, ec);
  if (ec) return context_over(fmt::format("creating {}", store.string()), ec);
  auto held = lock_store(store, store_lock_wait);
  if (!held) return std::unexpected(std::move(held.error()));
  for (const std::string& line : clear_store_leftovers_held(store)) log::get("zub_editor::hooks")->info("{}", line);
  if (exists_at(final_dir))
    if (auto ours = check_installed_by_zub(final_dir, m.id, "replace"); !ours) return ours;
  const fs::path partial = store / fmt::format(".{}.partial", m.id);
  const fs::path old = store / fmt::format(".{}.old", m.id);
  for (const fs::path& folder : {final_dir, partial, old})
    if (auto inside = platform::real_path_inside(folder, store); !inside)
      return std::unexpected(std::move(inside.error()).context(fmt::format("installing {}", m.id)));
  for (const fs::path& leftover : {partial, old})
    if (auto ok = clear_dot_folder(leftover); !ok) return ok;

  auto fail_partial = [&](Error e) -> Result<void> {
    remove_quietly(partial);
    return std::unexpected(std::move(e));
  };
  if (auto ok = torvel::unpack_package(package, partial); !ok) return fail_partial(std::move(ok.error()));
  auto unpacked = hook::load_hook_manifest(partial);
  if (!unpacked) return fail_partial(std::move(unpacked.error()));
  if (auto same = torvel::check_chosen_release({m.id, m.version, std::nullopt}, unpacked->id, unpacked->version);
      !same)
    return fail_partial(std::move(same.error()));
  if (!(*unpacked == m)) return fail_partial(Error("the package's hook.toml doesn't match its release manifest"));
  if (m.export_) {
    const fs::path exporter = partial / hook::expand_target_placeholder(m.export_->command, hook::host_target());
    fs::file_status st = fs::symlink_status(exporter, ec);
    if (ec || st.type() == fs::file_type::not_found)
      return fail_partial(Error(ec ? ec.message() : std::string("No such file or directory"))
                              .context(fmt::format("{} has no exporter for this computer", m.name)));
    if (st.type() != fs::file_type::regular) return fail_partial(Error("the exporter is not a regular file"));
    if (auto ok = make_programs_executable(partial, exporter); !ok) return fail_partial(std::move(ok.error()));
  }
  const torvel::HookReceipt receipt{m.id, m.version, release.package.sha256, std::string(source), unix_time_now()};
  {
    const fs::path file = partial / receipt_file;
    auto real = platform::real_path_inside(file, store);
    if (!real) return fail_partial(std::move(real.error()).context(fmt::format("writing {}", file.string())));
    // Whatever the package put at the name is replaced, never written through.
    if (auto ok = platform::replace_file(*real, torvel::write_hook_receipt(receipt)); !ok)
      return fail_partial(std::move(ok.error()).context(fmt::format("writing {}", file.string())));
  }
  // The list of everything this install wrote, the record included: what a later update
  // or removal may take away.
  if (auto marked = resource::write_export_mark(partial); !marked) return fail_partial(std::move(marked.error()));
  const bool replacing = exists_at(final_dir);
  if (replacing) {
    // A folder put there by hand while the package was unpacked stays as well.
    if (auto ours = check_installed_by_zub(final_dir, m.id, "replace"); !ours)
      return fail_partial(std::move(ours.error()));
    fs::rename(final_dir, old, ec);
    if (ec) return context_over(fmt::format("replacing {}", final_dir.string()), ec);
  }
  fs::rename(partial, final_dir, ec);
  if (ec) {
    std::error_code ignored;
    if (replacing) fs::rename(old, final_dir, ignored);
    remove_quietly(partial);
    return context_over(fmt::format("installing into {}", final_dir.string()), ec);
  }
  if (replacing) remove_quietly(old);
  return {};
}

std::optional<torvel::HookReceipt> read_hook_receipt(const fs::path& folder) {
  // A record that lies elsewhere (a link to another Hook's) is no record of this folder.
  auto file = platform::real_path_inside(folder / receipt_file, folder);
  if (!file) return std::nullopt;
  auto bytes = resource::read_regular_file(*file, max_receipt_bytes);
  if (!bytes) return std::nullopt;
  auto receipt = torvel::read_hook_receipt(std::as_bytes(std::span(*bytes)));
  if (!receipt) return std::nullopt;
  return std::move(*receipt);
}

std::vector<std::string> clear_hook_store_leftovers(const fs::path& store, std::chrono::milliseconds wait) {
  std::error_code ec;
  if (fs::symlink_status(store, ec).type() != fs::file_type::directory) return {};
  // Another Zub changing the store right now is left to it.
  auto held = lock_store(store, wait);
  if (!held) return {};
  return clear_store_leftovers_held(store);
}

std::vector<InstalledHook> list_installed_hooks(const fs::path& store) {
  std::vector<InstalledHook> out;
  std::error_code ec;
  fs::directory_iterator it(store, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    std::error_code kind_ec;
    if (e.symlink_status(kind_ec).type() != fs::file_type::directory) continue;
    const std::string name = utf8_lossy(e.path().filename().native());
    if (name.empty() || name.front() == '.') continue;
    auto manifest = hook::load_hook_manifest(e.path());
    if (!manifest || manifest->id != name) continue;
    out.push_back({e.path(), std::move(*manifest), read_hook_receipt(e.path())});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const InstalledHook& a, const InstalledHook& b) { return a.manifest.id < b.manifest.id; });
  return out;
}

Result<void> remove_hook(const fs::path& store, std::string_view id, std::chrono::milliseconds wait) {
  if (auto ok = torvel::check_relative_path(id); !ok) return ok;
  if (id.find('/') != std::string_view::npos) return fail("not a Hook id: {}", id);
  const fs::path folder = store / std::string(id);
  std::error_code ec;
  if (fs::symlink_status(store, ec).type() != fs::file_type::directory) return fail("{} is not installed", id);
  auto held = lock_store(store, wait);
  if (!held) return std::unexpected(std::move(held.error()));
  for (const std::string& line : clear_store_leftovers_held(store)) log::get("zub_editor::hooks")->info("{}", line);
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory ||
      fs::symlink_status(folder / "hook.toml", ec).type() != fs::file_type::regular)
    return fail("{} is not installed", id);
  if (auto ours = check_installed_by_zub(folder, id, "remove"); !ours) return ours;
  const fs::path removing = store / fmt::format(".{}.removing", id);
  if (auto ok = clear_dot_folder(removing); !ok) return ok;
  fs::rename(folder, removing, ec);
  if (ec) return system_error(ec);
  fs::remove_all(removing, ec);
  if (ec) return system_error(ec);
  return {};
}

}  // namespace zub::editor
