#pragma once
// Temporary folders, small files and a stand-in player for the export tests.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "zub/editor/export/player_lookup.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

inline fs::path fresh_folder(const std::string& stem) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / (stem + "_" + std::to_string(rd()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

inline void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A "player": some bytes, the given build-id marker and an empty trust slot.
inline std::string fake_player_bytes(std::string_view marker = build_id_marker()) {
  std::string bytes = "\x7f" "ELF stand-in player ";
  bytes += marker;
  bytes += " filler ";
  bytes += "ZUB-TRUST-SLOT:1";
  bytes += std::string(112, '\0');
  bytes += " end";
  return bytes;
}

inline fs::path put_player(const fs::path& p, std::string_view marker = build_id_marker()) {
  put(p, fake_player_bytes(marker));
  ::chmod(p.c_str(), 0755);
  return p;
}

}  // namespace zub::editor::testing
