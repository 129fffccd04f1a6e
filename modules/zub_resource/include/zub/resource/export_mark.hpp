#pragma once
// The mark by which a later run knows a folder as one Zub wrote: `.zub-export` in the
// folder, listing every entry the run wrote with its size and SHA-256. Exports, the
// project's Torvel folders and the Hook store's folders all carry it, and a folder is
// replaced or removed only when everything in it is on that list, unchanged; a file a
// user can copy (the licence text, an install record) proves nothing.
//
//   zub-export 1
//   d - - game
//   f 1083 9f86d0…  game/main.zscene
//   i 2049:1311 1767096000123456789:1767096000123456789 game/main.zscene
//
// Names are written with '%', control characters and line breaks as %XX. An "i" line
// gives where a file stood when it was hashed (device:inode, modified:changed in
// nanoseconds): a file that still stands so is unchanged, for every write moves its
// change time, so a check reads only the files that moved. A run that is
// still writing its folder marks it with the header alone and "zub-export 1 partial":
// the folder is one Zub made new and is writing, its content not yet listed.

#include <filesystem>
#include <string>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::resource {

// The mark's name, inside the marked folder.
inline constexpr std::string_view export_mark_file = ".zub-export";

// Lists every entry below `folder` (links are listed, not followed) into a fresh mark;
// a mark already there (a Hook's program or a package may leave one) is replaced.
Result<void> write_export_mark(const std::filesystem::path& folder);
// The mark of a folder this run has just made new and is about to write into.
Result<void> write_partial_export_mark(const std::filesystem::path& folder);

// Whether an export may replace `folder`: an empty folder, or one whose every entry its
// mark lists with the same size and hash. Refuses a folder holding zub.project, and
// names the first entry that is not an earlier export's. With `partial_allowed` (an
// export's own staging place) a partial mark also passes.
Result<void> check_earlier_export(const std::filesystem::path& folder, bool partial_allowed = false);

// The entries of `folder` that its mark does not list as they are, named relative to
// it, in walk order: an added file or folder (not looked into), a changed one. An
// error "{folder} has no list of what Zub wrote there" when it has no mark of a
// finished run, or the error of reading it.
Result<std::vector<std::string>> entries_zub_did_not_write(const std::filesystem::path& folder);

// For a store about to replace or remove `folder` (`doing`: "replace", "remove"):
// nothing when every entry is listed by its mark, else "{folder} holds {names}, which
// Zub didn't write there, so Zub won't {doing} it. Move them out of the folder first."
// (at most five names, shown as data) or "{why}, so Zub won't {doing} it. Move that
// folder first."
Result<void> check_zub_wrote_all(const std::filesystem::path& folder, std::string_view doing);

}  // namespace zub::resource
