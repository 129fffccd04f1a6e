#pragma once
// Files stored in the program for web exports (generated source, see CMakeLists.txt).

#include <span>

namespace zub::editor::export_files {

std::span<const unsigned char> logo_png();

}  // namespace zub::editor::export_files
