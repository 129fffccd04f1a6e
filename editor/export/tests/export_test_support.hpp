#pragma once
// A stand-in player for the export tests, and the shared temporary folders and small files.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "scratch_files.hpp"
#include "zub/editor/export/player_lookup.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

using zub::test_support::fresh_folder;
using zub::test_support::put;
using zub::test_support::slurp;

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
