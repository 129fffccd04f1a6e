#include "zub/editor/shell/editor_main.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace zub::editor {

int editor_main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine line = parse_command_line(args);
  switch (line.action) {
    case CommandLine::Action::help:
      std::fputs("zub-editor 0.1.5\nusage: zub-editor [project-folder]\n", stdout);
      return 0;
    case CommandLine::Action::version:
      std::fputs("zub-editor 0.1.5\n", stdout);
      return 0;
    case CommandLine::Action::run:
      break;
  }
  return run_interactive(std::move(line.options), std::move(line.project));
}

}  // namespace zub::editor
