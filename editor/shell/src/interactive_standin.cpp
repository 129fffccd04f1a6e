#include "zub/editor/shell/editor_main.hpp"

namespace zub::editor {

// Stand-in until the editor window lands.
int run_interactive(StartOptions, std::optional<std::filesystem::path>, EditorState, EditorUi) {
  return finish_interactive_run(1, Error("the editor window is not built in this version"));
}

}  // namespace zub::editor
