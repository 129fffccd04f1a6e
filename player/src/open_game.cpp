/*
 * Finds the game to run and opens it, either as a plain project folder or as a sealed package. For
 * a package, start_package begins the check and returns a GameToRun whose take waits for the
 * result and then parses the configuration. The callers differ in where they look for the package
 * and in whether they take the game at once or hand it on unfinished.
 */
#include <fstream>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "player.hpp"
#include "zub/platform/platform.hpp"

namespace zub::player {
namespace fs = std::filesystem;

std::optional<fs::path> first_project_folder(std::span<const fs::path> candidates) {
  for (const auto& c : candidates) {
    // With an error code, a candidate that can't be examined counts as having no project, where
    // the other overload would throw.
    std::error_code ec;
    if (fs::is_regular_file(c / "zub.project", ec)) return c;
  }
  return std::nullopt;
}

std::optional<fs::path> find_project_folder(const std::optional<fs::path>& argument) {
  // Returned without looking for zub.project in it, so a wrong folder shows up only when it is
  // opened.
  if (argument) return argument;
  std::vector<fs::path> candidates;
  if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
    candidates.push_back(exe->parent_path() / "game");
    candidates.push_back(exe->parent_path() / "../Resources/game");
  }
  std::error_code ec;
  // The current folder comes last, so a game lying beside the program wins over it.
  if (auto here = fs::current_path(ec); !ec) candidates.push_back(here);
  return first_project_folder(candidates);
}

Result<resource::Project> load_project_config(resource::GamePack pack) {
  resource::Resources resources = resource::resources_from_pack(std::move(pack));
  // The configuration is read through the pack's own resources, which move into the Project only
  // after the parse.
  auto text = resource::read_resource_text(resources, "zub.project");
  if (!text) return std::unexpected(text.error());
  auto config = resource::parse_project_config(*text);
  if (!config) return std::unexpected(std::move(config.error()).context("parsing zub.project"));
  return resource::Project{std::move(resources), std::move(*config)};
}

Result<resource::Project> GameToRun::take() {
  if (project_) {
    resource::Project project = std::move(*project_);
    // A moved-from optional still holds a value. Without the reset, a second take would hand out
    // an emptied project instead of failing.
    project_.reset();
    return project;
  }
  if (!arrival_) return fail("the game was taken already");
  // Emptied before the call, so the arrival runs at most once, even when it fails.
  auto arrival = std::exchange(arrival_, nullptr);
  return arrival();
}

namespace {

std::optional<fs::path> sealed_package_beside(const fs::path& folder) {
  // The folder itself is tried before ../Resources, and the first regular file is taken.
  for (const fs::path& candidate :
       {folder / export_security::sealed_package_name, folder / "../Resources" / export_security::sealed_package_name}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// The package's check started: checked whole in pieces, then the game's files read from
// it as they are asked for, so that the game is never held in memory at once. A game too
// big for this machine is an error, never an abort.
Result<GameToRun> start_package(const fs::path& package, const export_security::FilledTrustSlot& slot) {
  auto memory = [&] { return fail("not enough memory to open {}", package.string()); };
  try {
    // An error known at the start is returned here; one found by the check itself comes out of
    // wait, inside take.
    auto pending = export_security::start_sealed_game_check(package, slot.public_key, slot.mode, slot.content_key);
    if (!pending) return std::unexpected(pending.error());
    // std::function needs a callable it can copy. The shared pointer lets copies of the lambda
    // refer to one pending check.
    auto check = std::make_shared<export_security::PendingSealedGame>(std::move(*pending));
    return GameToRun([check, memory]() -> Result<resource::Project> {
      try {
        auto pack = check->wait();
        if (!pack) return std::unexpected(pack.error());
        return load_project_config(std::move(*pack));
      } catch (const std::bad_alloc&) {
        return memory();
      }
    });
  } catch (const std::bad_alloc&) {
    return memory();
  }
}

Result<fs::path> executable_folder() {
  auto exe = platform::executable_path();
  if (!exe) return fail("the path of this program could not be found");
  if (!exe->has_parent_path()) return fail("the game has no folder");
  return exe->parent_path();
}

}  // namespace

// Start and take follow each other directly, so this blocks until the check is over and yields
// either a project or the error.
Result<resource::Project> open_sealed_package(const fs::path& folder, const export_security::FilledTrustSlot& slot) {
  auto package = sealed_package_beside(folder);
  if (!package) return fail(export_security::SealError{export_security::SealError::Kind::Missing}.message());
  auto game = start_package(*package, slot);
  if (!game) return std::unexpected(game.error());
  return game->take();
}

Result<GameToRun> start_game_folder(const export_security::FilledTrustSlot& slot) {
  auto folder = executable_folder();
  if (!folder) return std::unexpected(folder.error());
  auto package = sealed_package_beside(*folder);
  if (!package) return fail(export_security::SealError{export_security::SealError::Kind::Missing}.message());
  return start_package(*package, slot);
}

Result<resource::Project> open_game_folder(const export_security::FilledTrustSlot& slot) {
  auto game = start_game_folder(slot);
  if (!game) return std::unexpected(game.error());
  return game->take();
}

}  // namespace zub::player
