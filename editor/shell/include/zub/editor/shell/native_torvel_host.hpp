#pragma once
// The editor process as the host of a native Torvel editor
// ("zub-editor --native-torvel-host ...").

#include <span>
#include <string>

namespace zub::editor {

// Runs the native host with the arguments after the switch; the process's exit status.
int run_native_torvel_host(std::span<const std::string> args);

}  // namespace zub::editor
