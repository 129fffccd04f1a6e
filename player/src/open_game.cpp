#include <fstream>
#include <new>
#include <system_error>

#include "player.hpp"
#include "zub/platform/platform.hpp"

namespace zub::player {
namespace fs = std::filesystem;

std::optional<fs::path> first_project_folder(std::span<const fs::path> candidates) {
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(c / "zub.project", ec)) return c;
  }
  return std::nullopt;
}

std::optional<fs::path> find_project_folder(const std::optional<fs::path>& argument) {
  if (argument) return argument;
  std::vector<fs::path> candidates;
  if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
    candidates.push_back(exe->parent_path() / "game");
    candidates.push_back(exe->parent_path() / "../Resources/game");
  }
  std::error_code ec;
  if (auto here = fs::current_path(ec); !ec) candidates.push_back(here);
  return first_project_folder(candidates);
}

Result<resource::Project> load_project_config(resource::GamePack pack) {
  resource::Resources resources = resource::resources_from_pack(std::move(pack));
  auto text = resource::read_resource_text(resources, "zub.project");
  if (!text) return std::unexpected(text.error());
  auto config = resource::parse_project_config(*text);
  if (!config) return std::unexpected(std::move(config.error()).context("parsing zub.project"));
  return resource::Project{std::move(resources), std::move(*config)};
}

namespace {

Result<resource::Project> open_package_file(const fs::path& package, const export_security::FilledTrustSlot& slot) {
  // Checked whole in pieces, then the game's files read from it as they are asked for,
  // so that the game is never held in memory at once.
  auto pack = export_security::open_sealed_game_file(package, slot.public_key, slot.mode, slot.content_key);
  if (!pack) return std::unexpected(pack.error());
  return load_project_config(std::move(*pack));
}

}  // namespace

Result<resource::Project> open_sealed_package(const fs::path& folder, const export_security::FilledTrustSlot& slot) {
  using export_security::SealError;
  fs::path package;
  for (const fs::path& candidate :
       {folder / export_security::sealed_package_name, folder / "../Resources" / export_security::sealed_package_name}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      package = candidate;
      break;
    }
  }
  if (package.empty()) return fail(SealError{SealError::Kind::Missing}.message());
  // A game too big for this machine is an error, never an abort.
  try {
    return open_package_file(package, slot);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to open {}", package.string());
  }
}

Result<resource::Project> open_game_folder(const export_security::FilledTrustSlot& slot) {
  auto exe = platform::executable_path();
  if (!exe) return fail("the path of this program could not be found");
  if (!exe->has_parent_path()) return fail("the game has no folder");
  return open_sealed_package(exe->parent_path(), slot);
}

}  // namespace zub::player
