/*
 * Decides how a target gets its player: a file that is already there, a Hook's export command, a
 * build from source, or a reason why there is none. A player is usable only if its bytes contain
 * the marker with the editor's build id, which ties it to the same build. The lookups collect
 * candidate paths in order of preference, scan them for that marker and, when none matches, tell
 * unreadable, outdated and missing files apart in the message. Looking up never builds anything:
 * rebuild_player does that and then checks the marker again.
 */
#include "zub/editor/export/player_lookup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "zub/editor/projects/catalogue_rows.hpp"
#include "zub/build_id.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/platform/platform.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// A symbolic link is not followed and so does not count as a plain file; neither does a path whose
// status cannot be read.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  return !ec && status.type() == fs::file_type::regular;
}

bool is_real_folder(const fs::path& path) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  return !ec && status.type() == fs::file_type::directory;
}

// The first candidate that holds the editor's marker, else the first that exists but
// cannot be read (so that it is reported as unreadable, not as another version).
struct CandidateSearch {
  std::optional<fs::path> found;
  std::optional<std::pair<fs::path, Error>> unreadable;
};
// A match later in the list still wins over an earlier unreadable file. If the first candidate is
// unreadable, the second is from another build and the third matches, the third is returned;
// without the third, the first is reported.
CandidateSearch search_candidates(std::span<const fs::path> candidates) {
  CandidateSearch out;
  for (const fs::path& c : candidates) {
    if (!is_plain_file(c)) continue;
    auto matched = player_marker_found(c);
    if (matched && *matched) {
      out.found = c;
      return out;
    }
    // Only the first read error is kept. Candidates that were read but lack the marker leave no
    // trace here, so callers test for them separately.
    if (!matched && !out.unreadable) out.unreadable.emplace(c, std::move(matched.error()));
  }
  return out;
}

PlayerProblem unreadable_player(std::string_view what, const std::pair<fs::path, Error>& unreadable) {
  return PlayerProblem{
      fmt::format("The {} {} can't be read: {}", what, unreadable.first.string(), unreadable.second.chain())};
}

// The order of the outcomes matters: a matching player, then an unreadable one, then an offer to
// build from source, and only then the messages about a missing or outdated player.
PlayerLookup desktop_lookup(const HookEntry& target, const fs::path& editor_folder) {
  const bool host = target.id == "linux";
  const std::string name = target.id == "windows" ? "zub-player.exe" : "zub-player";
  std::vector<fs::path> candidates;
  // The host's player is searched beside the editor first: in a build folder it is
  // <build>/player/zub-player, which is also what a rebuild writes.
  auto source = host ? source_build_folder(editor_folder) : std::nullopt;
  // An editor in /w/build/editor looks for /w/build/player/zub-player when /w/build is a build
  // folder, and for /w/build/editor/zub-player otherwise.
  if (host) candidates.push_back(source ? *source / "player" / name : editor_folder / name);
  candidates.push_back(editor_folder / "players" / target.id / name);
  candidates.push_back(editor_folder / "../Resources/players" / target.id / name);
  candidates.push_back(editor_folder / "../share/zub/players" / target.id / name);
  const CandidateSearch searched = search_candidates(candidates);
  if (searched.found) return PlayerFound{*searched.found};
  if (searched.unreadable) return unreadable_player(fmt::format("{} player", target.name), *searched.unreadable);
  // Used only as a test of whether a build is possible; nothing is run. It succeeds under the same
  // condition that made `source` non-empty above, so the first candidate is the file the build
  // writes.
  if (host && build_player_from_source(editor_folder, false)) return PlayerBuildFromSource{candidates.front()};
  const fs::path players = editor_folder / "players" / target.id;
  // At this point no candidate matched and none was unreadable, so a plain file that exists must
  // come from another build, and if there is none the player is missing.
  if (std::none_of(candidates.begin(), candidates.end(), is_plain_file)) {
    if (host) return PlayerProblem{"zub-player is missing next to the editor. Reinstall Zub."};
    return PlayerProblem{fmt::format(
        "Zub needs its {} player to build this. Copy zub-player{} from the Zub {} release into {}, or export from "
        "Zub running on {}.",
        target.name, "", target.name, players.string(), target.name)};
  }
  return PlayerProblem{fmt::format(
      "The {} player found next to Zub was built from a different Zub version. Replace it with the zub-player from "
      "this Zub release (in {}).",
      target.name, players.string())};
}

PlayerLookup web_lookup(const fs::path& editor_folder) {
  const fs::path players = editor_folder / "players" / "web";
  auto candidates = web_player_candidates(editor_folder);
  const CandidateSearch searched = search_candidates(candidates);
  if (searched.found) return PlayerFound{*searched.found};
  if (searched.unreadable) return unreadable_player("web player", *searched.unreadable);
  // No WebAssembly build exists here, so the web player is never rebuilt.
  if (std::any_of(candidates.begin(), candidates.end(), is_plain_file))
    return PlayerProblem{fmt::format(
        "The web player (zub_web.wasm) next to Zub was built from a different Zub version. Replace it with the one "
        "from this Zub release (in {}).",
        players.string())};
  return PlayerProblem{fmt::format("Zub's web player (zub_web.wasm) is missing from {}. Reinstall Zub.", players.string())};
}

}  // namespace

// The view stops right after the id's digits, so whatever follows them in the line takes no part
// in the comparison.
std::string_view build_id_marker() { return {build_id_line, build_id_marker_length + build_id_digits}; }

// Tells three cases apart: true when the marker is in the file, false when the file lacks it or
// does not exist, and an error when the file exists but cannot be opened or read.
Result<bool> player_marker_found(const fs::path& file, std::string_view marker) {
  // An empty marker would also make `keep` below wrap around to a huge size.
  if (marker.empty()) return false;
  const auto unreadable = [](int error) { return std::unexpected(io_error(std::error_code(error, std::generic_category()))); };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return false;  // not there: nothing to read
  if (fd < 0) return unreadable(errno);
  // Pieces of 4 MiB, each searched with the marker's length less one byte of the
  // piece before, so a marker across two pieces is still found.
  constexpr std::size_t piece = std::size_t{4} << 20;
  const std::size_t keep = marker.size() - 1;
  // Room for the carried tail plus one full read, so a read placed at `held` always fits because
  // `held` never exceeds `keep`.
  std::string buffer(keep + piece, '\0');
  std::size_t held = 0;
  // Built once, outside the loop, so its skip table is reused for every piece. It refers to the
  // marker's characters, which must stay alive during the search.
  const std::boyer_moore_horspool_searcher search(marker.begin(), marker.end());
  Result<bool> found = false;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data() + held, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The errno value is captured before the close below can change it.
      found = unreadable(errno);
      break;
    }
    if (n == 0) break;
    const std::size_t size = held + static_cast<std::size_t>(n);
    auto end = buffer.begin() + static_cast<std::ptrdiff_t>(size);
    if (std::search(buffer.begin(), end, search) != end) {
      found = true;
      break;
    }
    // With a 40-byte marker the last 39 bytes move to the front and the next read lands behind
    // them. After a short read of 10 bytes all 10 are kept, so the tail grows until it is long
    // enough.
    held = std::min(keep, size);
    std::copy(end - static_cast<std::ptrdiff_t>(held), end, buffer.begin());
  }
  ::close(fd);
  return found;
}

// For callers that need only yes or no: an unreadable player counts as one that does not match.
bool player_matches_editor(const fs::path& file, std::string_view marker) {
  return player_marker_found(file, marker).value_or(false);
}

// An unreadable lock counts as not enabled. The first enabled entry with the id decides, and it
// must also be installed with a manifest and without a problem.
bool is_hook_manager_enabled(const fs::path& project) {
  auto lock = torvel::read_lock(project);
  if (!lock) return false;
  for (const torvel::Locked& entry : lock->torvel) {
    if (entry.id != "zub.hook-manager" || !entry.enabled) continue;
    auto installed = torvel::installed_torvel_entry(project, entry);
    return installed.manifest.has_value() && !installed.problem;
  }
  return false;
}

// The checks run from most to least specific. A refusal beats everything, and a Hook's export
// command beats the built-in players.
PlayerLookup find_export_player(const HookEntry& target, const fs::path& editor_folder,
                                const std::optional<fs::path>& project_folder) {
  if (target.refused) return PlayerProblem{*target.refused, true};
  // Without a project the command is offered unchecked. With a project whose Hook manager is not
  // enabled, the target falls through to the checks below, so "windows" would still get the
  // desktop lookup.
  if (target.export_command && (!project_folder || is_hook_manager_enabled(*project_folder)))
    return PlayerHookExport{*target.export_command};
  if (target.access == HookAccess::request) return PlayerRequestAccess{};
  if (target.access == HookAccess::planned) return PlayerUnsupported{target.summary};
  if (target.id == "windows" || target.id == "mac" || target.id == "linux") return desktop_lookup(target, editor_folder);
  if (target.id == "web") return web_lookup(editor_folder);
  if (target.id == "ios" || target.id == "android")
    return PlayerUnsupported{"Coming later: mobile builds need touch input and an app package step."};
  if (target.id == "steam")
    return PlayerUnsupported{
        "Steam games are regular desktop builds: export for Windows, Linux or macOS, then upload the folder with "
        "Steamworks (SteamPipe)."};
  return PlayerUnsupported{fmt::format(
      "{} builds need the platform holder's licensed SDK and developer program, which Zub can't include.",
      target.name)};
}

std::vector<fs::path> web_player_candidates(const fs::path& editor_folder) {
  return {editor_folder / "players/web/zub_web.wasm", editor_folder / "../Resources/players/web/zub_web.wasm",
          editor_folder / "../share/zub/players/web/zub_web.wasm"};
}

// Expects the editor in a direct subfolder of the build folder. The equality test covers a root
// path, which is its own parent.
std::optional<fs::path> source_build_folder(const fs::path& editor_folder) {
  fs::path build = editor_folder.parent_path();
  if (build.empty() || build == editor_folder) return std::nullopt;
  if (!is_plain_file(build / "CMakeCache.txt") || !is_real_folder(build / "player")) return std::nullopt;
  return build;
}

// Only describes the command; the caller runs it. Without a source build, and for the web player
// in every case, there is none.
std::optional<platform::Command> build_player_from_source(const fs::path& editor_folder, bool web) {
  if (web) return std::nullopt;
  auto build = source_build_folder(editor_folder);
  if (!build) return std::nullopt;
  return platform::Command{.program = projects::build_tool_program(),
                           .args = {"--build", build->string(), "--target", "zub-player"},
                           .working_dir = *build,
                           .in = platform::Stdio::null,
                           .out = platform::Stdio::pipe,
                           .err = platform::Stdio::pipe};
}

Result<fs::path> rebuild_player(const fs::path& editor_folder, bool web, const fs::path& player) {
  const std::string_view label = web ? "the web player" : "zub-player";
  auto command = build_player_from_source(editor_folder, web);
  if (!command) return fail("not running from a Zub source build");
  auto ran = platform::run(*command).with_context(
      [&] { return context_line::running_build_tool(command->program.string(), label); });
  if (!ran) return std::unexpected(ran.error());
  if (ran->status != 0) return fail("Building {} failed: {}", label, last_nonblank_line(ran->err).value_or(""));
  // A build that exits with 0 may still have left an old file or none at this path, so the marker
  // is checked afresh.
  auto matched = player_marker_found(player);
  if (!matched)
    return std::unexpected(std::move(matched.error()).context(fmt::format("the rebuilt player {} can't be read", player.string())));
  if (!*matched) return fail("the player still doesn't match the editor after rebuilding it");
  return player;
}

}  // namespace zub::editor
