#pragma once
// Files the tests write into their temporary project folders.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zub::preview::testing {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The process whose id a stub wrote to the file is still running.
inline bool pid_file_alive(const std::filesystem::path& pid_file) {
  std::ifstream in(pid_file);
  int pid = 0;
  return in >> pid && pid > 0 && ::kill(pid, 0) == 0;
}

// A folder of the system's temporary directory for this test process, empty.
inline std::filesystem::path fresh_test_folder(std::string_view name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace zub::preview::testing
