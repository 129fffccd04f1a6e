#pragma once
// The file extensions Zub imports, by group (lower case, without the dot), in the
// order the import dialog lists them.

#include <span>
#include <string_view>

#include "zub/script/extensions.hpp"

namespace zub::editor::import_kinds {

inline constexpr std::string_view sounds[] = {"wav", "mp3", "ogg", "oga", "flac", "aac", "m4a"};
inline constexpr std::string_view images[] = {"png", "jpg", "jpeg", "webp", "gif", "bmp", "ico", "tif", "tiff",
                                              "tga", "dds", "hdr", "pnm", "pbm", "pgm", "ppm", "qoi", "svg"};
inline constexpr std::string_view videos[] = {"mp4", "m4v", "webm", "mov", "avi", "mkv", "mpeg", "mpg", "ogv", "wmv"};
inline constexpr std::string_view data[] = {"txt", "md",  "json", "toml", "csv", "tsv",
                                            "xml", "yaml", "yml", "ini",  "log"};
inline constexpr std::string_view models[] = {"obj", "glb", "gltf", "fbx", "usdz", "stl"};
// Scripts, scenes and diagrams; interfaces (xui) are importable too but have no group.
inline constexpr std::span<const std::string_view> scripts = script::script_extensions;
inline constexpr std::string_view zub_documents[] = {"zscene", "zdiagram"};

}  // namespace zub::editor::import_kinds
