#pragma once
// What the shell reads of the project's installed Torvels: the listing comes from
// zub_torvel (torvels.lock); native verification is still passed in by callers.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::editor {

// What verify_native_torvel reports of an installed Torvel that matches its lock entry.
struct NativeTorvel {
  std::filesystem::path program;
  std::string version;
  std::string sha256;
};

// One entry of the project's installed Torvel list.
struct InstalledTorvel {
  std::string id;
  bool enabled = false;
  std::vector<std::string> permissions;
  // Set when the manifest is unreadable or names another id.
  std::optional<std::string> problem;
};

using VerifyNativeTorvelFn =
    std::function<Result<NativeTorvel>(const std::filesystem::path& canonical_project, std::string_view id)>;
using InstalledTorvelsFn = std::function<Result<std::vector<InstalledTorvel>>(const std::filesystem::path& project)>;

}  // namespace zub::editor
