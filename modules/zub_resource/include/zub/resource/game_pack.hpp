#pragma once
// The game pack: every file of a project in one buffer, "ZUBPACK1", a u32 count,
// then per file a u32 name length, the name, a u32 data length and the data
// (little-endian, no alignment, no index). Exports write it; the player reads it
// back into a GamePack that Resources answers every look-up from.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/resource/size_limit.hpp"

namespace zub::resource {

using Bytes = std::vector<std::uint8_t>;

// Where the bytes of a pack that is read as they are asked for come from. Reads may
// come from several threads at once.
class PackSource {
 public:
  virtual ~PackSource() = default;
  virtual std::uint64_t size() const = 0;
  // The pack's bytes [at, at + out.size()), which lie inside it.
  virtual Result<void> read(std::uint64_t at, std::span<std::uint8_t> out) const = 0;
};

// A file's bytes in a pack: its own, or read from the pack's source each time they
// are asked for.
class PackFile {
 public:
  PackFile() = default;
  PackFile(Bytes bytes) : own_(std::move(bytes)) {}
  PackFile(std::shared_ptr<const PackSource> source, std::uint64_t at, std::size_t size)
      : source_(std::move(source)), at_(at), size_(size) {}

  std::size_t size() const { return source_ ? size_ : own_.size(); }
  // Its bytes into `out`, which holds size() of them.
  Result<void> read(std::span<std::uint8_t> out) const;

  // The bytes it holds; none when they are read from a source.
  const std::uint8_t* data() const { return own_.data(); }
  auto begin() const { return own_.begin(); }
  auto end() const { return own_.end(); }
  friend bool operator==(const PackFile& a, const Bytes& b);

 private:
  Bytes own_;
  std::shared_ptr<const PackSource> source_;
  std::uint64_t at_ = 0;
  std::size_t size_ = 0;
};

// Pack name ("scenes/main.zscene") to the file's bytes. Read-only once loaded.
struct GamePack {
  std::map<std::string, PackFile, std::less<>> files;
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
// The same pack read from `source`: only its names and lengths are read now, each
// file's bytes when they are asked for.
Result<GamePack> read_game_pack_from(std::shared_ptr<const PackSource> source);

// The file a pack goes into, which holds `framing` bytes beside the pack, and that
// file's limit: a pack that would make it larger is refused before any file is read,
// naming the file and the limit.
struct PackInto {
  std::string file = "the game pack";
  std::uint64_t framing = 0;
  SizeLimit limit{std::numeric_limits<std::uint64_t>::max(), {}};
};

// What a pack of the project holds, from the files' sizes: its entries in pack order,
// each file's size, and the pack's. Refuses a file, a name or a count past what the
// format holds, and a pack over `into`'s limit, each naming the file.
struct PackPlan {
  std::vector<GamePackEntry> entries;
  std::vector<std::uint64_t> sizes;
  std::uint64_t bytes = 0;
};
Result<PackPlan> plan_game_pack(const std::filesystem::path& project, std::span<const std::filesystem::path> excluded,
                                const PackInto& into = {});

// Packs the project folder, leaving out hidden items, "build", "target" and
// "export" at any depth, and every excluded path (and the folders holding one).
Result<Bytes> write_game_pack(const std::filesystem::path& project,
                              std::span<const std::filesystem::path> excluded, const PackInto& into = {});

// Where a streamed pack goes, piece by piece.
using PackSink = std::function<Result<void>(std::span<const std::uint8_t>)>;
// The same pack handed to `sink` in pieces, each file read a piece at a time, so that
// memory stays flat whatever the files' sizes; the pack's size. A file whose size
// changes while it is packed is an error.
Result<std::uint64_t> stream_game_pack(const std::filesystem::path& project,
                                       std::span<const std::filesystem::path> excluded, const PackSink& sink,
                                       const PackInto& into = {});
// The pack of a plan made before, so that the project is walked once.
Result<std::uint64_t> stream_planned_game_pack(const PackPlan& plan, const PackSink& sink);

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
