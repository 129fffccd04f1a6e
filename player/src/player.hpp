#pragma once
// The start of zub-player: information options, the choice between the windowed
// and the headless screenshot run, finding and opening the game, and the one-line
// failure report with its exit code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/export_security/trust_slot.hpp"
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
std::optional<std::filesystem::path> first_project_folder(std::span<const std::filesystem::path> candidates);

// The game a run is handed: at hand (a project folder), or a sealed game whose whole
// check runs beside the run's engine start-up. `take` waits for it; nothing of a sealed
// game is handed out before its check has passed.
class GameToRun {
 public:
  GameToRun(resource::Project project) : project_(std::move(project)) {}
  explicit GameToRun(std::function<Result<resource::Project>()> arrival) : arrival_(std::move(arrival)) {}
  bool at_hand() const { return project_.has_value(); }
  // Once.
  Result<resource::Project> take();

 private:
  std::optional<resource::Project> project_;
  std::function<Result<resource::Project>()> arrival_;
};

// A sealed game: game.zubseal beside this program (or in ../Resources), checked
// against the filled trust slot, its pack and the configuration inside it.
Result<resource::Project> open_game_folder(const export_security::FilledTrustSlot& slot);
// The same, its whole check started on a thread of its own.
Result<GameToRun> start_game_folder(const export_security::FilledTrustSlot& slot);
// The same for the package beside `folder`.
Result<resource::Project> open_sealed_package(const std::filesystem::path& folder,
                                              const export_security::FilledTrustSlot& slot);
// The Project of a pack: Resources rooted at "/game" and the pack's zub.project.
Result<resource::Project> load_project_config(resource::GamePack pack);

// The runs the game is handed to. Each starts the engine (device, renderer) while a
// sealed game is checked, and builds the game's world once it is there.
Result<void> run_windowed(GameToRun game);
Result<void> run_screenshot(GameToRun game, const ScreenshotSettings& settings);

// The whole program; returns the process exit code. `args` excludes the program name.
int run_player(std::span<const std::string> args);

}  // namespace zub::player
