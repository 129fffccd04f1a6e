#pragma once
// The start of zub-player: information options, the choice between the windowed
// and the headless screenshot run, finding and opening the game, and the one-line
// failure report with its exit code.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::player {

inline constexpr std::string_view engine_version = "0.1.5";

enum ExitCode : int { exit_ok = 0, exit_failure = 1, exit_no_project = 2, exit_sealed_failure = 3 };

struct ScreenshotSettings {
  std::string path = "screenshot.png";
  std::uint32_t frames = 30;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  friend bool operator==(const ScreenshotSettings&, const ScreenshotSettings&) = default;
};

// An optional '+', then one or more ASCII digits, at most 4294967295; nothing else.
std::optional<std::uint32_t> parse_count(std::string_view text);

// The screenshot options, each taken at its first occurrence; bad values fall back to the defaults.
ScreenshotSettings screenshot_settings(std::span<const std::string> args);

// The folder argument unchanged, else the first of <exe>/game, <exe>/../Resources/game
// and the current folder that holds a regular file zub.project.
std::optional<std::filesystem::path> find_project_folder(const std::optional<std::filesystem::path>& argument);

// The runs the opened game is handed to.
Result<void> run_windowed(resource::Project project);
Result<void> run_screenshot(resource::Project project, const ScreenshotSettings& settings);

// The whole program; returns the process exit code. `args` excludes the program name.
int run_player(std::span<const std::string> args);

}  // namespace zub::player
