/*
 * Reads, writes and lists a project's resources, which live either in a game pack in memory or in
 * a folder on disk. Functions that serve both ask the pack first and turn to the folder only when
 * there is none. Folder paths are first checked as text by resolve_resource_path; reads and writes
 * then follow links and refuse a place outside the project. Listing and temporary file cleanup
 * share one folder walk that stays out of nested projects. The functions at the end open, create
 * and save the project's own zub.project file.
 */
#include "zub/resource/resources.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "files.hpp"
#include "listing.hpp"
#include "text.hpp"
#include "zub/platform/file_identity.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/resource/file_cache.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/resource/image_decode.hpp"
#include "zub/resource/text_read.hpp"

namespace zub::resource {
namespace fs = std::filesystem;
using detail::path_text;
using detail::path_name_bytes;
using detail::trim_resource_path;

namespace {

// The components of a path, leaving out the empty one a trailing separator gives.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& part : p)
    if (!part.empty()) out.push_back(part);
  return out;
}

// The components of a folder under the Windows rules, which hold on every platform:
// '\' separates like '/'. Only for comparing folders; the write check keeps the
// platform's own components, where such a name is one file.
std::vector<fs::path> folder_components(const fs::path& p) {
  fs::path::string_type text = p.native();
  std::replace(text.begin(), text.end(), fs::path::value_type('\\'), fs::path::value_type('/'));
  return components(fs::path(text));
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only, so "PNG" equals "png" whatever the locale; other bytes must match
// exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The text after the last '.' of the last component, unless that '.' starts it.
std::optional<std::string_view> extension_of(std::string_view name) {
  // "art/a.tar.gz" gives "gz", ".hidden" gives none, and "name." gives an empty extension, which
  // differs from none.
  std::size_t slash = name.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Its last dot is at position 1, so without this line ".." would count as a name with an empty
  // extension.
  if (last == "..") return std::nullopt;
  std::size_t dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return last.substr(dot + 1);
}

// `wanted` is written without its dot, as "png". No wanted extension lets every name through; an
// empty one matches only names that end in a dot.
bool passes_extension(std::string_view name, std::optional<std::string_view> wanted) {
  if (!wanted) return true;
  auto ext = extension_of(name);
  return ext && ascii_iequal(*ext, *wanted);
}

// A pack file's bytes in a buffer of their own; running out of memory is the file's error.
template <class Out>
Result<Out> read_pack_file(const PackFile& file, std::string_view path) {
  // Out is a byte buffer or a string. It is sized in full first, then filled through a byte view
  // of the same memory, so no second copy is made.
  Out out;
  try {
    out.resize(file.size());
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error(fmt::format("not enough memory for {} bytes", file.size())).context(fmt::format("reading {}", path)));
  }
  auto room = std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  if (auto r = file.read(room); !r) return std::unexpected(std::move(r.error()).context(fmt::format("reading {}", path)));
  return out;
}

// A resolving error is passed on as it is, since the link check already names the path; a failed
// read gets the path added here.
Result<Bytes> read_folder_file(const Resources& res, std::string_view path) {
  auto file = resolve_resource_for_reading(res, path);
  if (!file) return std::unexpected(file.error());
  auto bytes = detail::read_file(*file);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(fmt::format("reading {}", path)));
  return bytes;
}

// Depth first through the project folder: `visit(entry, folder)` sees each entry with
// its folder's resource path (empty for the project folder) and gives the resource path
// of a folder to enter, or none. A folder holding a project of its own is never entered.
template <class Visit>
void walk_project_folder(const Resources& res, Visit&& visit) {
  struct Folder {
    fs::path path;
    std::string name;
  };
  // The project folder goes on the stack without the nested project test, which its own
  // zub.project would fail. An empty root means the current directory.
  std::vector<Folder> work{{res.root.empty() ? fs::path(".") : res.root, ""}};
  while (!work.empty()) {
    Folder folder = std::move(work.back());
    work.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder.path, ec);
    // A folder that can't be opened is skipped and the walk goes on; an error partway through one
    // ends that folder alone.
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::optional<std::string> inner = visit(*it, folder.name);
      if (!inner) continue;
      // Tested after the visitor agreed to enter, so plain files and skipped folders cost no extra
      // look at the disk.
      if (detail::is_project_of_its_own(it->path())) continue;
      work.push_back({it->path(), std::move(*inner)});
    }
  }
}

// The name a pack keeps an entry under: as written, with '/' for each backslash.
std::string pack_entry_name(std::string_view path) {
  // "art\a.png" and "art/a.png" give the same name, so either spelling finds the entry in the
  // pack.
  std::string name(trim_resource_path(path));
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

namespace detail {

// Decides what listings and the file watch see, so the two agree. `name` is filled in even when
// the answer is none. Names starting with a dot, "build" and "target" are left out at every depth,
// files as well as folders.
ListedKind listed_kind(const fs::directory_entry& e, std::string& name) {
  // The name as stored, not a lossy copy: names that differ only in bytes that are
  // not UTF-8 stay apart, and each still reads, renames and deletes its own file.
  name = path_name_bytes(e.path().filename());
  if (name.starts_with('.') || name == "build" || name == "target") return ListedKind::none;
  // Such a name would read as two components, so no resource path can name it.
  if (name.find('\\') != std::string::npos) return ListedKind::none;
  std::error_code lec, dec;
  // Must come before is_directory, which follows links. Leaving links out keeps a walk from
  // looping or wandering out of the project.
  if (e.is_symlink(lec) || lec) return ListedKind::none;
  bool is_folder = e.is_directory(dec);
  if (dec) return ListedKind::none;
  return is_folder ? ListedKind::folder : ListedKind::file;
}

// An error while looking counts as no project, so a folder whose zub.project can't be examined is
// treated as an ordinary one.
bool is_project_of_its_own(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "zub.project", ec);
}

}  // namespace detail

// Packs are compared by pointer, not by content, so two loads of one pack differ. Folders are
// compared as text, without touching the disk: "a/b/" equals "a\b", but a link and its target
// differ.
bool operator==(const Resources& a, const Resources& b) {
  return a.pack == b.pack && folder_components(a.root) == folder_components(b.root);
}

Resources resources_from_pack(GamePack pack) {
  return Resources{"/game", std::make_shared<const GamePack>(std::move(pack))};
}

// Checks the text alone: nothing has to exist and links are not followed, so callers that touch
// the file need a further check. Empty parts and "." are dropped, and an empty path gives the root
// itself.
Result<fs::path> resolve_resource_path(const Resources& res, std::string_view path) {
  std::string_view text = trim_resource_path(path);
  auto refuse = [&] { return fail("resource path `{}` must stay inside the project", text); };
  // A leading '\' is a root, two are a network or device name; a letter and ':' a drive.
  if (text.starts_with('\\')) return refuse();
  // Joining such a path on Windows can replace the root instead of extending it. It is refused on
  // every platform, so a project behaves the same everywhere.
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return refuse();

  fs::path out = res.root;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    // Refused even where the result would stay inside, as in "a/../b": with links in the path,
    // ".." can lead somewhere the text does not show.
    if (part == "..") return refuse();
    // Joining part by part turns '\' into the platform's separator.
    if (!part.empty() && part != ".") out /= fs::path(std::u8string(part.begin(), part.end()));
    start = end + 1;
  }
  return out;
}

// For a path whose contents are about to be read: the last component is followed too, so a link is
// judged by where it leads.
Result<fs::path> resolve_resource_for_reading(const Resources& res, std::string_view path) {
  auto file = resolve_resource_path(res, path);
  if (!file) return file;
  // Where the file really is, links followed; a file that is not there is the read's
  // own error to report.
  fs::path root = res.root.empty() ? fs::path(".") : res.root;
  if (!platform::real_path_inside(*file, root))
    return std::unexpected(Error("the link points outside the project").context(fmt::format("reading {}", path)));
  // The path as joined under the root, not the link's target; the real path served for the check
  // alone.
  return file;
}

// Follows links in the folder part but not in the last component, so the result names the entry
// itself. With "art/x" a link, a caller that renames or deletes acts on the link and not on the
// file behind it.
Result<fs::path> resolve_resource_entry(const Resources& res, std::string_view path) {
  auto file = resolve_resource_path(res, path);
  if (!file) return file;
  fs::path root = res.root.empty() ? fs::path(".") : res.root;
  auto folder = platform::real_path_inside(file->parent_path(), root);
  if (!folder) return std::unexpected(std::move(folder.error()).context(fmt::format("reaching {}", path)));
  return *folder / file->filename();
}

// Gives a key under which different spellings of one file meet. The prefixes keep the kinds apart,
// so a pack entry can't be taken for a disk file. The key of a missing file changes from "path:"
// to "file:" once the file is made.
std::string resource_identity(const Resources& res, std::string_view path) {
  if (res.pack) return "pack:" + pack_entry_name(path);
  auto file = resolve_resource_path(res, path);
  // A refused path has no file to ask about, so it is known by its text as given.
  if (!file) return "path:" + std::string(path);
  if (auto id = platform::file_identity(*file)) return "file:" + platform::identity_text(*id);
  // Not there (yet): known by its one spelling.
  return "path:" + path_text(file->lexically_normal());
}

// Gives the same key as resource_identity, along with the file's stamp when there is one. Both
// come from a single look at the file, so they can't describe two different files if it is
// replaced in between.
ResourceStamp resource_stamp(const Resources& res, std::string_view path) {
  if (res.pack) return {"pack:" + pack_entry_name(path), std::nullopt};
  auto file = resolve_resource_path(res, path);
  if (!file) return {"path:" + std::string(path), std::nullopt};
  if (auto stamp = platform::file_stamp(*file))
    return {"file:" + platform::identity_text({stamp->device, stamp->inode}), stamp};
  return {resource_identity(res, path), std::nullopt};
}

// Has three answers: nothing when there is no pack and the caller should try the folder, an error
// when the pack lacks the entry, or a pointer to it. The pointer is into the pack, so it must not
// outlive the pack.
std::optional<Result<const PackFile*>> resource_lookup(const Resources& res, std::string_view path) {
  if (!res.pack) return std::nullopt;
  auto it = res.pack->files.find(pack_entry_name(path));
  if (it == res.pack->files.end()) return fail("reading {}: not in the game files", path);
  return &it->second;
}


Result<Bytes> read_resource_bytes(const Resources& res, std::string_view path) {
  if (auto found = resource_lookup(res, path)) {
    // The outer optional says that a pack exists, the inner result whether the entry does. A
    // missing entry is an error here and never falls back to the folder.
    if (!*found) return std::unexpected(found->error());
    return read_pack_file<Bytes>(*found->value(), path);
  }
  return read_folder_file(res, path);
}

namespace {

// A text from the game pack, checked as it is read; nothing when the project has no pack.
std::optional<Result<std::string>> read_pack_text(const Resources& res, std::string_view path) {
  auto found = resource_lookup(res, path);
  if (!found) return std::nullopt;
  if (!*found) return std::unexpected(found->error());
  auto text = read_pack_file<std::string>(*found->value(), path);
  if (!text) return std::unexpected(std::move(text.error()));
  // Checked here, right after the read, so that callers can mark pack text as checked and skip a
  // second scan.
  if (auto bad = detail::utf8_error_offset(*text))
    return std::unexpected(Error(detail::utf8_error_text(*bad)).context(fmt::format("{} is not UTF-8 text", path)));
  return text;
}

// A folder's file read by `read` (a path to a text), with the context of the path asked.
template <class Read>
auto read_folder_text(const Resources& res, std::string_view path, Read&& read) -> decltype(read(fs::path())) {
  // Resolving comes first, so `read` is never called with a path that leads out of the project.
  auto file = resolve_resource_for_reading(res, path);
  if (!file) return std::unexpected(file.error());
  auto text = read(*file);
  if (!text) return std::unexpected(std::move(text.error()).context(fmt::format("reading {}", path)));
  return text;
}

// Shared by the immediate and the later check, so bad text gives the same message whichever way it
// was read.
Error not_utf8(std::string_view path) {
  return Error("stream did not contain valid UTF-8").context(fmt::format("reading {}", path));
}

}  // namespace

// Puts off the UTF-8 check for folder files and says so with `checked` set to false. The caller
// must pass the result to check_resource_text before relying on the text being UTF-8.
Result<UncheckedText> read_resource_text_unchecked(const Resources& res, std::string_view path) {
  if (auto packed = read_pack_text(res, path)) {
    if (!*packed) return std::unexpected(std::move(packed->error()));
    return UncheckedText{platform::MappedText(std::move(**packed)), true};
  }
  auto text = read_folder_text(
      res, path, [](const fs::path& file) { return platform::read_regular_text_mapped(file, max_resource_file_bytes); });
  if (!text) return std::unexpected(std::move(text.error()));
  return UncheckedText{std::move(*text), false};
}

Result<void> check_resource_text(std::string_view path, const UncheckedText& read) {
  // Scans only text not yet checked, so calling this for pack text costs nothing.
  if (!read.checked && detail::utf8_error_offset(read.text.view())) return std::unexpected(not_utf8(path));
  return {};
}

Result<void> resource_text_intact(std::string_view path, const UncheckedText& read) {
  if (auto intact = read.text.intact(); !intact)
    return std::unexpected(std::move(intact.error()).context(fmt::format("reading {}", path)));
  return {};
}

// Unlike the unchecked form, returns a string of its own that has passed the UTF-8 check.
Result<std::string> read_resource_text(const Resources& res, std::string_view path) {
  // Passes on the pack's text or its error alike; the folder is tried only when there is no pack.
  if (auto packed = read_pack_text(res, path)) return std::move(*packed);
  auto text = read_folder_text(
      res, path, [](const fs::path& file) { return read_regular_text_file(file, max_resource_file_bytes); });
  if (!text) return std::unexpected(std::move(text.error()));
  if (detail::utf8_error_offset(*text)) return std::unexpected(not_utf8(path));
  return std::move(*text);
}

Result<ResourceImage> read_resource_image(const Resources& res, std::string_view path) {
  auto bytes = read_resource_bytes(res, path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_image(*bytes, path);
}

// In a folder only a regular file counts, so a directory of that name gives false, and so does a
// path that can't be resolved.
bool resource_exists(const Resources& res, std::string_view path) {
  if (auto found = resource_lookup(res, path)) return found->has_value();
  auto file = resolve_resource_path(res, path);
  if (!file) return false;
  std::error_code ec;
  return fs::is_regular_file(*file, ec);
}

// Nothing stands for several cases alike: a pack, a refused path, a missing file or a failed
// query.
std::optional<fs::file_time_type> resource_modified_time(const Resources& res, std::string_view path) {
  if (res.pack) return std::nullopt;
  auto file = resolve_resource_path(res, path);
  if (!file) return std::nullopt;
  std::error_code ec;
  auto t = fs::last_write_time(*file, ec);
  if (ec) return std::nullopt;
  return t;
}

// Writes whatever `fill` hands to the put function it is given. The checks run in a fixed order
// before any byte is written or folder made: no pack, a valid path, an existing project folder,
// and a landing place inside it.
Result<std::optional<platform::FileStamp>> write_resource_in_pieces(
    const Resources& res, std::string_view path, const std::function<Result<void>(const platform::PutBytes&)>& fill) {
  if (res.pack) return fail("can't write {}: the game's files are read-only", path);
  auto file = resolve_resource_path(res, path);
  if (!file) return std::unexpected(file.error());

  // Follow links to where the bytes would really land, and refuse anything outside the folder.
  std::error_code ec;
  fs::path root = res.root.empty() ? fs::path(".") : res.root;
  // A project folder moved or removed while open is never made again around one file.
  if (!fs::is_directory(root, ec))
    return fail("can't write {}: the project folder {} is gone (moved or removed)", path, path_text(root));
  // The root is resolved as well, so a project opened through a link still compares equal to where
  // its files really are. With "art" linking to /q, "art/a.png" lands at /q/a.png and is refused.
  auto folder = platform::real_path(root);
  // A failure to resolve the root is carried over into `landing`, so the one check below reports
  // either error.
  auto landing = folder ? platform::real_path(*file) : folder;
  if (!landing) return std::unexpected(std::move(landing.error()).context(fmt::format("writing {}", path)));
  const fs::path& target = *landing;
  if (!platform::lies_within(target, *folder))
    return fail("can't write {}: it leads outside the project folder through a link", path);

  // Comes after the link check, since making folders earlier could create them outside the
  // project.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(detail::system_error(ec));
  // Replaces the file at its real place, so a link inside the project stays a link and its target
  // gets the new content.
  return detail::replace_file_in_pieces(target, fill).context(fmt::format("writing {}", path));
}

// Hands all the bytes over in one piece and drops the file stamp, for callers that need just
// success or failure.
Result<void> write_resource(const Resources& res, std::string_view path, std::span<const std::uint8_t> bytes) {
  auto written =
      write_resource_in_pieces(res, path, [&](const platform::PutBytes& put) { return put(std::as_bytes(bytes)); });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

// Writes the text's bytes as they are, with no UTF-8 check and no change of line endings.
Result<void> write_resource(const Resources& res, std::string_view path, std::string_view text) {
  return write_resource(res, path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Deletes leftover temporary files of replace operations and returns the resource paths of those
// it removed, sorted. It uses its own rules instead of listed_kind, so it also enters folders
// named "build" and "target".
std::vector<std::string> remove_stale_temporary_files(const Resources& res, std::chrono::seconds idle) {
  std::vector<std::string> removed;
  if (res.pack) return removed;
  const auto now = fs::file_time_type::clock::now();
  walk_project_folder(res, [&](const fs::directory_entry& e, const std::string& folder) -> std::optional<std::string> {
    std::string name = path_text(e.path().filename());
    std::string full = folder.empty() ? name : folder + "/" + name;
    std::error_code sec;
    // Does not follow links, so a link is neither a directory nor a regular file here and is left
    // alone.
    const fs::file_status st = e.symlink_status(sec);
    if (sec) return std::nullopt;
    if (st.type() == fs::file_type::directory) {
      if (name.starts_with('.')) return std::nullopt;
      return full;
    }
    if (st.type() != fs::file_type::regular || !platform::is_replace_sibling(name)) return std::nullopt;
    std::error_code tec;
    auto written = fs::last_write_time(e.path(), tec);
    // A recent file may belong to a write still going on. With idle at 60 seconds, one written 10
    // seconds ago stays and one written 90 seconds ago goes. An unreadable time keeps the file.
    if (tec || now - written < idle) return std::nullopt;
    std::error_code rec;
    // remove gives false without an error when the file is already gone, so a file that something
    // else deleted first is not reported.
    if (fs::remove(e.path(), rec) && !rec) removed.push_back(std::move(full));
    return std::nullopt;
  });
  std::sort(removed.begin(), removed.end());
  return removed;
}

// A pack's entries are filtered by extension alone; the rules on hidden, build and linked names
// apply to folders on disk.
std::vector<std::string> list_resources(const Resources& res, std::optional<std::string_view> extension) {
  std::vector<std::string> out;
  if (res.pack) {
    for (const auto& [name, _] : res.pack->files)
      if (passes_extension(name, extension)) out.push_back(name);
  } else {
    walk_project_folder(res, [&](const fs::directory_entry& e, const std::string& folder) -> std::optional<std::string> {
      std::string name;
      const detail::ListedKind kind = detail::listed_kind(e, name);
      if (kind == detail::ListedKind::none) return std::nullopt;
      std::string full = folder.empty() ? name : folder + "/" + name;
      if (kind == detail::ListedKind::folder) return full;
      if (passes_extension(full, extension)) out.push_back(std::move(full));
      return std::nullopt;
    });
  }
  // The walk gives no fixed order. The file watch compares such a listing directly with its own
  // sorted list, so an unsorted one would look like a change.
  std::sort(out.begin(), out.end());
  return out;
}

// Compares whole components as text, without touching the disk. With root /p, "/p/art/a.png" gives
// "art/a.png", while "/p2/a.png" gives nothing, though its text starts alike. The root itself
// gives an empty string, and ".." is not resolved.
std::optional<std::string> project_relative_path(const Resources& res, const fs::path& file) {
  auto folder = components(res.root), parts = components(file);
  if (parts.size() < folder.size() || !std::equal(folder.begin(), folder.end(), parts.begin())) return std::nullopt;
  std::string out;
  for (std::size_t i = folder.size(); i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += path_text(parts[i]);
  }
  return out;
}

Result<Project> open_project_folder(const fs::path& path) {
  auto file = detail::project_file_of(path);
  if (!file) return std::unexpected(file.error());
  auto config = read_project_config(*file);
  if (!config) return std::unexpected(config.error());
  // The root is the folder of the project file that was found. It can be empty for a bare file
  // name, which is why the functions above read an empty root as ".".
  return Project{Resources{file->parent_path(), nullptr}, std::move(*config)};
}

// Makes the folder and any missing parents, then writes a default config that differs only in its
// title. If that write fails, the folder stays behind.
Result<Project> create_project(const fs::path& folder, std::string_view title) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(detail::system_error(ec));
  ProjectConfig config;
  config.project.title = std::string(title);
  if (auto r = write_project_config_file(config, folder / "zub.project"); !r) return std::unexpected(r.error());
  return Project{Resources{folder, nullptr}, std::move(config)};
}

Result<void> save_project_config(const Project& project) {
  return write_project_config_file(project.config, project.resources.root / "zub.project");
}

// Formats the whole text before touching the disk. A file name without a folder is checked against
// the current directory. A link to a place inside the same folder is followed, and its target is
// replaced.
Result<void> write_project_config_file(const ProjectConfig& config, const fs::path& file) {
  std::string text = format_project_config(config);
  // The file belongs to its folder: a link there must not lead the write elsewhere.
  auto real = platform::real_path_inside(file, file.parent_path().empty() ? fs::path(".") : file.parent_path());
  if (!real) return std::unexpected(std::move(real.error()).context("writing " + path_text(file)));
  return detail::replace_file(*real, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
      .context("writing " + path_text(file));
}

}  // namespace zub::resource
