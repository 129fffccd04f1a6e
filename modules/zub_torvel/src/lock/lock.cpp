#include "zub/torvel/lock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <map>
#include <queue>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "zub/core/text.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/resource/toml_text.hpp"
#include "zub/torvel/records.hpp"
#include "file_write.hpp"

namespace zub::torvel {
namespace fs = std::filesystem;

Result<Lock> read_lock_text(std::string_view text) { return resource::read_toml_record<Lock>(text); }

std::string lock_toml_text(const Lock& lock) {
  // Always format 1, the entries by id: the text that read_lock gives back.
  std::string out = "version = 1\n";
  if (lock.torvel.empty()) return out + "torvel = []\n";
  for (const Locked& e : lock_entries_for_write(lock.torvel))
    out += fmt::format("\n[[torvel]]\nid = {}\nversion = {}\nsha256 = {}\nsource = {}\nenabled = {}\n",
                       resource::toml_string(e.id), resource::toml_string(e.version), resource::toml_string(e.sha256),
                       resource::toml_string(e.source), e.enabled);
  return out;
}

// A lock is a few lines per Torvel; anything near this size is not one.
constexpr std::uint64_t max_lock_bytes = 16u << 20;

Result<Lock> read_lock(const fs::path& project) {
  const fs::path path = project / "torvels.lock";
  auto real = real_path_in(path, project, "reading");
  if (!real) return std::unexpected(std::move(real.error()));
  std::error_code ec;
  if (fs::status(*real, ec).type() == fs::file_type::not_found || ec) return Lock{};
  auto bytes = resource::read_regular_file(*real, max_lock_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(fmt::format("reading {}", path.string())));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  auto lock = read_lock_text(text);
  if (!lock) return std::unexpected(std::move(lock.error()).context(fmt::format("{} is damaged", path.string())));
  if (lock->version != 1) return fail("{} is format {}; this Zub reads format 1", path.string(), lock->version);
  return lock;
}

std::vector<Locked> lock_entries_for_write(std::span<const Locked> entries) {
  std::vector<Locked> sorted(entries.begin(), entries.end());
  // Byte order: std::string compares its chars as unsigned.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Locked& a, const Locked& b) { return a.id < b.id; });
  return sorted;
}

Result<void> write_lock(std::span<const Locked> entries, const fs::path& project) {
  Lock lock{1, std::vector<Locked>(entries.begin(), entries.end())};
  const std::string text = std::string(lock_header) + "\n" + lock_toml_text(lock);
  auto real = real_path_in(project / "torvels.lock", project, "writing");
  if (!real) return std::unexpected(std::move(real.error()));
  // A fresh sibling each time: whatever lies at a fixed temporary name is left alone.
  return platform::replace_file(*real, text);
}

namespace {

constexpr std::string_view torvels_busy = "another Zub is changing the Torvels of this project";

}  // namespace

Result<TorvelsGuard> lock_project_torvels(const fs::path& project, std::chrono::milliseconds wait) {
  const fs::path folder = project / "torvels";
  const fs::path file = folder / ".zub-lock";
  // The lock file sits in `torvels`, which must be a real folder of the project.
  if (auto inside = real_path_in(file, project, "locking"); !inside) return std::unexpected(std::move(inside.error()));
  if (auto ok = create_real_folder(folder); !ok) return std::unexpected(std::move(ok.error()));
  return platform::lock_file(file, platform::LockMode::exclusive, wait, torvels_busy);
}

Result<TorvelsGuard> share_project_torvels(const fs::path& project, std::chrono::milliseconds wait) {
  const fs::path folder = project / "torvels";
  const fs::path file = folder / ".zub-lock";
  if (auto inside = real_path_in(file, project, "locking"); !inside) return std::unexpected(std::move(inside.error()));
  if (auto ok = refuse_linked_folder(folder); !ok) return std::unexpected(std::move(ok.error()));
  // Without the folder there is nothing of another process's to wait for, and an export
  // writes nothing into the project; with it the file is made as an install makes it.
  std::error_code ec;
  const bool create = fs::symlink_status(folder, ec).type() == fs::file_type::directory;
  return platform::lock_file(file, platform::LockMode::shared, wait, torvels_busy, create);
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

namespace {

// Manifests one reader read, kept for the next one that asks for the same file unchanged
// (the project's open check reads those its requirements name, and the Torvel list read
// after it takes them). Kept up to a bound of file bytes; the oldest go first.
class KeptManifests {
 public:
  std::optional<Manifest> take(const fs::path& file, const platform::FileStamp& now) {
    std::lock_guard hold(mutex_);
    auto it = find(file);
    if (it == kept_.end()) return std::nullopt;
    std::optional<Manifest> out;
    if (it->stamp == now) out = std::move(it->manifest);
    bytes_ -= it->stamp.size;
    kept_.erase(it);
    return out;
  }
  std::optional<std::string> version_if_unchanged(const fs::path& file, const platform::FileStamp& now) {
    std::lock_guard hold(mutex_);
    auto it = find(file);
    if (it == kept_.end() || it->stamp != now) return std::nullopt;
    return it->manifest.torvel.version;
  }
  void keep(fs::path file, platform::FileStamp stamp, Manifest manifest) {
    const std::uint64_t size = stamp.size;
    if (size > bound) return;
    std::lock_guard hold(mutex_);
    if (auto it = find(file); it != kept_.end()) {
      bytes_ -= it->stamp.size;
      kept_.erase(it);
    }
    while (bytes_ + size > bound && !kept_.empty()) {
      bytes_ -= kept_.front().stamp.size;
      kept_.pop_front();
    }
    bytes_ += size;
    kept_.push_back({std::move(file), stamp, std::move(manifest)});
  }

 private:
  // The largest manifest read (64 MiB) fits; a record takes a few times its file.
  static constexpr std::uint64_t bound = 64u << 20;
  struct Kept {
    fs::path file;
    platform::FileStamp stamp;
    Manifest manifest;
  };
  std::deque<Kept>::iterator find(const fs::path& file) {
    return std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.file == file; });
  }
  std::mutex mutex_;
  std::deque<Kept> kept_;
  std::uint64_t bytes_ = 0;
};

KeptManifests& kept_manifests() {
  // Never destroyed: a detached list job may still read through it as the program ends.
  static KeptManifests* kept = new KeptManifests;
  return *kept;
}

// The manifest of `torvels/<id>`, read where it really lies, which must be inside the project.
Result<fs::path> installed_manifest_file(const fs::path& project, std::string_view id) {
  // A folder linked elsewhere would let the project read a manifest from anywhere.
  return real_path_in(torvels_dir(project, id) / "torvel.toml", project, "reading");
}

}  // namespace

Result<Manifest> installed_manifest(const fs::path& project, std::string_view id) {
  auto real = installed_manifest_file(project, id);
  if (!real) return std::unexpected(std::move(real.error()));
  if (std::optional<platform::FileStamp> now = platform::file_stamp(*real))
    if (std::optional<Manifest> kept = kept_manifests().take(*real, *now)) return std::move(*kept);
  return load_manifest(real->parent_path());
}

Result<std::string> installed_manifest_version(const fs::path& project, std::string_view id) {
  auto real = installed_manifest_file(project, id);
  if (!real) return std::unexpected(std::move(real.error()));
  const std::optional<platform::FileStamp> before = platform::file_stamp(*real);
  if (before)
    if (std::optional<std::string> kept = kept_manifests().version_if_unchanged(*real, *before)) return std::move(*kept);
  auto m = load_manifest(real->parent_path());
  if (!m) return std::unexpected(std::move(m.error()));
  std::string version = m->torvel.version;
  // Kept only when nothing wrote the file while it was read.
  if (before && platform::file_stamp(*real) == before) kept_manifests().keep(std::move(*real), *before, std::move(*m));
  return version;
}

InstalledTorvel installed_torvel_entry(const fs::path& project, const Locked& entry) {
  InstalledTorvel out{entry, std::nullopt, std::nullopt};
  // The id comes from a file: "../x" must not name a folder outside `torvels`.
  if (auto ok = check_torvel_id(entry.id); !ok) {
    out.problem = ok.error().chain();
    return out;
  }
  Result<Manifest> m = installed_manifest(project, entry.id);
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

std::vector<Manifest> in_dependency_order(std::vector<Manifest> remaining) {
  const std::size_t n = remaining.size();

  // Each time the first manifest in lock order whose needs are all taken (needs of ids
  // not in the list do not count) goes next, or the first left when none qualifies (a
  // cycle). Kept as counts: of the manifests left per id, and per manifest of its needs
  // whose id still has some left; taking one lowers them for those that wait on its id.
  std::map<std::string_view, std::size_t> left_of_id;
  for (const Manifest& m : remaining) ++left_of_id[m.torvel.id];
  std::map<std::string_view, std::vector<std::size_t>> waiting_on;
  std::vector<std::size_t> blocked(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& [dep, requirement] : remaining[i].dependencies)
      if (left_of_id.contains(dep)) {
        ++blocked[i];
        waiting_on[dep].push_back(i);
      }
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < n; ++i)
    if (blocked[i] == 0) ready.push(i);
  std::vector<bool> taken(n, false);
  std::size_t first_left = 0;
  std::vector<std::size_t> order;
  order.reserve(n);
  while (order.size() < n) {
    std::size_t next;
    if (!ready.empty()) {
      next = ready.top();
      ready.pop();
      if (taken[next]) continue;
    } else {
      while (taken[first_left]) ++first_left;
      next = first_left;  // a cycle: lock order decides
    }
    taken[next] = true;
    order.push_back(next);
    auto left = left_of_id.find(remaining[next].torvel.id);
    if (--left->second > 0) continue;
    auto waiters = waiting_on.find(left->first);
    if (waiters == waiting_on.end()) continue;
    for (std::size_t w : waiters->second)
      if (--blocked[w] == 0 && !taken[w]) ready.push(w);
  }
  std::vector<Manifest> out;
  out.reserve(n);
  for (std::size_t i : order) out.push_back(std::move(remaining[i]));
  return out;
}

Result<std::vector<Manifest>> installed_torvel_list(const fs::path& project) {
  auto installed = installed_torvels(project);
  if (!installed) return std::unexpected(std::move(installed.error()));
  std::vector<Manifest> usable;
  for (InstalledTorvel& t : *installed)
    if (t.entry.enabled && !t.problem && t.manifest) usable.push_back(std::move(*t.manifest));
  return in_dependency_order(std::move(usable));
}

}  // namespace zub::torvel
