#include <cstdio>

#include "zub/editor/shell/native_torvel_host.hpp"

namespace zub::editor {

// Stand-in until native Torvel editors can be hosted; loads nothing.
int run_native_torvel_host(std::span<const std::string>) {
  std::fputs("zub-editor: native Torvel editors are not built in this version\n", stderr);
  return 1;
}

}  // namespace zub::editor
