/*
 * Turns PNG bytes embedded in the program into RGBA images for the window icon and the logo; a
 * failed decode gives nullopt and drops its error.
 */
#include "zub/editor/shell/window_icon.hpp"

#include "embedded_files.hpp"
#include "zub/resource/image_decode.hpp"

namespace zub::editor {

std::optional<RgbaImage> decode_icon(std::span<const std::uint8_t> png) {
  auto image = resource::decode_image(png, "editor icon");
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::optional<RgbaImage> window_icon() { return decode_icon(embedded::icon_256_png()); }

std::optional<RgbaImage> editor_logo() { return decode_icon(embedded::icon_128_png()); }

}  // namespace zub::editor
