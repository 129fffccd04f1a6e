#pragma once
// The asset kinds: one fixed table that the project's file list, the Assets view's
// categories, its tiles and files dropped from outside all read.
//
//   const AssetKind* kind = asset_kind_of_path("sprites/Photo.PNG");  // "Sprites"

#include <span>
#include <string_view>

namespace zub::editor {

struct AssetKind {
  std::string_view label;  // tells the kinds apart: "Scenes", "Sprites", ...
  std::string_view icon;
  std::span<const std::string_view> extensions;  // lower case, without the dot
  bool strong_caption = true;  // the kind's tiles use the strong caption colour
};

// The eleven kinds in display order.
std::span<const AssetKind> asset_kinds();
// The kind named by that label; none for another text.
const AssetKind* asset_kind_named(std::string_view label);

// The kind of a project path from its file name's extension (the text after the last
// dot of the last "/" component, ASCII letters lower-cased; a name without a dot is
// looked up whole, so a file named x is a script). The built-in shader Torvel's two
// grass scripts have none.
const AssetKind* asset_kind_of_path(std::string_view path);
// Whether the path is of the Scripts kind (".zx" or ".x").
bool is_script_path(std::string_view path);

}  // namespace zub::editor
