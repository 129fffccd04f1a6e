#pragma once
// Temporary folders of the previews and imports: ".tmp" and six random letters or
// digits, removed with their contents when the holder goes.

#include <filesystem>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::preview {

std::string random_name(std::string_view prefix);

// A new folder of a free random name inside `parent`; the creation's I/O error otherwise.
Result<std::filesystem::path> make_temporary_folder(const std::filesystem::path& parent);

struct RemovedFolder {
  std::filesystem::path path;
  RemovedFolder() = default;
  explicit RemovedFolder(std::filesystem::path p) : path(std::move(p)) {}
  RemovedFolder(const RemovedFolder&) = delete;
  RemovedFolder& operator=(const RemovedFolder&) = delete;
  ~RemovedFolder() {
    std::error_code ec;  // a failure to remove is not the caller's failure
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace zub::preview
