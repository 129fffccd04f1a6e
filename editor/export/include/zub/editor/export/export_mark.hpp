#pragma once
// The mark by which a later export knows a folder as one Zub wrote: `.zub-export` in
// the folder, listing every entry the run wrote with its size and SHA-256. A folder
// is replaced only when everything in it is on that list, unchanged; a file a user
// can copy (the licence text) proves nothing.
//
//   zub-export 1
//   d - - game
//   f 1083 9f86d0…  game/main.zscene
//   i 2049:1311 1767096000123456789:1767096000123456789 game/main.zscene
//
// Names are written with '%', control characters and line breaks as %XX. An "i" line
// gives where a file stood when it was hashed (device:inode, modified:changed in
// nanoseconds): a file that still stands so is unchanged, for every write moves its
// change time, so a check reads only the files that moved.

#include <filesystem>

#include "zub/core/error.hpp"

namespace zub::editor {

// The mark's name, inside the exported folder.
inline constexpr std::string_view export_mark_file = ".zub-export";

// Lists every entry below `folder` (links are listed, not followed) into a fresh mark;
// a mark already there (a Hook's program may leave one) is replaced.
Result<void> write_export_mark(const std::filesystem::path& folder);

// Whether an export may replace `folder`: an empty folder, or one whose every entry its
// mark lists with the same size and hash. Refuses a folder holding zub.project, and
// names the first entry that is not an earlier export's.
Result<void> check_earlier_export(const std::filesystem::path& folder);

}  // namespace zub::editor
