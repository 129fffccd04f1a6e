#pragma once
// What the shell reads of the project's installed Torvels: the listing comes from
// zub_torvel (torvels.lock), native verification from its native check.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/native.hpp"

namespace zub::editor {

// What verify_native_torvel reports of an installed Torvel that matches its lock entry.
struct NativeTorvel {
  std::filesystem::path program;
  std::string version;
  std::string sha256;
  // The verified copy that `program` lies in; it is deleted when the last holder goes.
  std::shared_ptr<const torvel::VerifiedNative> verified;
};

// The native-code Yes/No box: true for Yes; nothing when no box could be shown.
using ConfirmNativeFn = std::function<std::optional<bool>(std::string_view title, std::string_view text)>;

// torvel::verify_native_torvel in the shell's form. A package the user has not trusted
// (its signing key is none the user installed it with from the registry, and it was
// not accepted before) runs only when `confirm` answers Yes, which is remembered by
// the package's SHA-256; otherwise the refusal names the key. `stop` ends the check.
Result<NativeTorvel> verify_native_torvel(const std::filesystem::path& project, std::string_view id,
                                          const ConfirmNativeFn& confirm, std::stop_token stop = {});


using VerifyNativeTorvelFn =
    std::function<Result<NativeTorvel>(const std::filesystem::path& canonical_project, std::string_view id,
                                       const ConfirmNativeFn& confirm, std::stop_token stop)>;
using InstalledTorvelsFn =
    std::function<Result<std::vector<torvel::InstalledTorvel>>(const std::filesystem::path& project)>;

}  // namespace zub::editor
