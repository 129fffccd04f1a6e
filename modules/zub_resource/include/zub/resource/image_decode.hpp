#pragma once
// Texture files to 8-bit RGBA: PNG, JPEG, BMP, TGA and GIF (first frame) through
// stb_image, WebP through libwebp, TIFF through libtiff. The format is recognised
// from the content, not the name. Every image a program reads goes through here
// (read_resource_image for project files), so its limits hold everywhere.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

// Images larger than this per side, or whose RGBA pixels would take more than the
// byte limit, are refused by their declared size before any pixel is allocated.
inline constexpr uint32_t decoded_image_side_limit = 16384;
inline constexpr uint64_t decoded_image_byte_limit = uint64_t{192} << 20;

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t rgba_bytes() const { return uint64_t{width} * height * 4; }
};

// The size the file declares, read from its header alone; nothing when the format
// is not recognised or the header is broken.
std::optional<ImageSize> declared_image_size(std::span<const uint8_t> bytes);

// The size an image is decoded at for a caller that draws at most `max_side` pixels
// per side: its own, or scaled down to fit with its aspect kept.
ImageSize fitted_image_size(ImageSize size, uint32_t max_side);

// Failures read "decoding image {name}: {why}". `max_side` is the largest side the
// caller can use (a device's image limit); a WebP larger than it is decoded scaled
// to fit, any other format is refused.
Result<ResourceImage> decode_image(std::span<const uint8_t> bytes, std::string_view name,
                                             uint32_t max_side = decoded_image_side_limit);

}  // namespace zub::resource
