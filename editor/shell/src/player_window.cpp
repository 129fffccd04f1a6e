/*
 * Starts a separate player process for the open project and turns the outcome, good or bad, into
 * one status line. open_player_window gathers the project root, the scene's state and the editor's
 * own path; start_player_window has player_beside find the program, then spawns it detached.
 * Failures end as text here, so the caller shows whatever it gets.
 */
#include "zub/editor/shell/player_window.hpp"

#include <system_error>

#include "zub/editor/state.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

bool multiplayer_test_available(std::span<const TorvelInfo> active) {
  for (const auto& t : active)
    for (const auto& p : t.permissions)
      if (p == "network.client") return true;
  return false;
}

Result<fs::path> player_beside(const std::optional<fs::path>& editor_program) {
  constexpr std::string_view missing =
      "zub-player wasn't found next to the editor. Reinstall Zub (or build it with "
      "cmake --build build --target zub-player).";
  // A bare file name such as "zub-editor" has no parent path and is refused like an unknown one,
  // so the working directory is not searched.
  if (!editor_program || !editor_program->has_parent_path()) return fail(std::string(missing));
  fs::path player = editor_program->parent_path() / platform::executable_name("zub-player");
  std::error_code ec;
  // A folder of that name does not count.
  if (!fs::is_regular_file(player, ec)) return fail(std::string(missing));
  return player;
}

std::string start_player_window(const fs::path& project, bool scene_current,
                                const std::optional<fs::path>& editor_program) {
  auto player = player_beside(editor_program);
  if (!player) return player.error().message();
  auto started = platform::spawn_detached(platform::Command{.program = *player, .args = {project.string()}});
  if (!started) return fmt::format("Couldn't start zub-player: {}", started.error().chain());
  if (scene_current) return "Opened another player window.";
  return "Opened another player window. It uses the saved scene, so save to include your latest changes.";
}

void open_player_window(EditorState& state) {
  if (!state.project) return;
  // Playing counts as current even with unsaved edits, so the advice to save appears only when
  // stopped and dirty.
  bool current = state.playing || !state.scene_is_dirty();
  state.set_status_owned(start_player_window(state.project->resources.root, current, platform::executable_path()));
}

}  // namespace zub::editor
