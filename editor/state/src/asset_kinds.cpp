/*
 * Sorts project paths into asset kinds by file extension. asset_kind_of_path turns away two exact
 * paths, takes what follows the last dot of the file name, lower-cases it in a small stack buffer
 * and searches the constant table; is_script_path asks the same lookup and checks the label it
 * gets back. The table is the only shared state and never changes, so the span and pointers handed
 * out stay valid for the whole run.
 */
#include "zub/editor/asset_kinds.hpp"

#include <array>
#include <string>

#include "zub/script/extensions.hpp"

namespace zub::editor {
namespace {

// Extensions are written in lower case, without the dot and with at most 8 characters ("zdiagram"
// is exactly 8): the lookup lower-cases the path's tail, compares it exactly and gives up on
// longer ones.
constexpr std::string_view scenes[] = {"zscene"};
constexpr std::string_view fabs[] = {"zfab"};
constexpr std::string_view diagrams[] = {"zdiagram"};
constexpr std::string_view interfaces[] = {"xui"};
constexpr std::string_view sprites[] = {"png", "jpg", "jpeg", "webp", "gif", "bmp", "ico", "tif", "tiff",
                                        "tga", "dds", "hdr",  "pnm",  "pbm", "pgm", "ppm", "qoi", "svg"};
constexpr std::string_view models[] = {"obj", "glb", "gltf", "fbx", "usdz", "stl", "zmodel"};
constexpr std::string_view sounds[] = {"wav", "mp3", "ogg", "oga", "flac", "aac", "m4a"};
constexpr std::string_view videos[] = {"mp4", "m4v", "webm", "mov", "avi", "mkv", "mpeg", "mpg", "ogv", "wmv"};
constexpr std::string_view fonts[] = {"ttf", "otf"};
constexpr std::string_view data[] = {"txt", "md", "json", "toml", "csv", "tsv", "xml", "yaml", "yml", "ini", "log"};

// The lookup takes the first row that holds the extension, so one listed twice would belong to the
// earlier row.
constexpr std::array<AssetKind, 11> kinds{{
    {"Scenes", "\xE2\x97\x88", scenes, true},         // ◈
    {"Fabs", "\xE2\xAC\xA2", fabs, true},             // ⬢
    {"Scripts", "\xE2\x9C\x8F", script::script_extensions, true},     // ✏
    {"Diagrams", "\xE2\x97\xAB", diagrams, true},     // ◫
    {"Interface", "\xE2\x96\xA4", interfaces, true},  // ▤
    {"Sprites", "\xF0\x9F\x96\xBC", sprites, true},   // 🖼
    {"Models", "\xE2\x97\x86", models, false},        // ◆
    {"Sounds", "\xE2\x99\xAA", sounds, true},         // ♪
    {"Videos", "\xE2\x96\xB6", videos, true},         // ▶
    {"Fonts", "\xF0\x9F\x94\xA4", fonts, false},      // 🔤
    {"Data", "\xF0\x9F\x93\x84", data, true},         // 📄
}};

// The built-in shader Torvel's scripts are part of the engine, not of the project.
constexpr std::string_view excluded[] = {"torvels/zub.shader/grass/GrassField.x",
                                         "torvels/zub.shader/grass/GrassWind.x"};

}  // namespace

std::span<const AssetKind> asset_kinds() { return kinds; }

const AssetKind* asset_kind_named(std::string_view label) {
  for (const AssetKind& k : kinds)
    if (k.label == label) return &k;
  return nullptr;
}

const AssetKind* asset_kind_of_path(std::string_view path) {
  for (std::string_view e : excluded)
    if (path == e) return nullptr;
  // Only the last path segment counts, so a dot in a folder name is ignored: "v1.png/readme" has
  // the tail "readme" and no kind.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // A name without a dot is its own tail, so a file called just "png" counts as a sprite; "notes."
  // has an empty tail and no kind.
  std::string_view tail = dot == std::string_view::npos ? name : name.substr(dot + 1);
  // Longer than any extension: no kind, and nothing to lower-case.
  if (tail.empty() || tail.size() > 8) return nullptr;
  char buf[8];
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  std::string_view ext(buf, tail.size());
  for (const AssetKind& k : kinds)
    for (std::string_view e : k.extensions)
      if (e == ext) return &k;
  return nullptr;
}

// Depends on the exact label in the table: renaming "Scripts" there means changing it here too.
bool is_script_path(std::string_view path) {
  const AssetKind* kind = asset_kind_of_path(path);
  return kind && kind->label == "Scripts";
}

}  // namespace zub::editor
