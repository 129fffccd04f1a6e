/*
 * Turns the command line into one run of the player and an exit code. Information options are
 * answered first and return at once. Otherwise the trust slot decides where the game comes from: a
 * filled slot means the sealed package, none means a project folder. The opened game goes to the
 * windowed run, or to the screenshot run when --screenshot stands anywhere in the arguments, and a
 * failure of either step ends in the same report.
 */
#include "player.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "zub/build_id.hpp"
#include "zub/core/log.hpp"
#include "zub/platform/platform.hpp"

namespace zub::player {
namespace fs = std::filesystem;

namespace {

void print_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// The value after the first occurrence of `option`, when there is one.
std::optional<std::string_view> option_value(std::span<const std::string> args, std::string_view option) {
  auto it = std::find(args.begin(), args.end(), option);
  // An option standing last has no value, so a closing "--screenshot" falls back to
  // screenshot.png.
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return std::string_view(*(it + 1));
}

}  // namespace

std::optional<std::uint32_t> parse_count(std::string_view text) {
  // Only one sign is dropped: "+30" gives 30, "++30" fails at the second plus, and "+" alone is
  // empty and fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit sum can't wrap. "4294967296" is refused at its last digit.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

ScreenshotSettings screenshot_settings(std::span<const std::string> args) {
  ScreenshotSettings s;
  if (std::find(args.begin(), args.end(), "--screenshot") != args.end())
    s.path = std::string(option_value(args, "--screenshot").value_or("screenshot.png"));
  if (auto v = option_value(args, "--frames"))
    if (auto n = parse_count(*v)) s.frames = *n;
  if (auto v = option_value(args, "--size")) {
    std::size_t x = v->find('x');
    if (x != std::string_view::npos) {
      auto w = parse_count(v->substr(0, x)), h = parse_count(v->substr(x + 1));
      // Both numbers must parse or neither is used: "640x480" sets both, while "640x" keeps 1280
      // by 720. In "640x480x2" the second part is "480x2", which fails as well.
      if (w && h) s.width = *w, s.height = *h;
    }
  }
  return s;
}

int run_player(std::span<const std::string> args) {
  log::init();

  // Only the first argument can be an information option; these answer before anything is read.
  std::string_view first = args.empty() ? std::string_view() : std::string_view(args.front());
  std::string version_line = fmt::format("zub-player {}", engine_version);
  if (first == "-h" || first == "--help") {
    print_line(stdout, version_line);
    print_line(stdout, "usage: zub-player [project-folder]");
    return exit_ok;
  }
  if (first == "-V" || first == "--version") {
    print_line(stdout, version_line);
    return exit_ok;
  }
  if (first == "--build-id") {
    print_line(stdout, build_id());
    return exit_ok;
  }
  const auto slot = export_security::read_trust_slot();
  if (first == "--protection") {
    // A program without a filled slot reports the name of level 0.
    std::uint8_t mode = slot ? slot->mode : 0;
    print_line(stdout, export_security::protection_name(static_cast<export_security::ProtectionLevel>(mode)));
    return exit_ok;
  }

  if (std::find(args.begin(), args.end(), "--screenshot") == args.end()) {
    // Result needs a starting value; both branches below replace it or return.
    Result<GameToRun> project = fail("no project");
    if (slot) {
      // With a filled slot the arguments are not searched for a folder: the package beside the
      // program is the only game it runs.
      project = start_game_folder(*slot);
    } else {
      std::optional<fs::path> argument;
      if (!args.empty()) argument = fs::path(args.front());
      auto folder = find_project_folder(argument);
      if (!folder) {
        print_line(stderr, "zub-player: no project found. Pass a folder containing zub.project.");
        return exit_no_project;
      }
      auto opened = resource::open_project_folder(*folder);
      project = opened ? Result<GameToRun>(GameToRun(std::move(*opened))) : Result<GameToRun>(std::unexpected(opened.error()));
    }
    // An error from opening skips the run and is passed on as its result, so one block reports
    // both.
    Result<void> run = project ? run_windowed(std::move(*project)) : Result<void>(std::unexpected(project.error()));
    if (!run) {
      log::get("zub_player")->error("{}", run.error().chain());
      print_line(stderr, (slot ? "This game can't start: " : "zub-player: ") + run.error().chain());
      // A sealed game's failure exits with 3 and a project folder's with 1, so a caller can tell
      // them apart.
      return slot ? exit_sealed_failure : exit_failure;
    }
    return exit_ok;
  }

  ScreenshotSettings settings = screenshot_settings(args);
  // Unlike in the windowed run, this text is the report when no folder is found, and the exit code
  // is then 1 instead of 2.
  Result<GameToRun> project = fail("no project found");
  if (slot) {
    project = start_game_folder(*slot);
  } else {
    std::optional<fs::path> argument;
    // In "game --screenshot a.png" the folder is game. When an option comes first, the usual
    // places are searched instead.
    if (!args.empty() && !first.starts_with("--")) argument = fs::path(args.front());
    if (auto folder = find_project_folder(argument)) {
      auto opened = resource::open_project_folder(*folder);
      project = opened ? Result<GameToRun>(GameToRun(std::move(*opened))) : Result<GameToRun>(std::unexpected(opened.error()));
    }
  }
  Result<void> run = project ? run_screenshot(std::move(*project), settings) : Result<void>(std::unexpected(project.error()));
  if (!run) {
    print_line(stderr, "zub-player: " + run.error().chain());
    return exit_failure;
  }
  print_line(stdout, "screenshot written to " + settings.path);
  return exit_ok;
}

}  // namespace zub::player
