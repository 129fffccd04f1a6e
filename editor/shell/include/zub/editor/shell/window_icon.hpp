#pragma once
// The editor's own images stored in the program: the window icon (256 × 256) and
// the logo (128 × 128), both 8-bit RGBA.

#include <cstdint>
#include <optional>
#include <span>

#include "zub/resource/resources.hpp"

namespace zub::editor {

using RgbaImage = resource::ResourceImage;

// The decoded pixels of a stored PNG; nothing when it cannot be decoded.
std::optional<RgbaImage> decode_icon(std::span<const std::uint8_t> png);

// The main and dialog windows' icon; nothing means the shell's default icon.
std::optional<RgbaImage> window_icon();
std::optional<RgbaImage> editor_logo();

}  // namespace zub::editor
