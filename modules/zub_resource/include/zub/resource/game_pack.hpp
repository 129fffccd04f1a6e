#pragma once
// The game pack: every file of a project in one buffer, "ZUBPACK1", a u32 count,
// then per file a u32 name length, the name, a u32 data length and the data
// (little-endian, no alignment, no index). Exports write it; the player reads it
// back into a GamePack that Resources answers every look-up from.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::resource {

using Bytes = std::vector<std::uint8_t>;

// Pack name ("scenes/main.zscene") to the file's bytes. Read-only once loaded.
struct GamePack {
  std::map<std::string, Bytes, std::less<>> files;
};

// One file found by the writer's walk: its pack name and where it lies on disk.
struct GamePackEntry {
  std::string name;
  std::filesystem::path path;
};

inline constexpr std::string_view game_pack_magic = "ZUBPACK1";

// False for the empty name, a leading '/', any '\' or ':', and for a part between
// slashes that is empty, "." or "..": such a name could point outside the game's
// folder on some platform.
bool pack_name_is_safe(std::string_view name);

// Parses a whole pack. Trailing bytes after the last entry are ignored.
Result<GamePack> read_game_pack(std::span<const std::uint8_t> bytes);

// Packs the project folder, leaving out hidden items, "build", "target" and
// "export" at any depth, and every excluded path (and the folders holding one).
Result<Bytes> write_game_pack(const std::filesystem::path& project,
                              std::span<const std::filesystem::path> excluded);

// The writer's walk of one folder below `root`; `excluded` holds canonical paths.
Result<void> collect_pack_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                std::span<const std::filesystem::path> excluded,
                                std::vector<GamePackEntry>& out);

// The one warning for a special file (FIFO, socket, device) that an export leaves
// out, whichever way it takes the project: reading one would block or never end.
void warn_special_file_left_out(const std::filesystem::path& path);

// How an export takes one entry of the project folder, whichever way it walks it: a
// file or folder at its real path, or left out: a link whose real path lies outside
// the project (a note), and with the special files' warning a link whose target is
// missing or whose links loop. `real_root` is the project folder's real path.
enum class EntryUse : std::uint8_t { file, folder, left_out };
struct ExportedEntry {
  EntryUse use = EntryUse::left_out;
  std::filesystem::path real{};
};
ExportedEntry exported_entry(const std::filesystem::directory_entry& entry, const std::filesystem::path& real_root);

}  // namespace zub::resource
