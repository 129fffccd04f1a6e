/*
 * Builds an export of a game project: export_game settles the options, finds or rebuilds the
 * player, writes everything into a hidden staging folder and renames that into place, so an
 * earlier export stays whole until the new one is complete. The publisher key steers the game's
 * form: with one the game becomes a sealed package whose content key must reach the player's copy,
 * so the game files are written before the player. Folders are deleted only after their mark is
 * checked or when this run made them itself. Later steps rely on earlier ones: folder checks, then
 * the hold on the project's Torvels, the exclusion list, the size plan, staging, the mark and the
 * swap.
 */
#include "zub/editor/name_rules.hpp"
#include "zub/editor/export/export_game.hpp"

#include <unicode/uchar.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "zub/build_id.hpp"
#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/export/player_lookup.hpp"
#include "zub/editor/export/web_play.hpp"
#include "zub/export_security/target_checks.hpp"
#include "zub/export_security/trust_slot.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/resource/game_pack.hpp"
#include "zub/resource/size_limit.hpp"
#include "zub/torvel/lock.hpp"
#include "file_writes.hpp"

namespace zub::editor {
namespace fs = std::filesystem;
using export_security::PublisherKey;

namespace {

constexpr std::string_view licence =
    "MIT License\r\n"
    "\r\n"
    "Copyright (c) The Zub developers\r\n"
    "\r\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\r\n"
    "of this software and associated documentation files (the \"Software\"), to deal\r\n"
    "in the Software without restriction, including without limitation the rights\r\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\r\n"
    "copies of the Software, and to permit persons to whom the Software is\r\n"
    "furnished to do so, subject to the following conditions:\r\n"
    "\r\n"
    "The above copyright notice and this permission notice shall be included in all\r\n"
    "copies or substantial portions of the Software.\r\n"
    "\r\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\r\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\r\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\r\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\r\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\r\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\r\n"
    "SOFTWARE.\r\n";

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  for (std::string_view s : suffixes)
    if (name.ends_with(s)) return true;
  return false;
}

// For messages and logs only: the conversion is lossy, so the text may no longer name the file
// when its name is not valid UTF-8. File operations keep using the path itself.
std::string path_text(const fs::path& p) { return utf8_lossy(p.native()); }

bool excluded_by(const fs::path& canonical, std::span<const fs::path> excluded) {
  for (const fs::path& x : excluded) {
    std::error_code ec;
    auto status = fs::symlink_status(x, ec);
    if (!ec && status.type() == fs::file_type::regular) {
      // A listed regular file matches by its exact path, so the list has to hold canonical paths
      // for this to succeed; copy_project_folder sees to that.
      if (canonical == x) return true;
    } else if (platform::lies_within(x, canonical)) {
      return true;
    }
  }
  return false;
}

// Copies one folder level and calls itself for subfolders. The root stays the same at each depth,
// so every entry is judged against the whole project and not against the subfolder being copied.
Result<void> copy_filtered(const fs::path& root, const fs::path& source, const fs::path& destination,
                           std::span<const fs::path> excluded) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(io_error(ec).context(context_line::creating(destination)));
  fs::directory_iterator it(source, ec);
  if (ec) return std::unexpected(io_error(ec).context(context_line::reading(source)));
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // folder were finished. That is why ec is tested once more after the loop, and why the steps
  // inside use error codes of their own: they must not overwrite it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = utf8_lossy(entry.filename().native());
    // These names are tested at every depth and for files as well as folders, so assets/build is
    // left out just as build at the top is.
    if (name.starts_with('.') || name == "build" || name == "target" || name == "export") continue;
    const resource::ExportedEntry taken = resource::exported_entry(*it, root);
    if (taken.use == resource::EntryUse::left_out || excluded_by(taken.real, excluded)) continue;
    if (taken.use == resource::EntryUse::folder) {
      // A link back up into the project would copy forever.
      std::error_code sec;
      // Example: with the project at /p, copying /p/a meets a link /p/a/up to /p. The source /p/a
      // lies within /p, so the link is left out. A link to a sibling such as /p/b does not hold
      // the source and is copied like a normal folder.
      if (fs::is_symlink(it->symlink_status()) && platform::lies_within(fs::canonical(source, sec), taken.real)) {
        log::get("zub_editor::export")->info("left out {}: the link loops", path_text(entry));
        continue;
      }
      if (auto r = copy_filtered(root, entry, destination / entry.filename(), excluded); !r) return r;
      continue;
    }
    std::error_code fec;
    fs::copy_file(entry, destination / entry.filename(), fs::copy_options::overwrite_existing, fec);
    if (fec) return std::unexpected(io_error(fec).context(context_line::copying(entry)));
  }
  if (ec) return std::unexpected(io_error(ec).context(context_line::reading(source)));
  return {};
}

// Keeps ASCII letters and digits, lowers the letters and drops the rest: "My_Game-2" gives
// "mygame2".
std::string mac_bundle_id_part(std::string_view name) {
  std::string out;
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The title is free text and is escaped. The name goes in as it is, which holds as long as it
// comes from safe_file_name, whose results have no markup characters. It must also equal the file
// name under Contents/MacOS, since the system starts the bundle by CFBundleExecutable.
std::string info_plist(std::string_view title, std::string_view name) {
  std::string t = escape_markup(title);
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  s += "<plist version=\"1.0\">\n<dict>\n";
  s += fmt::format("    <key>CFBundleName</key><string>{}</string>\n", t);
  s += fmt::format("    <key>CFBundleDisplayName</key><string>{}</string>\n", t);
  s += fmt::format("    <key>CFBundleExecutable</key><string>{}</string>\n", name);
  s += fmt::format("    <key>CFBundleIdentifier</key><string>dev.zub.game.{}</string>\n", mac_bundle_id_part(name));
  s += "    <key>CFBundlePackageType</key><string>APPL</string>\n";
  s += "    <key>CFBundleShortVersionString</key><string>1.0</string>\n";
  s += "    <key>NSHighResolutionCapable</key><true/>\n";
  s += "</dict>\n</plist>\n";
  return s;
}

// The game beside the player: the sealed package `game.zubseal` with a key, else the
// project copy `game`. The content key (encrypted level) is kept for the player's slot.
Result<std::optional<export_security::ContentKey>> write_game_files(const ExportOptions& options,
                                                                     std::span<const fs::path> excluded,
                                                                     const resource::PackPlan* pack,
                                                                     const PublisherKey* key, const fs::path& folder) {
  if (key) return seal_game_into(options, excluded, pack, *key, folder / "game.zubseal");
  if (auto c = copy_project_folder(options.project_folder, folder / "game", excluded); !c)
    return std::unexpected(c.error());
  // A plain project copy has no content key, so write_player gets an empty one.
  return std::optional<export_security::ContentKey>{};
}

// Needs the content key that write_game_files returns, so it runs after it. Only the public half
// of the publisher key is handed on to the player's copy; without a key both optionals stay empty.
Result<void> write_player(const ExportOptions& options, const fs::path& player, const PublisherKey* key,
                          const std::optional<export_security::ContentKey>& content_key, const fs::path& to) {
  std::optional<export_security::PublicKey> public_key;
  if (key) public_key = key->public_key();
  auto bytes = export_security::copy_player_with_trust(options.protection, player, public_key, content_key);
  if (!bytes) return std::unexpected(bytes.error());
  return write_bytes(to, *bytes, true).with_context([&] { return context_line::writing(to); });
}

Result<void> copy_companions(std::string_view target, const fs::path& player, const fs::path& into) {
  for (const fs::path& lib : copy_vulkan_icd(target, player)) {
    std::error_code ec;
    // The player's own folder is listed before ../Frameworks, so when both hold a file of the same
    // name the one from Frameworks is copied last and stays.
    fs::copy_file(lib, into / lib.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(io_error(ec));
  }
  return {};
}

Result<void> write_desktop_export(const ExportOptions& options, const fs::path& player, const fs::path& staging,
                                  std::span<const fs::path> excluded, const PublisherKey* key,
                                  const resource::PackPlan* pack) {
  if (auto w = write_bytes(staging / "ZUB-LICENSE.txt", licence); !w) return w;
  if (auto c = copy_companions(options.target.id, player, staging); !c) return c;
  auto content_key = write_game_files(options, excluded, pack, key, staging);
  if (!content_key) return std::unexpected(content_key.error());
  // "My Game!" becomes "My_Game", and for Windows "My_Game.exe". The suffix is added afterwards
  // because safe_file_name would turn its full stop into an underscore.
  std::string exe = safe_file_name(options.title) + (options.target.id == "windows" ? ".exe" : "");
  return write_player(options, player, key, *content_key, staging / exe);
}

// What the game's copy or pack must not take in: the export's own folders and the native libraries
// that the installed Torvels' manifests name, for every platform listed there and not just the
// target's. The caller should already hold the project's Torvels, or an install running meanwhile
// could change the list.
Result<std::vector<fs::path>> exclusion_list(const ExportOptions& options, const fs::path& destination,
                                             const fs::path& staging) {
  std::vector<fs::path> list{destination, staging};
  auto torvels = torvel::installed_torvels(options.project_folder);
  if (!torvels) return std::unexpected(torvels.error());
  for (const torvel::InstalledTorvel& t : *torvels) {
    // Without a loaded manifest there are no library paths to list, so such a Torvel adds nothing
    // and does not stop the export.
    if (!t.manifest) continue;
    for (const auto& [platform, library] : t.manifest->entry.native)
      list.push_back(options.project_folder / "torvels" / t.entry.id / library);
  }
  return list;
}

std::string request_access_message(const HookEntry& target) {
  return fmt::format(
      "{} needs access from the platform holder. Apply at {}, then install the {} Hook from Project → Hook Manager.",
      target.name, target.request_url.value_or("their developer portal"), target.name);
}

}  // namespace

// Shared by plan_export and seal_game_into, so a package is planned and written under the same
// limit. For the web that limit is the 2 GiB that web play serves in one file.
export_security::SealOptions seal_options(const ExportOptions& options) {
  export_security::SealOptions seal{options.project_folder, options.title, options.target.id,
                                    std::string(build_id()), options.protection};
  if (options.target.id == "web") seal.package_limit = web_play_file_limit;
  return seal;
}

Result<std::optional<export_security::ContentKey>> seal_game_into(const ExportOptions& options,
                                                                   std::span<const fs::path> excluded,
                                                                   const resource::PackPlan* pack,
                                                                   const PublisherKey& key, const fs::path& file) {
  // A plan already had the exclusions applied when plan_export made it, so the list is used only
  // when there is no plan.
  if (pack) return export_security::write_planned_sealed_package_file(seal_options(options), *pack, key, file);
  return export_security::write_sealed_package_file(seal_options(options), excluded, key, file);
}

// Decides what can be refused for its size before anything is written. It returns no plan when the
// game does not go into a single file; a failure means the export must stop.
Result<std::optional<resource::PackPlan>> plan_export(const ExportOptions& options, const fs::path& player,
                                                      std::span<const fs::path> excluded) {
  const bool web = options.target.id == "web";
  // The player (or the web player's module) is copied whole.
  const resource::SizeLimit& player_limit = web ? web_play_file_limit : export_security::player_file_limit;
  std::error_code ec;
  // A player of exactly the limit passes; for the web 2147483648 bytes are accepted and one more
  // is refused. A size that cannot be read refuses nothing here.
  if (const std::uint64_t size = fs::file_size(player, ec); !ec && size > player_limit.bytes)
    return std::unexpected(resource::size_refusal(path_text(player), size, resource::SizeOf::existing, player_limit));
  // The game in one file: the sealed package, or the web export's game pack.
  std::optional<resource::PackInto> into;
  // Protection is asked first, so a protected web export is planned as a sealed package and only a
  // Standard one as a game pack.
  if (options.protection != ProtectionLevel::Standard) into = export_security::sealed_pack_into(seal_options(options));
  else if (web) into = web_game_pack_into();
  // Standard exports for other targets copy the project file by file. export_game then passes a
  // null pack to the writers.
  if (!into) return std::optional<resource::PackPlan>{};
  auto plan = resource::plan_game_pack(options.project_folder, excluded, *into);
  if (!plan) return std::unexpected(plan.error());
  return std::optional<resource::PackPlan>(std::move(*plan));
}

// For "out", "My_Game", ".zub-partial" and ".zub-old" this gives out/My_Game,
// out/.My_Game.zub-partial and out/.My_Game.zub-old. They share one parent folder so that
// replace_into_place can swap them by renaming.
ExportFolders export_folders(const fs::path& output_folder, std::string_view name, std::string_view staging_suffix,
                             std::string_view previous_suffix) {
  return {output_folder / name, output_folder / fmt::format(".{}{}", name, staging_suffix),
          output_folder / fmt::format(".{}{}", name, previous_suffix)};
}

// Only checks and changes nothing, so it can run before a slow rebuild. Paths are compared after
// platform::real_path, because two spellings of one folder would not match as text.
Result<void> check_export_folders(const ExportFolders& folders, const fs::path& project) {
  auto real_project = platform::real_path(project);
  if (!real_project) return std::unexpected(std::move(real_project.error()).context(context_line::reading(project)));
  const fs::path& inside = *real_project;
  for (const fs::path& folder : {folders.destination, folders.staging, folders.previous}) {
    auto real = platform::real_path(folder);
    if (!real) return std::unexpected(std::move(real.error()).context(context_line::reading(folder)));
    const fs::path& where = *real;
    // Both directions matter. A folder inside the project would mix the export into its own
    // source, and one that holds the project would take the project along when the folder is
    // replaced. An empty relation means that the two are apart.
    std::string_view relation = where == inside                     ? "is"
                                : platform::lies_within(where, inside) ? "lies inside"
                                : platform::lies_within(inside, where) ? "holds"
                                                                  : "";
    if (!relation.empty())
      return fail("The export folder {} {} the project {}. Choose an output folder outside the project.",
                  path_text(folder), relation, path_text(project));
  }
  // A stopped export's staging folder is replaced by the same rule as a finished one,
  // or by the mark it got when it was made.
  for (const fs::path& folder : {folders.destination, folders.staging, folders.previous}) {
    std::error_code sec;
    // The link itself is looked at, not what it points to, so a link whose target is gone still
    // counts as something in the way. A folder that does not exist yet needs no check.
    if (!fs::exists(fs::symlink_status(folder, sec))) continue;
    if (auto ours = check_earlier_export(folder, folder == folders.staging); !ours) return ours;
  }
  return {};
}

namespace {

// An earlier export's folder, or a stopped one's staging folder, once its mark shows
// that Zub wrote every entry in it; the mark goes last, so a folder that can only be
// removed in part is still known as an export the next time.
Result<void> remove_earlier_export(const fs::path& folder, bool staging = false) {
  // Checked again right before deleting, even if check_export_folders passed earlier: a rebuild
  // may have run in between, and the folder's contents may have changed.
  if (auto ours = check_earlier_export(folder, staging); !ours) return ours;
  std::error_code ec;
  const fs::path mark = folder / export_mark_file;
  std::vector<fs::path> entries;
  // The entries are collected before any is removed, since whether a running directory iterator
  // notices removals is unspecified.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path() != mark) entries.push_back(it->path());
  // The first error ends the loop and also skips the removal of the folder itself, which is what
  // keeps the mark there.
  for (std::size_t i = 0; !ec && i < entries.size(); ++i) fs::remove_all(entries[i], ec);
  if (!ec) fs::remove_all(folder, ec);
  if (ec) return std::unexpected(io_error(ec).context(context_line::removing(folder)));
  return {};
}

// The staging folder this run made (fresh_staging_folder makes it new), with what the
// run wrote into it.
void remove_staging(const fs::path& staging) {
  // Best effort: callers are already reporting another error, and a failed clean-up must not
  // replace it.
  std::error_code ignored;
  fs::remove_all(staging, ignored);
}

}  // namespace

// Clears what a stopped run left behind, then makes the staging folder. The finished export at the
// destination is not touched here. The returned list holds the parent folders that were missing,
// deepest first; the caller passes it to discard_staging if a later step fails.
Result<std::vector<fs::path>> fresh_staging_folder(const ExportFolders& folders, bool mark_partial) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folders.previous, ec)))
    if (auto removed = remove_earlier_export(folders.previous); !removed) return std::unexpected(removed.error());
  if (fs::exists(fs::symlink_status(folders.staging, ec)))
    if (auto removed = remove_earlier_export(folders.staging, true); !removed) return std::unexpected(removed.error());
  // The output folder and those above it that are missing are this run's, to go again
  // when it fails and leaves them empty.
  std::vector<fs::path> made;
  // With only /u there and staging in /u/a/b, the list becomes /u/a/b, /u/a. It has to be gathered
  // before create_directories, after which the missing folders can no longer be told from the old
  // ones.
  for (fs::path up = folders.staging.parent_path(); !up.empty() && !fs::exists(fs::symlink_status(up, ec));
       up = up.parent_path()) {
    made.push_back(up);
    // The parent of a root path is the root itself, so without this the walk would never end
    // there.
    if (up == up.parent_path()) break;
  }
  fs::create_directories(folders.staging.parent_path(), ec);
  // Made new, so everything in it is this run's and it may go whole when the run fails.
  if (!ec && !fs::create_directory(folders.staging, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) {
    remove_made_folders(made);
    return std::unexpected(io_error(ec).context(context_line::creating(folders.staging)));
  }
  if (mark_partial)
    if (auto marked = write_partial_export_mark(folders.staging); !marked) {
      // Staging exists by now, so it has to go along with the parents; the branch above removes
      // only the parents, as staging was not made there.
      discard_staging(folders, made);
      return std::unexpected(marked.error());
    }
  return made;
}

// rmdir refuses a folder that is not empty, so nothing that others put there is lost. The order
// counts: a parent can only become empty once its child is gone. Failures are ignored.
void remove_made_folders(std::span<const fs::path> made) {
  // Deepest first; one that holds anything stays.
  for (const fs::path& folder : made) ::rmdir(folder.c_str());
}

void discard_staging(const ExportFolders& folders, std::span<const fs::path> made) {
  // Staging goes first, as its parent is not empty before that and rmdir would leave it.
  remove_staging(folders.staging);
  remove_made_folders(made);
}

std::string_view licence_text() { return licence; }

std::string safe_file_name(std::string_view title) {
  std::string out;
  for (std::size_t at = 0; at < title.size();) {
    Utf8Char c = decode_utf8(title, at);
    if (c.code >= 0 && (u_isalnum(c.code) || c.code == '-')) out.append(title.substr(at, c.size));
    else out += '_';
    // Moves by the decoded size, so a character of several bytes is kept whole or replaced once.
    // The loop ends only if that size is at least one.
    at += c.size;
  }
  std::size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "Game";
  std::size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

// Copies nothing itself: it lists the libraries beside the player, which copy_companions then
// copies. The second folder fits the layout of a Mac bundle, where the player is in Contents/MacOS
// and its libraries are in Contents/Frameworks.
std::vector<fs::path> copy_vulkan_icd(std::string_view target_id, const fs::path& player) {
  std::vector<fs::path> out;
  const fs::path folder = player.parent_path();
  for (const fs::path& dir : {folder, folder / "../Frameworks"}) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A folder that cannot be opened is passed over, as a player outside a bundle usually has no
    // Frameworks folder next to it. An empty result is therefore not an error.
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code sec;
      auto status = fs::status(it->path(), sec);
      if (sec || status.type() == fs::file_type::directory) continue;
      const std::string name = utf8_lossy(it->path().filename().native());
      bool wanted = target_id == "windows" ? name.ends_with(".dll")
                    : target_id == "mac"   ? ends_with_any(name, {".dylib", "_icd.json"})
                                           : name.ends_with(".so");
      if (wanted) out.push_back(it->path());
    }
  }
  return out;
}

Result<PublisherKey> load_export_publisher_key(const std::optional<fs::path>& key_file) {
  // A file given by the caller wins over the default place, and there is no fallback to the
  // default when it is missing.
  std::optional<fs::path> path = key_file ? key_file : export_security::publisher_key_path();
  if (!path) return fail("no settings folder for the publisher key");
  std::error_code ec;
  auto status = fs::symlink_status(*path, ec);
  // The status is that of the path itself, so a link, a folder or a missing file ends in the
  // message below, which names the expected place.
  if (!ec && status.type() == fs::file_type::regular) return export_security::load_publisher_key_file(*path);
  return fail(
      "No publisher key yet. Create one in Export → Protection (Generate key), or pass --key <file>. Expected it at {}",
      path_text(*path));
}

fs::path default_export_root(std::string_view project_name) {
  fs::path root;
  // Without a user profile the result stays relative, starting at ZubBuilds.
  if (auto profile = platform::user_profile()) root = *profile;
  root /= "ZubBuilds";
  const std::string name = windows_safe_file_name(project_name);
  // White space and full stops, until neither is left at an end: ". . ." is no name.
  std::string_view trimmed = name;
  // Each round trims white space, then full stops, and the loop ends when a round removes nothing.
  // ". . ." shrinks to " . ", then to nothing, and the folder is called Game. The start value npos
  // makes sure that the first round runs.
  for (std::size_t before = std::string_view::npos; before != trimmed.size();) {
    before = trimmed.size();
    trimmed = trim_white_space(trimmed);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  }
  return root / (trimmed.empty() ? std::string("Game") : std::string(trimmed));
}

// One pass over the input, so the ampersands it writes are not escaped again. Quotes are left
// alone: the result suits text between tags, not attribute values.
std::string escape_markup(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Takes exclusions in any spelling and makes them canonical. One that does not exist has no
// canonical path and is dropped, which loses nothing, as there is nothing to copy there.
Result<void> copy_project_folder(const fs::path& source, const fs::path& destination,
                                 std::span<const fs::path> excluded) {
  std::vector<fs::path> canonical;
  for (const fs::path& x : excluded) {
    std::error_code ec;
    fs::path c = fs::canonical(x, ec);
    if (!ec) canonical.push_back(std::move(c));
  }
  return copy_folder_filtered(source, destination, canonical);
}

// Expects canonical exclusions, unlike copy_project_folder, and does not convert them. Only the
// root is made canonical here; the walk goes on from the source as given.
Result<void> copy_folder_filtered(const fs::path& source, const fs::path& destination,
                                  std::span<const fs::path> excluded) {
  std::error_code ec;
  fs::path root = fs::canonical(source, ec);
  if (ec) return std::unexpected(io_error(ec).context(context_line::reading(source)));
  return copy_filtered(root, source, destination, excluded);
}

void warn_mac_resign(const fs::path& app) {
  log::get("zub_editor::export")
      ->warn("{} must be re-signed on a Mac before it runs on Apple Silicon: codesign --force --deep --sign - <app>",
             path_text(app));
}

// Swaps the staged export in by two renames: the old one moves aside, then staging takes its
// place. On failure staging is removed, so the caller cannot try again with the same folder.
Result<void> replace_into_place(const ExportFolders& folders) {
  const auto& [destination, staging, previous] = folders;
  auto failed = [&](Error error) -> Result<void> {
    remove_staging(staging);
    return std::unexpected(std::move(error));
  };
  std::error_code ec;
  // A leftover here has to go first, because a folder cannot be renamed onto one that is not
  // empty.
  if (fs::exists(fs::symlink_status(previous, ec)))
    if (auto removed = remove_earlier_export(previous); !removed) return failed(removed.error());
  if (fs::exists(fs::symlink_status(destination, ec))) {
    fs::rename(destination, previous, ec);
    if (ec) return failed(io_error(ec).context(context_line::replacing(destination)));
  }
  std::error_code moved;
  // This error has its own variable, since the steps that follow still need it after further file
  // calls.
  fs::rename(staging, destination, moved);
  std::error_code ignored;
  if (!moved) {
    // The new export is in place by now, so trouble removing the old one is only logged and the
    // export still counts as done.
    if (fs::exists(fs::symlink_status(previous, ignored)))
      if (auto removed = remove_earlier_export(previous); !removed)
        log::get("zub_editor::export")->warn("{}", removed.error().chain());
    return {};
  }
  // Puts the earlier export back under its name. Whether that works or not, the error reported is
  // the one that stopped the new export.
  if (fs::exists(fs::symlink_status(previous, ignored))) fs::rename(previous, destination, ignored);
  return failed(io_error(moved).context(context_line::writing(destination)));
}

// The bundle is the staging folder here; it gets its .app name only in the final rename. The game
// and licence go to Resources, the player to MacOS and its libraries to Frameworks, where
// copy_vulkan_icd also looks.
Result<void> write_mac_bundle(const ExportOptions& options, const fs::path& player, const fs::path& bundle,
                              std::span<const fs::path> excluded, const PublisherKey* key,
                              const resource::PackPlan* pack) {
  const std::string name = safe_file_name(options.title);
  const fs::path contents = bundle / "Contents";
  for (const char* sub : {"MacOS", "Resources", "Frameworks"}) {
    std::error_code ec;
    fs::create_directories(contents / sub, ec);
    if (ec) return std::unexpected(io_error(ec));
  }
  if (auto w = write_bytes(contents / "Resources/ZUB-LICENSE.txt", licence); !w) return w;
  auto content_key = write_game_files(options, excluded, pack, key, contents / "Resources");
  if (!content_key) return std::unexpected(content_key.error());
  if (auto w = write_player(options, player, key, *content_key, contents / "MacOS" / name); !w) return w;
  if (auto c = copy_companions("mac", player, contents / "Frameworks"); !c) return c;
  return write_bytes(contents / "Info.plist", info_plist(options.title, name));
}

// Runs the whole export and returns the finished folder. Refusals that need only the options come
// first, then the folder checks, then a possible rebuild, and files are staged last, so a refused
// export leaves nothing in the output folder.
Result<fs::path> export_game(const ExportOptions& given) {
  // The folders go to programs whose working folder is elsewhere (a Hook's exporter).
  ExportOptions options = given;
  for (fs::path* folder : {&options.project_folder, &options.output_folder, &options.editor_folder}) {
    std::error_code ec;
    // With the working folder /w, "out/../g" becomes /w/g. If no absolute path can be had, the
    // folder stays as it was given.
    if (fs::path absolute = fs::absolute(*folder, ec); !ec) *folder = absolute.lexically_normal();
  }
  const HookEntry& target = options.target;
  if (auto refusal = export_security::check_protection_for_target(target.id, target.name, options.protection))
    return fail("{}", *refusal);
  std::optional<PublisherKey> key;
  if (options.protection != ProtectionLevel::Standard) {
    if (target.export_command) return fail("Installed hooks only support Standard exports");
    auto loaded = load_export_publisher_key(options.key_file);
    if (!loaded) return std::unexpected(loaded.error());
    key.emplace(std::move(*loaded));
  }
  // A Hook's exporter takes over completely: the staging, marking and swapping below are not done
  // for it here. Its command gets the absolute folders made above.
  if (auto* hook = std::get_if<PlayerHookExport>(&options.player)) return run_hook_export(options, hook->command);

  const ExportFolders folders = export_folders(options.output_folder,
                                               safe_file_name(options.title) + (target.id == "mac" ? ".app" : ""),
                                               ".zub-partial", ".zub-old");
  // Before the player is rebuilt or anything is written.
  if (auto checked = check_export_folders(folders, options.project_folder); !checked)
    return std::unexpected(checked.error());
  fs::path player;
  if (auto* found = std::get_if<PlayerFound>(&options.player)) {
    player = found->path;
  } else if (auto* build = std::get_if<PlayerBuildFromSource>(&options.player)) {
    // Comes after the folder checks, so a bad output folder is reported without waiting for a
    // build.
    auto rebuilt = rebuild_player(options.editor_folder, target.id == "web", build->path);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    player = *rebuilt;
  } else if (auto* problem = std::get_if<PlayerProblem>(&options.player)) {
    return fail("{}", problem->message);
  } else if (auto* unsupported = std::get_if<PlayerUnsupported>(&options.player)) {
    return fail("{}", unsupported->message);
  } else {
    // The remaining state of the player lookup: the target has to be requested from its platform
    // holder.
    return fail("{}", request_access_message(target));
  }

  const fs::path& staging = folders.staging;
  // From the list of Torvels to the last file copied no install, update or uninstall of
  // this project's Torvels is half done, in this editor or another.
  auto torvels = torvel::share_project_torvels(options.project_folder);
  if (!torvels) return std::unexpected(torvels.error());
  auto excluded = exclusion_list(options, folders.destination, staging);
  if (!excluded) return std::unexpected(excluded.error());
  // What would be too large for its reader is refused before anything is written.
  auto planned = plan_export(options, player, *excluded);
  if (!planned) return std::unexpected(planned.error());
  // The outer star opens the Result and the inner ones the optional. The pointer looks into
  // planned, which must outlive the writers; null means that the project is copied file by file.
  const resource::PackPlan* pack = *planned ? &**planned : nullptr;
  auto made = fresh_staging_folder(folders);
  if (!made) return std::unexpected(made.error());
  // From here on the run owns folders on disk, so every failure goes through this and removes
  // staging and the parents made for it.
  const auto failed = [&](Error error) -> Result<fs::path> {
    discard_staging(folders, *made);
    return std::unexpected(std::move(error));
  };
  // Null stands for a Standard export, and the writers choose between a sealed and a plain game by
  // it.
  const PublisherKey* k = key ? &*key : nullptr;
  Result<void> written = target.id == "mac"   ? write_mac_bundle(options, player, staging, *excluded, k, pack)
                         : target.id == "web" ? write_web_export(options, player, staging, *excluded, k, pack)
                                              : write_desktop_export(options, player, staging, *excluded, k, pack);
  if (!written) return failed(written.error());
  // Written once all contents are there and before the swap, so what arrives at the destination
  // already carries the mark that the next export needs to replace it.
  if (auto marked = write_export_mark(staging); !marked) return failed(marked.error());
  // replace_into_place has removed staging itself when it fails. Going through failed is harmless
  // then, as removing a missing folder is no error, and it also takes away the empty parent
  // folders.
  if (auto r = replace_into_place(folders); !r) return failed(r.error());
  if (target.id == "mac" && k) warn_mac_resign(folders.destination);
  return folders.destination;
}

}  // namespace zub::editor
