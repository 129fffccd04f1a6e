#pragma once
// Play in another window: the player program beside the editor, started on the
// open project as a process of its own that the editor never waits for.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/shell/torvel_services.hpp"

namespace zub::editor {

struct EditorState;

// True when one of the project's installed Torvels declares the permission
// "network.client" (exact text).
bool multiplayer_test_available(std::span<const TorvelInfo> active);

// The player program in the folder of `editor_program`, or the status line that
// says it is missing.
Result<std::filesystem::path> player_beside(const std::optional<std::filesystem::path>& editor_program);

// Starts the player beside `editor_program` with the project folder as its only
// argument; returns the status line. `scene_current`: playing, or the scene
// equals its saved copy.
std::string start_player_window(const std::filesystem::path& project, bool scene_current,
                                const std::optional<std::filesystem::path>& editor_program);

// With a project open: starts the player beside the running editor and reports on
// the status line.
void open_player_window(EditorState& state);

}  // namespace zub::editor
