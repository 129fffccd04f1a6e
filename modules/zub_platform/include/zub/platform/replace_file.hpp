#pragma once
// Rewriting a whole file so that a crash leaves either the old bytes or the new ones.
// The bytes go to a fresh hidden sibling ".<name>.<16 hex digits>.tmp" (the name cut
// short when the whole would pass the system's 255 bytes), created with
// O_EXCL | O_NOFOLLOW so that nothing placed there beforehand (a link to somewhere
// else, another user's file) is written through or reused; the sibling is flushed to
// disk and then renamed over the file. A failure removes the sibling and leaves the
// file as it was.
//
//   if (auto ok = platform::replace_file(project / "torvels.lock", text); !ok) ...
//   platform::replace_file(token_file, token, 0600);  // exactly these bits, also while written

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::platform {

// `mode`: the new file's permission bits exactly; none keeps those of the file being
// replaced, or gives a new file 0666 less the umask. The folder must exist. The error
// is the system's text, without a context line.
Result<void> replace_file(const std::filesystem::path& path, std::span<const std::byte> bytes,
                          std::optional<unsigned> mode = std::nullopt);
Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          std::optional<unsigned> mode = std::nullopt);

// A file's identity, size and times as the system keeps them. Every write to a file
// moves its change time on, and no program can set it back.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file `path` leads to (links followed); none when nothing
// is there, it is no regular file, or it cannot be asked.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The change time a file made now beside `path` (in its folder, which must exist)
// would be given: every write from now on is timed so or later. None where no such
// file can be made.
std::optional<std::int64_t> file_clock_now(const std::filesystem::path& path);

// replace_file for bytes made while they are written: `fill` hands them to its `put`
// in order, and the disk starts on each piece while the next is made. A failure of
// `fill` (its own, or one `put` gave it) removes the sibling and is returned.
// Gives the new file's stamp when nothing but this write can have reached it: its
// last byte is timed before the rename, so any later write changes its modification
// time. None when that cannot be told (the file system's clock did not move between
// them, or the file was written again since).
using PutBytes = std::function<Result<void>(std::span<const std::byte>)>;
Result<std::optional<FileStamp>> replace_file_in_pieces(const std::filesystem::path& path,
                                                        const std::function<Result<void>(const PutBytes&)>& fill,
                                                        std::optional<unsigned> mode = std::nullopt);

// Whether a file name is one of replace_file's temporary siblings, which only an
// interrupted write leaves behind.
bool is_replace_sibling(std::string_view file_name);

// The longest file name, in bytes, replace_file can write: the system's limit on a
// name (255 bytes); the sibling of a long name takes a shortened one.
std::size_t longest_replaceable_name();

}  // namespace zub::platform
