/*
 * Works out where the open project's secrets file lies, giving nothing without a project or a
 * platform settings directory.
 */
#include "zub/editor/torvel_secrets.hpp"

#include "zub/platform/platform.hpp"
#include "zub/torvel/settings.hpp"

namespace zub::editor {

std::optional<std::filesystem::path> secret_settings_path(const EditorState& state) {
  if (!state.project) return std::nullopt;
  auto settings = platform::settings_dir();
  if (!settings) return std::nullopt;
  return torvel::secrets_file_path(*settings, state.project->resources.root);
}

}  // namespace zub::editor
