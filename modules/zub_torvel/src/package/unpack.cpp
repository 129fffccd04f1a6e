// Unpacking a package into a fresh folder within the limits.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zub/torvel/package.hpp"
#include "file_write.hpp"
#include "zub/core/text.hpp"

namespace zub::torvel {

namespace {

// Headers, padding and skipped data come on top of the files' bytes; a stream that
// inflates to far more than any package holds is stopped rather than read to its end.
constexpr std::uint64_t kMaxInflatedBytes = max_unpacked_bytes + (std::uint64_t{256} << 20);

constexpr std::string_view stopped_text = "unpacking was stopped";
// A package's names in messages: as data, and not without end.
constexpr std::size_t shown_name_limit = 300;

class LimitedSource : public ArchiveSource {
 public:
  explicit LimitedSource(ArchiveSource& inner) : inner_(inner) {}
  Result<std::size_t> read(std::byte* out, std::size_t size) override {
    auto n = inner_.read(out, size);
    if (!n) return n;
    total_ += *n;
    if (total_ > kMaxInflatedBytes) return fail("package unpacks to more than {} MB", max_unpacked_bytes >> 20);
    return n;
  }

 private:
  ArchiveSource& inner_;
  std::uint64_t total_ = 0;
};

std::string system_error(const std::filesystem::path& path) {
  return fmt::format("{}: {}", path.string(), std::strerror(errno));
}

Result<void> write_all(int fd, const std::filesystem::path& path, std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(system_error(path));
    done += std::size_t(n);
  }
  return {};
}

// The entry's content into `path`, a piece at a time: memory stays at one piece
// whatever size the header states, and a short archive fails as truncated.
Result<void> write_entry(TarReader& reader, const std::filesystem::path& path, const std::stop_token& stop) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail(system_error(path));
  std::vector<std::byte> piece(256u << 10);
  Result<void> ok;
  for (;;) {
    if (stop.stop_requested()) {
      ok = fail(stopped_text);
      break;
    }
    auto n = reader.read_content(piece);
    if (!n) ok = std::unexpected(n.error());
    if (!n || *n == 0) break;
    if (ok = write_all(fd, path, std::span(piece).first(*n)); !ok) break;
  }
  if (::close(fd) != 0 && ok) ok = fail(system_error(path));
  return ok;
}

Result<void> make_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail("{}: {}", path.string(), ec.message());
  return {};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A name git takes for its own folder: ".git" in any case, also with the dots and
// spaces a Windows file system drops from its end, and its short name "git~1". A
// package folder holding one would be a repository of its own inside the project,
// whose config runs commands when the user's tools run git there.
bool names_git_folder(std::string_view piece) {
  std::string lower;
  for (char c : piece) lower += ascii_lower(c);
  if (lower == "git~1") return true;
  if (!lower.starts_with(".git")) return false;
  return lower.find_first_not_of(". ", 4) == std::string::npos;
}

// Whether the name holds a character that reaches a terminal, and every later message,
// as something other than text.
bool holds_control_or_reordering(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char c = decode_utf8(name, at);
    if (c.code < 0 || is_control_or_reordering(static_cast<char32_t>(c.code))) return true;
    at += c.size;
  }
  return false;
}

// The relative-path rule, no component that git would take for its folder, and no
// name holding a control character or a mark that reorders text.
Result<void> check_entry_path(std::string_view path) {
  if (holds_control_or_reordering(path))
    return fail("a name in a package may not hold control characters or marks that reorder text");
  if (auto ok = check_relative_path(path); !ok) return ok;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (names_git_folder(path.substr(start, slash - start))) return fail("a package may not carry a .git folder");
    start = slash + 1;
  }
  return {};
}

// A name as git would compare it on a file system that ignores case and drops
// trailing dots and spaces.
std::string git_name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += ascii_lower(c);
  while (!lower.empty() && (lower.back() == '.' || lower.back() == ' ')) lower.pop_back();
  return lower;
}

// git takes a folder for a repository of its own by its contents, whatever it is
// called: HEAD with objects and refs, or HEAD with a commondir file that puts those
// elsewhere. Such a folder's config runs commands when git is used in it, or in a
// folder below. Kept per folder of the package, the root included.
class RepositoryShapes {
 public:
  // Notes every folder and name the entry's path brings (`file`: its last part is a
  // file); the folder that now has a repository's shape ("" for the root), if any.
  std::optional<std::string> add(std::string_view path, bool file) {
    for (std::size_t start = 0; start < path.size();) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      Seen& folder = folders_[std::string(path.substr(0, start == 0 ? 0 : start - 1))];
      const std::string name = git_name(path.substr(start, slash - start));
      // git reads HEAD and commondir as files; a folder of that name is none of its.
      const bool is_file = file && slash == path.size();
      if (name == "head") folder.head = folder.head || is_file;
      else if (name == "objects") folder.objects = true;
      else if (name == "refs") folder.refs = true;
      else if (name == "commondir") folder.commondir = folder.commondir || is_file;
      if (folder.head && ((folder.objects && folder.refs) || folder.commondir))
        return std::string(path.substr(0, start == 0 ? 0 : start - 1));
      start = slash + 1;
    }
    return std::nullopt;
  }

 private:
  struct Seen {
    bool head = false, objects = false, refs = false, commondir = false;
  };
  std::map<std::string, Seen, std::less<>> folders_;
};

}  // namespace

Result<void> unpack_package(std::span<const std::byte> package, const std::filesystem::path& destination,
                            std::stop_token stop) {
  if (package.size() > max_packed_bytes) return fail("package is larger than {} MB", max_packed_bytes >> 20);
  std::error_code ec;
  if (auto st = std::filesystem::symlink_status(destination, ec); !ec && std::filesystem::exists(st))
    return fail("{} already exists", destination.string());
  if (auto ok = make_folders(destination); !ok) return ok;
  // Each folder an entry lands in must really lie in the destination; one looked at
  // once stays known, so a package of many files in few folders costs few looks.
  std::set<std::filesystem::path> inside;
  const auto check_inside = [&](const std::filesystem::path& folder) -> Result<void> {
    if (inside.contains(folder)) return {};
    if (auto real = real_path_in(folder, destination, "writing"); !real) return std::unexpected(std::move(real.error()));
    inside.insert(folder);
    return {};
  };

  GzipArchive gzip(package);
  LimitedSource limited(gzip);
  TarReader reader(limited);
  std::uint64_t entries = 0, unpacked = 0;
  RepositoryShapes shapes;
  for (;;) {
    if (stop.stop_requested()) return fail(stopped_text);
    auto next = reader.next();
    if (!next) return std::unexpected(next.error());
    if (!*next) return {};
    const TarEntry& entry = **next;
    if (++entries > max_package_entries) return fail("package has more than {} files", max_package_entries);
    std::string_view trimmed = entry.path;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    const std::string shown = shown_as_data(entry.path, shown_name_limit);
    if (auto ok = check_entry_path(trimmed); !ok)
      return std::unexpected(Error(fmt::format("package entry {}", shown), ok.error()));
    if (auto repository = shapes.add(trimmed, entry.type != '5'))
      return std::unexpected(Error(
          fmt::format("package entry {}", shown),
          Error(fmt::format("a package may not carry a git repository ({} holds HEAD with objects and refs, or "
                            "with commondir)",
                            repository->empty() ? std::string("its root") : shown_as_data(*repository, shown_name_limit)))));
    std::filesystem::path target = destination / std::filesystem::path(std::string(trimmed));
    switch (entry.type) {
      case '5':
        if (auto ok = check_inside(target); !ok) return ok;
        if (auto ok = make_folders(target); !ok) return ok;
        break;
      case '0':
      case '\0':
      case '7': {
        unpacked += entry.size;
        if (unpacked > max_unpacked_bytes) return fail("package unpacks to more than {} MB", max_unpacked_bytes >> 20);
        if (auto ok = check_inside(target.parent_path()); !ok) return ok;
        if (auto ok = make_folders(target.parent_path()); !ok) return ok;
        if (auto ok = write_entry(reader, target, stop); !ok) return ok;
        break;
      }
      default:
        return fail("package entry {} is a {}; only files and folders are allowed", shown,
                    kind_of_entry(entry.type));
    }
  }
}

Result<Manifest> unpack_torvel_package(std::span<const std::byte> package, const std::filesystem::path& destination,
                                       std::stop_token stop) {
  if (auto ok = unpack_package(package, destination, std::move(stop)); !ok) return std::unexpected(ok.error());
  auto manifest = load_manifest(destination);
  if (!manifest) return std::unexpected(Error("the package has no valid torvel.toml at its root", manifest.error()));
  return std::move(*manifest);
}

}  // namespace zub::torvel
