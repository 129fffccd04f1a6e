#include <cstdio>

#include "zub/editor/shell/editor_main.hpp"

namespace zub::editor {

// Stand-in until the editor window lands.
int run_interactive(StartOptions, std::optional<std::filesystem::path>) {
  std::fputs("zub-editor: the editor window is not built in this version\n", stderr);
  return 1;
}

}  // namespace zub::editor
