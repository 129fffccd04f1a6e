#pragma once
// Quib's six face pictures (PNG, 128 x 128, RGBA), one per mood, stored in the program.

#include <optional>
#include <span>
#include <string_view>

#include "zub/resource/resources.hpp"

namespace zub::editor::quib {

namespace embedded {
std::span<const unsigned char> face_happy();
std::span<const unsigned char> face_fetch();
std::span<const unsigned char> face_sniff();
std::span<const unsigned char> face_dig();
std::span<const unsigned char> face_zoomies();
std::span<const unsigned char> face_sit();
}  // namespace embedded

// The mood itself when it is one of the six, else "happy".
std::string_view face_mood(std::string_view mood);
// The mood's picture decoded to 8-bit RGBA.
std::optional<resource::ResourceImage> decode_face(std::string_view mood);

}  // namespace zub::editor::quib
