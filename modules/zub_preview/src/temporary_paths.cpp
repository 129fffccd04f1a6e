/*
 * Draws random names and claims one by creating its folder, so the file system's own refusal, not
 * an earlier look, decides whether a name is free.
 */
#include "temporary_paths.hpp"

#include <random>

namespace zub::preview {

std::string random_name(std::string_view prefix) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random(std::random_device{}());
  std::string name(prefix);
  for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
  return name;
}

Result<std::filesystem::path> make_temporary_folder(const std::filesystem::path& parent) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::error_code ec;
    std::filesystem::path folder = parent / random_name(".tmp");
    if (std::filesystem::create_directory(folder, ec)) return folder;
    // An existing folder gives false without an error and another kind of file gives file_exists;
    // both lead to a new name, while an error such as a missing parent ends the search at once.
    if (ec && ec != std::errc::file_exists) return fail("{}", ec.message());
  }
  return fail("no free temporary folder name in {}", parent.string());
}

}  // namespace zub::preview
