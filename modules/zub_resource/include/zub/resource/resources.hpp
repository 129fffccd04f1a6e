#pragma once
// Resources: the one place where a resource path ("scripts/player.x") becomes
// bytes. Without a game pack a path names a file below the project folder and a
// path that would leave it is refused; while a pack is held, every read is
// answered from the pack alone and every write is refused.
//
// Resource paths follow the Windows rules on every platform, so a project acts
// the same everywhere: '\' separates folders like '/', and drive prefixes, roots
// and network names are refused.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/game_pack.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::resource {

struct Resources {
  static constexpr std::string_view type_name = "zub_resource::Resources";

  // The project folder; may be relative, and empty stands for the current folder.
  std::filesystem::path root;
  // Present while the game runs from a game pack; never changed once held.
  std::shared_ptr<const GamePack> pack;

  bool holds_pack() const { return pack != nullptr; }

  // Same folder (component by component) and the very same pack object, or neither holds one.
  friend bool operator==(const Resources& a, const Resources& b);
};

inline bool resources_equal(const Resources& a, const Resources& b) { return a == b; }

// An opened project or game.
struct Project {
  Resources resources;
  ProjectConfig config;
};

// A decoded image: 8-bit RGBA, rows from the top, no gaps.
struct ResourceImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// A Resources value over a pack, with the root "/game".
Resources resources_from_pack(GamePack pack);

// The file below the project folder that a resource path names. The pack is not consulted.
Result<std::filesystem::path> resolve_resource_path(const Resources& res, std::string_view path);

// The same file, for a reader: refused with "the link points outside the project" when
// a link (of the file or of a folder on its way) leads out of the project folder.
Result<std::filesystem::path> resolve_resource_for_reading(const Resources& res, std::string_view path);

// The entry itself that a resource path names, for renaming or deleting it: a link
// there is the link, not what it leads to, but the folder it stands in must really lie
// inside the project ("… leads to …, outside …" when a folder on its way leads out).
Result<std::filesystem::path> resolve_resource_entry(const Resources& res, std::string_view path);

// What a resource path names, for telling one file from two: in a pack the entry's
// name, in the folder the file's device and inode (platform::file_identity: spellings,
// symbolic and hard links of one file agree); for a file that is not there, the
// path it would have (or the path as written when it does not resolve). Never fails.
// Every cache of project files is keyed by it.
std::string resource_identity(const Resources& res, std::string_view path);

// Nothing when no pack is held; else the pack's entry or an error.
std::optional<Result<const PackFile*>> resource_lookup(const Resources& res, std::string_view path);

// Folder reads refuse a file whose link leads out of the project (see above).
Result<Bytes> read_resource_bytes(const Resources& res, std::string_view path);
Result<std::string> read_resource_text(const Resources& res, std::string_view path);
// Decoded by decode_image (image_decode.hpp) with its limits.
Result<ResourceImage> read_resource_image(const Resources& res, std::string_view path);

// Never fail: whatever goes wrong gives false or nothing.
bool resource_exists(const Resources& res, std::string_view path);
std::optional<std::filesystem::file_time_type> resource_modified_time(const Resources& res, std::string_view path);

// Replaces the file (through a temporary sibling), creating its missing folders.
// Refused while a pack is held and when the target would lie outside the project
// folder, also through a symbolic link.
Result<void> write_resource(const Resources& res, std::string_view path, std::span<const std::uint8_t> bytes);
Result<void> write_resource(const Resources& res, std::string_view path, std::string_view text);
// The same for bytes made while they are written: `fill` hands them to its `put` in
// order. Gives the new file's stamp when it tells the file apart from any later
// write (platform::replace_file_in_pieces).
Result<std::optional<platform::FileStamp>> write_resource_in_pieces(
    const Resources& res, std::string_view path, const std::function<Result<void>(const platform::PutBytes&)>& fill);

// Removes what interrupted writes left in the project folder: temporary siblings of the
// writer above, regular files only, none written to for `idle` or longer (a running
// write keeps touching its file). Links, dot folders and nested projects are not
// entered. The resource paths of the removed files; nothing while a pack is held.
std::vector<std::string> remove_stale_temporary_files(const Resources& res,
                                                      std::chrono::seconds idle = std::chrono::seconds(30));

// Resource paths of the files with that extension (without the dot, any letter case),
// or of every file; sorted by bytes.
std::vector<std::string> list_resources(const Resources& res, std::optional<std::string_view> extension = {});

// The resource path of a file below the project folder, or nothing.
std::optional<std::string> project_relative_path(const Resources& res, const std::filesystem::path& file);

// A project folder, or the zub.project file inside one.
Result<Project> open_project_folder(const std::filesystem::path& path);
Result<Project> create_project(const std::filesystem::path& folder, std::string_view title);
Result<void> save_project_config(const Project& project);
Result<void> write_project_config_file(const ProjectConfig& config, const std::filesystem::path& file);

}  // namespace zub::resource
