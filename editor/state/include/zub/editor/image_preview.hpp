#pragma once
// Decoding an image file for the asset preview and the import check: SVG through
// librsvg, every raster format through the renderer's texture decoder.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor {

// SVG pictures are rasterised so that their longer side is at most this many pixels.
inline constexpr std::uint32_t svg_preview_side_limit = 2048;

// The extension "svg" (lower case) rasterises the bytes as SVG; any other extension
// decodes them as a raster image recognised from its content. 8-bit RGBA, not
// premultiplied. `name` only labels the errors.
// The file name's text after its last dot, ASCII letters lower-cased; empty without one
// (or when the only dot is the first character).
std::string lower_extension(std::string_view path);

Result<resource::ResourceImage> preview_svg(std::span<const std::uint8_t> bytes, std::string_view extension,
                                            std::string_view name = "image");

}  // namespace zub::editor
