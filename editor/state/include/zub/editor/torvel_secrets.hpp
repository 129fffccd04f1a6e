#pragma once
// Where the open project's secret Torvel settings live on this machine.

#include <filesystem>
#include <optional>

#include "zub/editor/state.hpp"

namespace zub::editor {

// torvel::secrets_file_path of the settings folder and the open project folder as the
// editor holds it; none without a project or a settings folder.
std::optional<std::filesystem::path> secret_settings_path(const EditorState& state);

}  // namespace zub::editor
