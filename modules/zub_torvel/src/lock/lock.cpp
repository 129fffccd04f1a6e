#include "zub/torvel/lock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "toml_reading.hpp"
#include "zub/resource/toml_text.hpp"
#include "zub/resource/torvel_lock.hpp"

namespace zub::torvel {
namespace fs = std::filesystem;

namespace {

std::unexpected<Error> system_error(const std::error_code& ec) { return std::unexpected(Error(ec.message())); }

}  // namespace

Result<Lock> read_lock_text(std::string_view text) {
  auto doc = parse_toml(text);
  if (!doc) return std::unexpected(doc.error());
  TomlReader r;
  Lock lock;
  lock.version = r.unsigned_number(*doc, "version", "", true);
  std::size_t index = 0;
  for (const toml::table* t : r.tables(*doc, "torvel", "")) {
    std::string where = fmt::format("torvel[{}]", index++);
    Locked& e = lock.torvel.emplace_back();
    e.id = r.text(*t, "id", where, true);
    e.version = r.text(*t, "version", where, true);
    e.sha256 = r.text(*t, "sha256", where, true);
    e.source = r.text(*t, "source", where, true);
    r.flag(*t, "enabled", where, true);  // only its kind is checked here
    e.enabled = resource::lock_entry_enabled(*t);
  }
  if (r.error) return std::unexpected(std::move(*r.error));
  return lock;
}

std::string lock_toml_text(const Lock& lock) {
  std::string out = fmt::format("version = {}\n", lock.version);
  if (lock.torvel.empty()) return out + "torvel = []\n";
  for (const Locked& e : lock.torvel)
    out += fmt::format("\n[[torvel]]\nid = {}\nversion = {}\nsha256 = {}\nsource = {}\nenabled = {}\n", resource::toml_string(e.id),
                       resource::toml_string(e.version), resource::toml_string(e.sha256), resource::toml_string(e.source), e.enabled);
  return out;
}

Result<Lock> read_lock(const fs::path& project) {
  const fs::path path = project / "torvels.lock";
  std::error_code ec;
  if (fs::status(path, ec).type() == fs::file_type::not_found || ec) return Lock{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return system_error(std::error_code(errno, std::generic_category()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("the file could not be read");
  auto lock = read_lock_text(text);
  if (!lock) return std::unexpected(std::move(lock.error()).context(fmt::format("{} is damaged", path.string())));
  if (lock->version != 1) return fail("{} is format {}; this Zub reads format 1", path.string(), lock->version);
  return lock;
}

std::vector<Locked> lock_entries_for_write(std::span<const Locked> entries) {
  std::vector<Locked> sorted(entries.begin(), entries.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const Locked& a, const Locked& b) { return a.id < b.id; });
  return sorted;
}

Result<void> write_lock(std::span<const Locked> entries, const fs::path& project) {
  Lock lock{1, lock_entries_for_write(entries)};
  const std::string text = std::string(lock_header) + "\n" + lock_toml_text(lock);
  const fs::path tmp = project / "torvels.lock.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return system_error(std::error_code(errno, std::generic_category()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return system_error(std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  std::error_code ec;
  fs::rename(tmp, project / "torvels.lock", ec);
  if (ec) return system_error(ec);
  return {};
}

void lock_upsert(std::vector<Locked>& entries, Locked entry) {
  for (Locked& e : entries)
    if (e.id == entry.id) {
      e = std::move(entry);
      return;
    }
  entries.push_back(std::move(entry));
}

fs::path torvels_dir(const fs::path& project, std::string_view id) { return project / "torvels" / fs::path(std::string(id)); }

InstalledTorvel installed_torvel_entry(const fs::path& project, const Locked& entry) {
  InstalledTorvel out{entry, std::nullopt, std::nullopt};
  Result<Manifest> m = load_manifest(torvels_dir(project, entry.id));
  if (!m) {
    out.problem = m.error().chain();
    return out;
  }
  if (m->torvel.version != entry.version)
    out.problem = fmt::format("folder has {} but torvels.lock says {}", m->torvel.version, entry.version);
  out.manifest = std::move(*m);
  return out;
}

Result<std::vector<InstalledTorvel>> installed_torvels(const fs::path& project) {
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  std::vector<InstalledTorvel> out;
  out.reserve(lock->torvel.size());
  for (const Locked& e : lock->torvel) out.push_back(installed_torvel_entry(project, e));
  return out;
}

Result<std::vector<Manifest>> installed_torvel_list(const fs::path& project) {
  auto installed = installed_torvels(project);
  if (!installed) return std::unexpected(std::move(installed.error()));
  std::vector<Manifest> remaining;
  for (InstalledTorvel& t : *installed)
    if (t.entry.enabled && !t.problem && t.manifest) remaining.push_back(std::move(*t.manifest));
  std::vector<Manifest> out;
  out.reserve(remaining.size());
  auto pending = [&](std::string_view id) {
    return std::any_of(remaining.begin(), remaining.end(), [&](const Manifest& m) { return m.torvel.id == id; });
  };
  while (!remaining.empty()) {
    auto ready = std::find_if(remaining.begin(), remaining.end(), [&](const Manifest& m) {
      return std::none_of(m.dependencies.begin(), m.dependencies.end(), [&](const auto& dep) { return pending(dep.first); });
    });
    if (ready == remaining.end()) ready = remaining.begin();  // a cycle: lock order decides
    out.push_back(std::move(*ready));
    remaining.erase(ready);
  }
  return out;
}

}  // namespace zub::torvel
