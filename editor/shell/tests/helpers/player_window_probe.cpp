// Runs the play-in-another-window start from wherever this program is copied and
// prints the status line, so a test can place a fake zub-player beside it.
#include <cstdio>

#include "zub/editor/shell/player_window.hpp"
#include "zub/platform/platform.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto status = zub::editor::start_player_window(argv[1], argc < 3, zub::platform::executable_path());
  std::printf("%s\n", status.c_str());
  return 0;
}
