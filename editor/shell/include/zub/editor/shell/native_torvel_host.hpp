#pragma once
// The editor run as the host of one native Torvel's editor
// (`zub-editor --native-torvel-host <project> <torvel id>`).

#include <functional>
#include <span>
#include <string>

#include "zub/editor/shell/torvel_services.hpp"

namespace zub::editor {

struct NativeTorvelHost {
  VerifyNativeTorvelFn verify_native_torvel;
  // Loads the verified program and runs its editor; the exit status.
  std::function<Result<int>(const NativeTorvel&)> run_verified;

  NativeTorvelHost();
};

// `args`: the project folder and the Torvel id. The Torvel's code is loaded only
// after verify_native_torvel has accepted it against the project's lock entry.
// 0 when its editor ran and ended normally; 1 after printing the failure.
int run_native_torvel_host(std::span<const std::string> args, const NativeTorvelHost& host);

}  // namespace zub::editor
