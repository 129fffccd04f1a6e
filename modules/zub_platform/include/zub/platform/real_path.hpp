#pragma once
// Whether a path lies inside a folder, told by where it really leads: every link
// followed wherever it stands in the path, and each `..` taken after the link before
// it, as the system takes it. The spelling proves nothing: with `bin -> /usr/bin`,
// `bin/env` is a program outside the folder though it names no `..` and no link.
//
//   auto real = platform::real_path_inside(hook_folder / command, hook_folder);
//   if (!real) return std::unexpected(real.error());  // "… leads to …, outside …"
//   run(*real);

#include <filesystem>

#include "zub/core/error.hpp"

namespace zub::platform {

// Where `path` really leads: absolute, each link followed (also one whose target is
// missing), `.` and `..` resolved. Parts that do not exist yet are kept as spelled, so
// a file about to be made has a real path too. Fails on a loop of links or a part the
// system cannot look at.
Result<std::filesystem::path> real_path(const std::filesystem::path& path);

// Whether `path` is `root` or lies below it, part by part. Both must already be real
// paths; on its own this is only the cheap first refusal.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

// The real location of `path` when it is, or lies inside, the real location of `root`;
// otherwise an error naming the path, where it leads and the folder.
Result<std::filesystem::path> real_path_inside(const std::filesystem::path& path,
                                               const std::filesystem::path& root);

}  // namespace zub::platform
