#pragma once
// Files stored in the editor program at build time (assets/, see embed_files.cmake).

#include <span>

namespace zub::editor::embedded {

std::span<const unsigned char> icon_256_png();
std::span<const unsigned char> icon_128_png();

}  // namespace zub::editor::embedded
