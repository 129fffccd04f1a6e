#pragma once
// Texture files to 8-bit RGBA: PNG, JPEG, BMP, TGA and GIF (first frame) through
// stb_image, WebP through libwebp, TIFF through libtiff. The format is recognised
// from the content, not the name.

#include <cstdint>
#include <span>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

// Images larger than this per side are refused before any pixel is decoded.
inline constexpr uint32_t decoded_image_side_limit = 16384;

// Failures read "decoding image {name}: {why}".
Result<resource::ResourceImage> decode_image(std::span<const uint8_t> bytes, std::string_view name);

// read_resource_bytes, then decode_image.
Result<resource::ResourceImage> read_texture_image(const resource::Resources& resources, std::string_view path);

}  // namespace zub::render
