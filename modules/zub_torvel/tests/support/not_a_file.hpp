#pragma once
// What a test puts at a file's name in place of the file (a FIFO, a folder), with the
// cause a bounded read of that name gives for it.

#include <sys/stat.h>

#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace zub::torvel::test {

struct NotAFile {
  bool (*make)(const std::filesystem::path&);  // false when it could not be made
  std::string cause;
};

inline std::span<const NotAFile> not_a_file_kinds() {
  static const NotAFile kinds[] = {
      {[](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "not a regular file"},
      {[](const std::filesystem::path& p) {
         std::error_code ec;
         return std::filesystem::create_directories(p, ec);
       },
       "Is a directory"},
  };
  return kinds;
}

}  // namespace zub::torvel::test
