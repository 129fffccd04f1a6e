#pragma once
// Writing the Torvel files: new files that must not be there yet, and folders that
// must be real folders, not links to somewhere else. Rewrites of whole files go
// through platform::replace_file.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::torvel {

// Where `path` really leads, when that lies inside `root` (the project, or the folder
// a package is unpacked into); else the inside-check's "X leads to Y, outside ROOT"
// under "{doing} {path}". Every file of a project's Torvels is read and written at the
// location this gives: a planted link must lead nothing outside the project.
Result<std::filesystem::path> real_path_in(const std::filesystem::path& path, const std::filesystem::path& root,
                                           std::string_view doing);

// Writes a new file; fails when something is there already.
Result<void> write_new_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Nothing there, or a folder that is not a symbolic link; else "{} is a symbolic link"
// or "{} is not a folder". Writing through a linked folder would put files outside it.
Result<void> refuse_linked_folder(const std::filesystem::path& folder);
// Creates the folder (parents included) and refuses it when it is a link or no folder.
Result<void> create_real_folder(const std::filesystem::path& folder);

// Whether anything, a dangling link included, is at the path.
bool exists_at(const std::filesystem::path& path);
// Removes a file or a folder with everything inside; nothing there is fine.
Result<void> remove_everything(const std::filesystem::path& path);

}  // namespace zub::torvel
