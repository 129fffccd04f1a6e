#pragma once
// Rewriting a whole file so that a crash leaves either the old bytes or the new ones.
// The bytes go to a fresh hidden sibling ".<name>.<16 hex digits>.tmp", created with
// O_EXCL | O_NOFOLLOW so that nothing placed there beforehand (a link to somewhere
// else, another user's file) is written through or reused; the sibling is flushed to
// disk and then renamed over the file. A failure removes the sibling and leaves the
// file as it was.
//
//   if (auto ok = platform::replace_file(project / "torvels.lock", text); !ok) ...
//   platform::replace_file(token_file, token, 0600);  // exactly these bits, also while written

#include <cstddef>
#include <filesystem>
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

// Whether a file name is one of replace_file's temporary siblings, which only an
// interrupted write leaves behind.
bool is_replace_sibling(std::string_view file_name);

// The longest file name, in bytes, whose temporary sibling still fits the system's
// limit on a name (255 bytes).
std::size_t longest_replaceable_name();

}  // namespace zub::platform
