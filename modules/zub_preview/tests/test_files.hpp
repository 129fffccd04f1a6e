#pragma once
// Files the tests write into their temporary project folders.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace zub::preview::testing {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace zub::preview::testing
