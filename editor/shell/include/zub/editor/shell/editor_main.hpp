#pragma once
// The editor program's entry and its interactive run.

#include <filesystem>
#include <optional>

#include "zub/editor/shell/start_options.hpp"

namespace zub::editor {

// The whole program: picks one of the run paths and returns the exit status.
int editor_main(int argc, char** argv);

// Opens the editor window and runs it until it closes; returns the exit status.
int run_interactive(StartOptions options, std::optional<std::filesystem::path> project);

}  // namespace zub::editor
